// The game window's loop on SDL's off-screen video driver (no display needed): the mouse through
// the letterbox of a resized window, touches, keys by name, and a close that ends the loop after
// the quit step.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/core/Registry.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// Notes the keys and the touch count that each frame's input held.
class InputProbe : public Component {
    ZB_COMPONENT(InputProbe)
public:
    std::vector<std::string> keys;
    int maxTouches = 0;
    void Update() override {
        auto& in = Engine::Current().input();
        for (auto& k : in.keysDown) keys.push_back(k);
        maxTouches = std::max(maxTouches, in.touchCount);
    }
};
ZB_REGISTER_COMPONENT(InputProbe)

SDL_Window* WindowOf(Engine& e) { return static_cast<SdlRenderDevice&>(e.GetSystem<Renderer>()->device()).window(); }

void Mouse(Engine& e, Uint32 type, int x, int y) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.windowID = SDL_GetWindowID(WindowOf(e));
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
}

void Finger(Engine& e, Uint32 type, float x, float y) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.windowID = SDL_GetWindowID(WindowOf(e));
    ev.tfinger.touchId = 1;
    ev.tfinger.fingerId = 7;
    ev.tfinger.x = x;
    ev.tfinger.y = y;
    SDL_PushEvent(&ev);
}

TEST(GameWindow, PointerTouchAndKeysReachTheGameThroughTheLetterboxAndACloseEndsTheLoop) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    test::Recorder rec;
    test::Headless game;
    json button = {{"name", "Btn"},
                   {"components", {{{"type", "RectTransform"}, {"size", {400, 200}}}, {{"type", "Image"}}, {{"type", "Button"}}}}};
    ASSERT_TRUE(game.Load({{"objects",
                            {{{"name", "Probe"}, {"components", {{{"type", "InputProbe"}}}}},
                             {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {button}}}}}}));
    Engine& e = game.engine();
    std::vector<std::string> clicks;
    std::uint64_t lastFrame = 0;
    int quits = 0;

    WindowOptions options;
    // One 1/60 s a turn of the loop, so that each turn runs one logic frame whatever the
    // machine's speed.
    options.clock = [&] { return static_cast<double>(lastFrame) * Engine::kLogicStep; };
    options.beforeFrame = [&](std::uint64_t frame) {
        lastFrame = frame;
        if (frame == 0) {
            e.Find("Canvas/Btn")->GetComponent<Button>()->AddListener([&] { clicks.push_back("click " + std::to_string(lastFrame)); });
            // Landscape: the 9:16 screen sits in the middle, 450 wide, with bars left and right.
            SDL_SetWindowSize(WindowOf(e), 1000, 800);
        }
        if (frame == 3) Mouse(e, SDL_MOUSEBUTTONDOWN, 500, 400);  // the centre of the screen
        if (frame == 5) Mouse(e, SDL_MOUSEBUTTONUP, 500, 400);
        if (frame == 7) Mouse(e, SDL_MOUSEBUTTONDOWN, 100, 400);  // on the bar, beside the screen
        if (frame == 9) Mouse(e, SDL_MOUSEBUTTONUP, 100, 400);
        if (frame == 11) Finger(e, SDL_FINGERDOWN, 0.5f, 0.5f);
        if (frame == 13) Finger(e, SDL_FINGERUP, 0.5f, 0.5f);
        if (frame == 15) {
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.sym = SDLK_p;
            SDL_PushEvent(&key);
        }
        if (frame == 17) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        return frame < 100;  // a guard: the close above must end the loop long before
    };
    int rc = RunWindow(e, [&] { ++quits; }, options);
    if (rc != 0 && !rec.errors.empty() && rec.errors[0].find("video") != std::string::npos)
        GTEST_SKIP() << "no off-screen video driver: " << rec.errors[0];
    ASSERT_EQ(rc, 0) << (rec.errors.empty() ? "" : rec.errors[0]);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(lastFrame, 17u);
    // The first press and release on the button click it; the press on the bar does not; the
    // touch does.
    EXPECT_EQ(clicks, (std::vector<std::string>{"click 5", "click 13"}));
    auto* probe = e.Find("Probe")->GetComponent<InputProbe>();
    EXPECT_EQ(probe->keys, std::vector<std::string>{"P"});
    EXPECT_EQ(probe->maxTouches, 1);
}

}  // namespace
