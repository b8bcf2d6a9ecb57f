// The window's own input path and loop on SDL's off-screen video driver: SDL events pushed into
// SDL's queue and read by RunWindow as in play (the mouse as one touch, fingers, the duplicates
// that SDL or the system send of a touch, the letterbox at several window sizes, a quick gesture
// that reaches the window between two frames), and the fixed-step loop under uneven frame times.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include <SDL2/SDL.h>

#include "platform/core/Coroutine.h"
#include "platform/core/Registry.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// The input that each logic frame held.
struct Seen {
    bool down = false, held = false, up = false;
    Vec2 pointer;
    int touches = 0;
};

class InputLog : public Component {
    ZB_COMPONENT(InputLog)
public:
    std::vector<Seen> frames;
    void Update() override {
        const InputState& in = Engine::Current().input();
        frames.push_back({in.buttonDown, in.buttonHeld, in.buttonUp, in.pointer, in.touchCount});
    }
};
ZB_REGISTER_COMPONENT(InputLog)

/// Moves a fixed distance every logic frame, as the gas heads do, and counts the seconds of game
/// time down as the level's countdown does.
class StepAndClock : public Component {
    ZB_COMPONENT(StepAndClock)
public:
    static constexpr float kPerFrame = 0.05f;
    float moved = 0;
    int secondsCounted = 0;
    Wait second{1.0};
    void Start() override { StartCoroutine(Countdown()); }
    void Update() override { moved += kPerFrame; }
    Co Countdown() {
        for (;;) {
            co_await second;
            ++secondsCounted;
        }
    }
};
ZB_REGISTER_COMPONENT(StepAndClock)

SDL_Window* WindowOf(Engine& e) { return static_cast<SdlRenderDevice&>(e.GetSystem<Renderer>()->device()).window(); }

/// An event to push, made once the window exists.
using Make = std::function<SDL_Event(SDL_Window*)>;

Make Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    return [=](SDL_Window* w) {
        SDL_Event ev{};
        ev.type = type;
        if (type == SDL_MOUSEMOTION) {
            ev.motion.windowID = SDL_GetWindowID(w);
            ev.motion.which = which;
            ev.motion.x = x;
            ev.motion.y = y;
            ev.motion.state = 0;
        } else {
            ev.button.windowID = SDL_GetWindowID(w);
            ev.button.which = which;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.x = x;
            ev.button.y = y;
        }
        return ev;
    };
}

Make Finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
    return [=](SDL_Window* w) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.windowID = SDL_GetWindowID(w);
        ev.tfinger.touchId = touch;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = x;
        ev.tfinger.y = y;
        return ev;
    };
}

/// Runs the window with an InputLog: before turn `at` of the loop, the events listed for it are
/// pushed (all of them before that turn's frames run). The window is sized `w` x `h` first.
/// The clock is the test's, one 1/60 s a turn, so that each turn runs exactly one logic frame.
struct Script {
    int width = 540, height = 960;
    std::map<std::uint64_t, std::vector<Make>> at;
};

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_TRUE(game.Load({{"objects", {{{"name", "Log"}, {"components", {{{"type", "InputLog"}}}}}}}}));
    }
    /// Runs the script; false (with a skip) when no off-screen driver exists.
    std::vector<Seen> Run(const Script& script, std::uint64_t turns = 12) {
        Engine& e = game.engine();
        double now = 0;
        WindowOptions options;
        options.clock = [&] { return now; };
        std::uint64_t resizedAt = 0;
        options.beforeFrame = [&](std::uint64_t turn) {
            now = static_cast<double>(turn) * Engine::kLogicStep;
            if (turn == 0 && (script.width != 540 || script.height != 960)) {
                SDL_SetWindowSize(WindowOf(e), script.width, script.height);
                resizedAt = 1;
            }
            if (auto it = script.at.find(turn); it != script.at.end())
                for (const Make& make : it->second) {
                    SDL_Event ev = make(WindowOf(e));
                    SDL_PushEvent(&ev);
                }
            return turn < turns;
        };
        int rc = RunWindow(e, {}, options);
        if (rc != 0) return {};
        ran = true;
        auto frames = e.Find("Log")->GetComponent<InputLog>()->frames;
        return frames;
    }
    test::Recorder rec;
    test::Headless game;
    bool ran = false;
};

#define SKIP_WITHOUT_WINDOW()                                                  \
    if (!ran) GTEST_SKIP() << "no off-screen video driver: "                   \
                           << (rec.errors.empty() ? std::string("?") : rec.errors[0])

TEST_F(WindowInputTest, AHeldLeftButtonIsOneTouchAndAQuickSwipeArrivesAsPressDragRelease) {
    Script s;
    s.at[2] = {Mouse(SDL_MOUSEMOTION, 100, 200)};                     // hover: no touch
    s.at[4] = {Mouse(SDL_MOUSEBUTTONDOWN, 100, 200)};                 // held for two frames
    s.at[6] = {Mouse(SDL_MOUSEMOTION, 150, 200), Mouse(SDL_MOUSEMOTION, 200, 200)};
    s.at[7] = {Mouse(SDL_MOUSEBUTTONUP, 200, 200)};
    // All of a swipe between two frames: each step still gets a frame of its own, in order.
    s.at[9] = {Mouse(SDL_MOUSEBUTTONDOWN, 300, 400), Mouse(SDL_MOUSEMOTION, 320, 400),
               Mouse(SDL_MOUSEMOTION, 400, 400), Mouse(SDL_MOUSEBUTTONUP, 400, 400)};
    std::vector<Seen> f = Run(s, 14);
    SKIP_WITHOUT_WINDOW();
    ASSERT_GE(f.size(), 13u);
    // Frame i of the log is the logic frame of turn i (one frame a turn).
    EXPECT_EQ(f[2].touches, 0);
    EXPECT_FLOAT_EQ(f[2].pointer.x, 200);  // the window at 540 x 960 is the screen at half size
    EXPECT_TRUE(f[4].down);
    EXPECT_EQ(f[4].touches, 1);
    EXPECT_FLOAT_EQ(f[4].pointer.x, 200);
    EXPECT_TRUE(f[5].held);
    EXPECT_EQ(f[5].touches, 1);
    EXPECT_FLOAT_EQ(f[6].pointer.x, 400);
    EXPECT_EQ(f[6].touches, 1);
    EXPECT_TRUE(f[7].up);
    EXPECT_EQ(f[7].touches, 0);

    EXPECT_TRUE(f[9].down);
    EXPECT_FLOAT_EQ(f[9].pointer.x, 600) << "the press is seen where it happened";
    EXPECT_TRUE(f[10].held && !f[10].up);
    EXPECT_FLOAT_EQ(f[10].pointer.x, 800) << "the moves come held, in the next frame";
    EXPECT_EQ(f[10].touches, 1);
    EXPECT_TRUE(f[11].up);
    EXPECT_EQ(f[11].touches, 0);
}

TEST_F(WindowInputTest, FingersCountEachAndTheFirstLeadsThePointer) {
    Script s;
    s.at[2] = {Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f)};
    s.at[3] = {Finger(SDL_FINGERDOWN, 8, 0.75f, 0.5f)};
    s.at[4] = {Finger(SDL_FINGERMOTION, 8, 0.9f, 0.5f), Finger(SDL_FINGERMOTION, 7, 0.3f, 0.5f)};
    s.at[6] = {Finger(SDL_FINGERUP, 8, 0.9f, 0.5f)};
    s.at[8] = {Finger(SDL_FINGERUP, 7, 0.3f, 0.5f)};
    std::vector<Seen> f = Run(s);
    SKIP_WITHOUT_WINDOW();
    ASSERT_GE(f.size(), 10u);
    EXPECT_TRUE(f[2].down);
    EXPECT_EQ(f[2].touches, 1);
    EXPECT_FLOAT_EQ(f[2].pointer.x, 270);
    EXPECT_EQ(f[3].touches, 2);
    EXPECT_FALSE(f[3].down) << "a second finger is no new press";
    EXPECT_FLOAT_EQ(f[4].pointer.x, 0.3f * 1080) << "the first finger leads";
    EXPECT_EQ(f[6].touches, 1);
    EXPECT_FALSE(f[6].up) << "the second finger's lift is no release";
    EXPECT_TRUE(f[8].up);
    EXPECT_EQ(f[8].touches, 0);
}

TEST_F(WindowInputTest, ATouchDeliveredAlsoAsMouseAndAMouseDeliveredAlsoAsTouchCountOnce) {
    Script s;
    // A finger, with the mouse events that SDL makes of it.
    s.at[2] = {Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), Mouse(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_TOUCH_MOUSEID)};
    s.at[4] = {Finger(SDL_FINGERUP, 7, 0.5f, 0.5f), Mouse(SDL_MOUSEBUTTONUP, 270, 480, SDL_TOUCH_MOUSEID)};
    // The mouse, with the touch that SDL makes of it.
    s.at[6] = {Mouse(SDL_MOUSEBUTTONDOWN, 100, 100), Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f, SDL_MOUSE_TOUCHID)};
    s.at[8] = {Mouse(SDL_MOUSEBUTTONUP, 100, 100), Finger(SDL_FINGERUP, 1, 0.1f, 0.1f, SDL_MOUSE_TOUCHID)};
    std::vector<Seen> f = Run(s);
    SKIP_WITHOUT_WINDOW();
    ASSERT_GE(f.size(), 10u);
    int maxTouches = 0, downs = 0, ups = 0;
    for (const Seen& x : f) {
        maxTouches = std::max(maxTouches, x.touches);
        downs += x.down;
        ups += x.up;
    }
    EXPECT_EQ(maxTouches, 1);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(f[3].touches, 1);
    EXPECT_EQ(f[5].touches, 0);
    EXPECT_EQ(f[7].touches, 1);
    EXPECT_EQ(f[9].touches, 0);
}

TEST_F(WindowInputTest, ThePointerIsMappedThroughTheLetterboxAtEveryWindowSize) {
    struct Case {
        int w, h;
        int x, y;             // a press in the window
        float sx, sy;         // where it lands on the 1080 x 1920 screen
    } cases[] = {
        {540, 960, 270, 480, 540, 960},     // the window is the screen at half size
        {540, 960, 0, 0, 0, 0},
        {1000, 800, 500, 400, 540, 960},    // wide: bars left and right, the screen 450 wide
        {1000, 800, 275, 0, 0, 0},          // the screen's top left corner
        {1000, 800, 725, 800, 1080, 1920},  // its bottom right corner
        {300, 960, 150, 480, 540, 960},     // narrow: bars above and below, the screen 533 high
        {300, 960, 0, 213, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        test::Headless fresh;
        ASSERT_TRUE(fresh.Load({{"objects", {{{"name", "Log"}, {"components", {{{"type", "InputLog"}}}}}}}}));
        Engine& e = fresh.engine();
        double now = 0;
        WindowOptions options;
        options.clock = [&] { return now; };
        options.beforeFrame = [&](std::uint64_t turn) {
            now = static_cast<double>(turn) * Engine::kLogicStep;
            if (turn == 0) SDL_SetWindowSize(WindowOf(e), c.w, c.h);
            if (turn == 3) {
                SDL_Event ev = Mouse(SDL_MOUSEBUTTONDOWN, c.x, c.y)(WindowOf(e));
                SDL_PushEvent(&ev);
            }
            return turn < 5;
        };
        if (RunWindow(e, {}, options) != 0) GTEST_SKIP() << "no off-screen video driver";
        auto& f = e.Find("Log")->GetComponent<InputLog>()->frames;
        ASSERT_GE(f.size(), 4u);
        EXPECT_TRUE(f[3].down);
        EXPECT_NEAR(f[3].pointer.x, c.sx, 3);
        EXPECT_NEAR(f[3].pointer.y, c.sy, 3);
    }
}

TEST(WindowLoop, UnevenFrameTimesKeepMovementAndCountdownInStepAndDropTimeBeyondFourFrames) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    test::Recorder rec;
    test::Headless game;
    ASSERT_TRUE(game.Load({{"objects", {{{"name", "Gas"}, {"components", {{{"type", "StepAndClock"}}}}}}}}));
    Engine& e = game.engine();
    // Real frame times in ms, repeated: quick, slow, slower, and one stall beyond four frames.
    const double pattern[] = {8, 33, 50, 100};
    double now = 0;
    std::uint64_t framesAtTurn = 0;
    int mostInATurn = 0, turnsWithFrames = 0;
    WindowOptions options;
    FrameStats stats;
    options.stats = &stats;
    options.clock = [&] { return now; };
    options.beforeFrame = [&](std::uint64_t turn) {
        int ran = static_cast<int>(e.frameCount() - framesAtTurn);
        mostInATurn = std::max(mostInATurn, ran);
        turnsWithFrames += ran > 0;
        framesAtTurn = e.frameCount();
        if (turn > 0) now += pattern[(turn - 1) % 4] / 1000.0;
        return turn < 121;  // 30 rounds of the pattern: 5.73 s of real time
    };
    if (RunWindow(e, {}, options) != 0) GTEST_SKIP() << "no off-screen video driver";
    auto* gas = e.Find("Gas")->GetComponent<StepAndClock>();
    const std::uint64_t frames = e.frameCount();

    // Every logic frame is 1/60 s of game time, whatever the frame it ran in.
    EXPECT_NEAR(e.time(), static_cast<double>(frames) / 60.0, 1e-6);
    // The movement counted per frame and the countdown counted in game time agree.
    EXPECT_NEAR(gas->moved, static_cast<float>(frames) * StepAndClock::kPerFrame, 1e-3);
    EXPECT_EQ(gas->secondsCounted, static_cast<int>(std::floor(e.time() + 1e-9)));
    EXPECT_LE(mostInATurn, kMaxLogicFramesPerDraw);
    // Only the 100 ms frames fell behind: each plays 4 frames (66.7 ms) and drops the rest.
    double real = 30 * (8 + 33 + 50 + 100) / 1000.0;
    EXPECT_NEAR(stats.droppedSeconds, 30 * (0.100 - 4.0 / 60.0), 0.02);
    EXPECT_NEAR(e.time() + stats.droppedSeconds, real, Engine::kLogicStep) << "played and dropped time make the real time";
    int dropLines = 0;
    for (const auto& line : rec.lines) dropLines += line.find("behind real time") != std::string::npos;
    EXPECT_EQ(dropLines, 1) << "the drop is logged once";
    // Drawing once a turn that ran logic frames (a quick turn may run none), not once a frame.
    EXPECT_EQ(stats.framesPresented + stats.framesSkipped, static_cast<std::uint64_t>(turnsWithFrames));
    EXPECT_EQ(stats.logicFrames, frames);
    EXPECT_GT(stats.logicFrames, stats.framesPresented + stats.framesSkipped);
}

}  // namespace
