// Level descriptions: any bytes give a level scene or a refusal naming the item. A scene the
// builder accepts is then opened and played for a few frames with physics on, so that what the
// builder lets through cannot crash the level's behaviours either.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/RegisterGame.h"
#include "levels/LevelBuilder.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path content = [] {
        zb::Log::SetQuiet(true);
        zb::app::RegisterGame();
        return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content";
    }();
    // Read as a level file is read: comments allowed, nesting bounded.
    std::string error;
    std::optional<nlohmann::json> description =
        zb::ParseContentJson(std::string_view(reinterpret_cast<const char*>(data), size), error, {.comments = true});
    if (!description) return 0;
    std::optional<nlohmann::json> scene = zb::level::BuildLevel(*description, content, error);
    if (!scene) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    zb::EngineConfig config;
    config.contentRoot = content;
    zb::Engine engine(config);
    engine.AddSystem<zb::PhysicsWorld>().SetGravity({0, 0});
    if (engine.LoadSceneFromJson("Fase1", *scene)) engine.RunFrames(3);
    return 0;
}
