/*
 * Turns a line-based text script into verb-and-argument records and replays them on a running
 * engine as input, scene loads, clicks and state events. ParseScript does the checking of verbs,
 * argument counts and numbers, and RunScript relies on it when it indexes and converts arguments.
 * StartingScene tells the caller which scene to open first, which is why RunScript skips a leading
 * scene line. Parsing and running both stop at the first failing line and name its number in the
 * error.
 */
#include "app/Runner.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "app/Game.h"
#include "platform/core/Events.h"
#include "platform/render/Camera.h"
#include "shared/StateReport.h"

namespace zb::app {
namespace {
// Both bounds are inclusive, and `numeric` covers all the arguments of the verb.
struct Verb {
    size_t minArgs;
    size_t maxArgs;
    bool numeric;
};
// A verb added here also needs a branch in RunScript, where an unmatched verb does nothing and
// raises no error. The optional fifth argument of swipe is its step count.
const std::map<std::string, Verb> kVerbs = {
    {"scene", {1, 1, false}}, {"wait", {1, 1, true}},    {"frames", {1, 1, true}}, {"key", {1, 1, false}},
    {"press", {2, 2, true}},  {"drag", {2, 2, true}},    {"release", {2, 2, true}}, {"swipe", {4, 5, true}},
    {"click", {1, 1, false}}, {"state", {0, 0, false}},
};

// The whole string must be consumed, so "1.5x" fails, and so do "inf" and "nan".
bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

// Reports no failure: text that is not a number becomes 0, so IsNumber has to have passed it
// first.
float Num(const std::string& s) { return static_cast<float>(std::strtod(s.c_str(), nullptr)); }

// Without a main camera the coordinates pass through unchanged.
Vec2 WorldToScreen(Vec2 world) {
    if (Camera* cam = Camera::main()) return cam->WorldToScreen(world);
    return world;
}

// Sets the pointer state and runs one frame with it, so each call costs 1/60 s of game time. The
// position is converted anew each time, following a camera that moves between calls.
void Pointer(Engine& engine, Vec2 world, bool down, bool held, bool up) {
    auto& in = engine.input();
    in.pointer = WorldToScreen(world);
    in.buttonDown = down;
    in.buttonHeld = held;
    in.buttonUp = up;
    in.touchCount = held ? 1 : 0;
    engine.Step(1.0 / 60.0);
}
}  // namespace

// Appends to `out` without clearing it; after a failure the lines before the bad one are still
// there.
bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream words(raw);
        ScriptLine line{number, "", {}};
        // Blank and comment lines are dropped after being counted, so error numbers match the
        // text. A '#' later in a line is an ordinary argument.
        if (!(words >> line.verb) || line.verb[0] == '#') continue;
        if (line.verb == "click" || line.verb == "scene") {
            // A path or name may hold spaces: the rest of the line is the argument.
            std::string rest;
            std::getline(words, rest);
            size_t start = rest.find_first_not_of(" \t");
            if (start != std::string::npos) line.args.push_back(rest.substr(start));
        } else {
            for (std::string w; words >> w;) line.args.push_back(w);
        }
        auto verb = kVerbs.find(line.verb);
        if (verb == kVerbs.end()) {
            error = "script line " + std::to_string(number) + ": unknown command '" + line.verb + "'";
            return false;
        }
        if (line.args.size() < verb->second.minArgs || line.args.size() > verb->second.maxArgs) {
            error = "script line " + std::to_string(number) + ": wrong number of arguments for " + line.verb;
            return false;
        }
        if (verb->second.numeric)
            for (auto& a : line.args)
                if (!IsNumber(a)) {
                    error = "script line " + std::to_string(number) + ": '" + a + "' is not a number";
                    return false;
                }
        if ((line.verb == "frames" || line.verb == "wait") && Num(line.args[0]) < 0) {
            error = "script line " + std::to_string(number) + ": a negative count";
            return false;
        }
        out.push_back(std::move(line));
    }
    return true;
}

std::string StartingScene(const std::vector<ScriptLine>& lines) {
    if (!lines.empty() && lines.front().verb == "scene") return lines.front().args[0];
    return "";
}

bool RunScript(Engine& engine, const std::vector<ScriptLine>& lines, std::string& error) {
    constexpr int kMaxFrames = 60 * 60 * 60 * 4;  // four hours of game time in one line
    for (size_t i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        const auto& a = line.args;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(line.number) + ": " + why;
            return false;
        };
        if (line.verb == "scene") {
            if (i == 0) continue;  // the starting scene is opened before the script runs
            engine.LoadScene(a[0]);
            engine.Step(1.0 / 60.0);
        } else if (line.verb == "wait" || line.verb == "frames") {
            // "wait 0.5" gives 30 frames, while "frames 2.9" is cut to 2.
            double n = line.verb == "wait" ? std::round(Num(a[0]) * 60.0) : std::floor(Num(a[0]));
            if (n > kMaxFrames) return fail("too many frames in one line");
            engine.RunFrames(static_cast<int>(n));
        } else if (line.verb == "key") {
            engine.input().keysDown.insert(a[0]);
            engine.Step(1.0 / 60.0);
        } else if (line.verb == "press") {
            Pointer(engine, {Num(a[0]), Num(a[1])}, true, true, false);
        } else if (line.verb == "drag") {
            Pointer(engine, {Num(a[0]), Num(a[1])}, false, true, false);
        } else if (line.verb == "release") {
            Pointer(engine, {Num(a[0]), Num(a[1])}, false, false, true);
        } else if (line.verb == "swipe") {
            Vec2 from{Num(a[0]), Num(a[1])}, to{Num(a[2]), Num(a[3])};
            // Raising the count to at least 1 keeps the division below from being by zero.
            int steps = a.size() > 4 ? std::max(1, static_cast<int>(Num(a[4]))) : 10;
            if (steps > 10000) return fail("too many swipe steps");
            Pointer(engine, from, true, true, false);
            for (int s = 1; s <= steps; ++s) {
                // Starts at 1/steps because the press already covered `from`; the last step lands
                // on `to`. The default 10 steps take 12 frames with press and release.
                float k = static_cast<float>(s) / static_cast<float>(steps);
                Pointer(engine, from + (to - from) * k, false, true, false);
            }
            Pointer(engine, to, false, false, true);
        } else if (line.verb == "click") {
            GameObject* target = engine.FindByPath(a[0]);
            if (!target) return fail("no object " + a[0] + " in the scene");
            if (!target->activeInHierarchy()) return fail(a[0] + " is switched off");
            // Goes straight to the object, so neither pointer position nor camera matters.
            target->SendClick();
            engine.Step(1.0 / 60.0);
        } else if (line.verb == "state") {
            // Runs no frame, so the report shows what the previous command left.
            nlohmann::json e = StateReport();
            e["event"] = "state";
            Events::Emit(e);
        }
    }
    return true;
}

}  // namespace zb::app
