#pragma once
// The game's commands. Each returns the process exit status (0 fine, 1 failed, 2 bad usage).
#include <functional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace zb::app {

int RunPlay(const CommandLine& line);
int RunHeadless(const CommandLine& line);
int RunSaveShow(const CommandLine& line);

/// Commands that other parts of the game add (the level check, the cloud stand-ins).
struct ExtraCommand {
    std::string name;
    std::string help;
    FlagTable flags;
    std::function<int(const CommandLine&)> run;
};
void AddCommand(ExtraCommand command);
const std::vector<ExtraCommand>& ExtraCommands();
/// The commands that live in files of their own, each added by its file's function (RegisterGame
/// calls them in the order `--help` lists them).
void AddCloudDevCommand();
void AddLevelCheckCommand();
void AddLevelGenerateCommand();
void AddMonkeyCommand();
void AddPlaythroughCommand();

/// The window loop, installed by the window backend: runs the game until the window closes.
using WindowRunner = std::function<int(class Game&, const struct GameOptions&)>;
void SetWindowRunner(WindowRunner runner);
/// Prepares a headless screen for --screenshot and writes the last frame; installed by the
/// drawing backend.
using ScreenshotHook = std::function<bool(class Game&, const std::string& png)>;
void SetScreenshotHooks(std::function<void(class Game&)> prepare, ScreenshotHook write);

}  // namespace zb::app
