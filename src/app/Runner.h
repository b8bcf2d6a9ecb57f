#pragma once
// The headless runner: plays from a script at 60 frames per second of game time and prints one
// JSON object per line for every event.
//
// Script lines (blank lines and lines starting with # are skipped):
//   scene NAME | wait SECONDS | frames N | key K
//   press X Y | drag X Y | release X Y     pointer in world units of the main camera
//   swipe X1 Y1 X2 Y2 [FRAMES]            press, drag in steps, release
//   click PATH                            click the UI button of that scene object
//   state                                 print a state event
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/core/Engine.h"

namespace zb::app {

struct ScriptLine {
    int number = 0;
    std::string verb;
    std::vector<std::string> args;
};

/// Parses a script. On a malformed line returns false with `error` naming the line.
bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error);

/// Runs the parsed script on a started engine. Returns false (with `error`) when a line cannot
/// be carried out (no such object to click, say).
bool RunScript(Engine& engine, const std::vector<ScriptLine>& lines, std::string& error);

/// The scene a script starts in: the argument of a first `scene` line, or empty.
std::string StartingScene(const std::vector<ScriptLine>& lines);

}  // namespace zb::app
