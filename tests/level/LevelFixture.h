/*
 * Runs a level without a window, so tests can load it, swipe on it and advance its time. The
 * constructor adds physics without gravity, the pointer conversion and the level builder, after
 * which Open loads a level by name and Load takes a ready scene. Swipe turns world points into
 * screen points through the main camera, and the engine's hook turns them back, so load the scene
 * before swiping; without a camera both conversions return the point unchanged.
 */
#pragma once
// A headless level: physics, the main camera's pointer conversion and the level builder, with
// swipes given in world units as the script runner gives them.
#include <memory>
#include <string>

#include "level/ControleDeJogo.h"
#include "levels/LevelBuilder.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "support/Headless.h"

namespace zb::test {

class LevelGame {
public:
    explicit LevelGame(std::filesystem::path content = ContentRoot()) : headless_(std::make_unique<Headless>(content)) {
        Engine& e = headless_->engine();
        e.AddSystem<PhysicsWorld>().SetGravity({0, 0});
        e.ScreenToWorld = [](Vec2 screen) {
            // Looked up on each call, so the hook follows the camera of whichever scene is loaded.
            Camera* camera = Camera::main();
            return camera ? camera->ScreenToWorld(screen) : screen;
        };
        level::RegisterLevelBuilder(e);
    }
    Engine& engine() { return headless_->engine(); }
    Headless& headless() { return *headless_; }

    bool Open(const std::string& name) { return engine().LoadSceneNow(name); }
    bool Load(const nlohmann::json& scene, const std::string& name = "Test") { return headless_->Load(scene, name); }

    static Vec2 ToScreen(Vec2 world) {
        Camera* camera = Camera::main();
        return camera ? camera->WorldToScreen(world) : world;
    }
    /// Press at `from`, drag in `steps` frames to `to`, release there (world units).
    void Swipe(Vec2 from, Vec2 to, int steps = 10) {
        auto& in = engine().input();
        auto frame = [&](Vec2 w, bool down, bool held, bool up) {
            in.pointer = ToScreen(w);
            in.buttonDown = down;
            in.buttonHeld = held;
            in.buttonUp = up;
            in.touchCount = held ? 1 : 0;
            engine().Step(1.0 / 60.0);
        };
        // Press and release take a frame each besides the drag, so the default 10 steps run 12
        // frames, or 0.2 seconds.
        frame(from, true, true, false);
        for (int s = 1; s <= steps; ++s) frame(from + (to - from) * (static_cast<float>(s) / static_cast<float>(steps)), false, true, false);
        frame(to, false, false, true);
        // Keeps the release from staying set in the input after the swipe.
        in.buttonUp = false;
    }
    void Frames(int n) { engine().RunFrames(n); }
    void Seconds(double s) { engine().RunSeconds(s); }
    GameObject* Path(const std::string& path) { return engine().FindByPath(path); }
    ControleDeJogo* jogo() { return ControleDeJogo::instance.get(); }

private:
    std::unique_ptr<Headless> headless_;
};

}  // namespace zb::test
