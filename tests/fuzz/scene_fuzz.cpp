// Scene and template descriptions from content: any bytes give a built scene or a load error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/RegisterGame.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        zb::Log::SetQuiet(true);
        zb::app::RegisterGame();
        return true;
    }();
    (void)quiet;
    // Read as a scene file is read, nesting bounded.
    std::string error;
    std::optional<nlohmann::json> scene =
        zb::ParseContentJson(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scene) return 0;
    zb::Engine engine(zb::EngineConfig{});
    if (engine.LoadSceneFromJson("Fuzz", *scene)) engine.RunFrames(2);
    return 0;
}
