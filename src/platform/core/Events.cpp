/*
 * Stamps each emitted event with the engine's frame and time, then hands it to the one installed
 * sink.
 */
#include "platform/core/Events.h"

#include "platform/core/Engine.h"

namespace zb {
namespace {
Events::Sink gSink;
}

void Events::Emit(nlohmann::json event) {
    if (!gSink) return;
    nlohmann::json line = nlohmann::json::object();
    bool engine = Engine::Exists();
    line["frame"] = engine ? Engine::Current().frameCount() : 0;
    line["time"] = engine ? Engine::Current().time() : 0.0;
    // Copied last, so an event's own "frame" or "time" replaces the stamp.
    for (auto& [k, v] : event.items()) line[k] = v;
    gSink(line);
}

void Events::SetSink(Sink sink) { gSink = std::move(sink); }
bool Events::Recording() { return static_cast<bool>(gSink); }

}  // namespace zb
