// What every start of the game adds to the engine: physics, the pointer's world position, the
// window and the headless screen for captures.
#include <filesystem>
#include <span>

#include "app/Commands.h"
#include "app/Game.h"
#include "levels/LevelBuilder.h"
#include "platform/core/Log.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/services/HouseVideo.h"
#include "platform/services/RewardedVideo.h"
#include "platform/services/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"

namespace zb::app {
namespace {

void AddEngineSystems(Engine& engine, const GameOptions&) {
    auto& physics = engine.AddSystem<PhysicsWorld>();
    std::filesystem::path settings = engine.config().contentRoot / "physics.json";
    if (std::filesystem::exists(settings)) {
        std::string error;
        if (!physics.LoadSettings(settings, error)) Log::Error("physics.json: " + error);
    }
    level::RegisterLevelBuilder(engine);
    // Rewarded videos: the house video unless the settings name another provider.
    if (Settings::Current().ads.provider == "house") RewardedVideo::Install(std::make_shared<HouseVideo>());
    else Log::Error("unknown rewarded-video provider \"" + Log::Escaped(Settings::Current().ads.provider) + "\": no videos");
    // Pointer positions in world units of the main camera (the drawing system sets the same
    // when it exists; headless tools without one still need it for presses on colliders).
    engine.ScreenToWorld = [](Vec2 screen) {
        Camera* camera = Camera::main();
        return camera && camera->orthographicSize > 0 ? camera->ScreenToWorld(screen) : screen;
    };
}

int RunInWindow(Game& game, const GameOptions& options) {
    InstallSdlAudio();
    WindowOptions window;
    window.gizmos = options.gizmos;
    FrameStats stats;
    if (options.frameStats) window.stats = &stats;
    int status = RunWindow(game.engine(), [] { Prefs::FlushIfChanged(); }, window);
    ShutdownSdlAudio();
    if (options.frameStats && status == 0) {
        std::string text = stats.ToJson().dump(2) + "\n";
        std::string error;
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (!WriteFileAtomic(*options.frameStats, bytes, &error)) {
            Log::Error("cannot write the frame statistics: " + error);
            status = 1;
        }
    }
    return status;
}

Renderer* gHeadlessScreen = nullptr;

}  // namespace

void InstallStartup() {
    AddStartupHook(AddEngineSystems);
    SetWindowRunner(RunInWindow);
    SetScreenshotHooks(
        [](Game& game) {
            std::string error;
            gHeadlessScreen = CreateHeadlessScreen(game.engine(), error);
            if (!gHeadlessScreen) {
                Log::Error("no headless screen: " + error);
                return;
            }
            gHeadlessScreen->SetDrawEveryFrame(false);
            gHeadlessScreen->SetGizmos(game.options().gizmos);
        },
        [](Game&, const std::string& png) {
            if (!gHeadlessScreen) return false;
            return gHeadlessScreen->CaptureScreen(png);
        });
}

}  // namespace zb::app
