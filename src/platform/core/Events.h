#pragma once
// The event stream of a headless run: one JSON object per line for every event that a player
// or a test would care about (scene loads, log lines, sounds, clicks, texts, panels, animation
// states, state dumps). Parts of the engine and the game emit; the runner prints.
#include <functional>

#include <nlohmann/json.hpp>

namespace zb {

class Events {
public:
    /// Emits `event` (an object with at least "event"); "frame" and "time" are added. Does
    /// nothing while no sink is installed.
    static void Emit(nlohmann::json event);
    using Sink = std::function<void(const nlohmann::json&)>;
    /// Installs the sink (the runner's printer, or a test's recorder); empty removes it.
    static void SetSink(Sink sink);
    static bool Recording();
};

}  // namespace zb
