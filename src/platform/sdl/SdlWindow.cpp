#include "platform/sdl/SdlWindow.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlRenderDevice.h"

namespace zb {

namespace {

constexpr double kFramePeriod = Engine::kLogicStep;  // seconds; the cap holds even without vsync
// A turn that comes this much early still runs its logic frame: the loop's own waits and vsync
// land a little either side of 1/60 s, which must not turn into frames of 0 and 2 logic frames.
constexpr double kStepSlack = 0.002;
// A still picture is shown again this often (seconds), in case the window system lost what was
// presented without telling (a window mapped after its first frame, a compositor that dropped it).
constexpr double kStillRefresh = 1.0;

double ThreadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double PeakResidentMb() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux counts KiB
}

/// Seconds since this process started, from the kernel's record of its start (to 1/100 s);
/// -1 when it cannot be read.
double SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After the name: state is field 3, the start time field 22.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    timespec boot{};
    if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1;
    double now = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9;
    return now - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

nlohmann::json FrameStats::ToJson() const {
    auto ms = [](double v) { return std::round(v * 100.0) / 100.0; };
    return {{"frames_presented", framesPresented},
            {"frames_skipped", framesSkipped},
            {"logic_frames", logicFrames},
            {"frame_interval_ms", {{"median", ms(intervalMedianMs)}, {"p95", ms(intervalP95Ms)},
                                   {"p99", ms(intervalP99Ms)}, {"max", ms(intervalMaxMs)}}},
            {"main_thread_cpu_s", std::round(mainThreadCpuSeconds * 1000.0) / 1000.0},
            {"peak_resident_mb", std::round(peakResidentMb * 10.0) / 10.0},
            {"first_present_ms", firstPresentSeconds < 0 ? -1.0 : ms(firstPresentSeconds * 1000.0)},
            {"dropped_ms", ms(droppedSeconds * 1000.0)}};
}

struct WindowLoop::State {
    Engine& engine;
    WindowOptions options;
    Renderer* renderer = nullptr;
    SDL_Window* shown = nullptr;
    int screenW = 0, screenH = 0;
    std::function<double()> clock;
    bool ownClock = true;
    SdlInput input;
    std::vector<double> intervals;  // seconds
    double firstPresent = -1;
    double dropped = 0;
    std::uint64_t logicFrames = 0;
    double accumulator = kFramePeriod;  // the first turn runs a frame at once
    double last = 0;
    double lastPresent = 0;
    std::uint64_t frames = 0;
    bool open = false;

    State(Engine& e, const WindowOptions& o) : engine(e), options(o) {}
};

WindowLoop::WindowLoop(Engine& engine, const WindowOptions& options) : state_(std::make_unique<State>(engine, options)) {}

WindowLoop::~WindowLoop() {
    if (state_ && state_->open) Close();
}

bool WindowLoop::Open() {
    State& s = *state_;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches are read as touches, once
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // and the mouse as the mouse
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("window: cannot start the video system: ") + SDL_GetError());
        return false;
    }
    SDL_Window* window = SDL_CreateWindow(s.options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          s.options.width, s.options.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Log::Error(std::string("window: cannot open the window: ") + SDL_GetError());
        return false;
    }
    s.screenW = s.engine.config().screenWidth;
    s.screenH = s.engine.config().screenHeight;
    std::string error;
    auto device = SdlRenderDevice::CreateForWindow(window, s.screenW, s.screenH, error);
    if (!device) {
        SDL_DestroyWindow(window);
        Log::Error("window: " + error);
        return false;
    }
    s.shown = device->window();
    s.renderer = &s.engine.AddSystem<Renderer>(s.engine, std::move(device));
    s.renderer->SetGizmos(s.options.gizmos);

    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    s.ownClock = !s.options.clock;
    s.clock = s.options.clock ? s.options.clock : [ticksPerSecond] {
        return static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond;
    };
    s.last = s.clock();
    s.lastPresent = s.last;
    s.open = true;
    return true;
}

bool WindowLoop::Turn() {
    State& s = *state_;
    Renderer& renderer = *s.renderer;
    if (s.options.beforeFrame && !s.options.beforeFrame(s.frames)) return false;
    SDL_Event e;
    bool running = true;
    while (SDL_PollEvent(&e)) {
        renderer.Invalidate();  // an expose, a resize or the pointer: the next frame is drawn
        if (e.type == SDL_QUIT) running = false;
        else if (e.type == SDL_WINDOWEVENT) renderer.Invalidate();
        else s.input.Queue(e);
    }
    if (!running) return false;
    double now = s.clock();
    double dt = std::max(0.0, now - s.last);
    s.last = now;
    if (s.frames > 0) s.intervals.push_back(dt);
    s.accumulator += dt;
    int due = static_cast<int>(std::floor((s.accumulator + kStepSlack) / kFramePeriod));
    if (due > kMaxLogicFramesPerDraw) {
        double behind = (due - kMaxLogicFramesPerDraw) * kFramePeriod;
        if (s.dropped == 0)
            Log::Info("window: the game fell " + std::to_string(static_cast<int>(behind * 1000)) +
                      " ms behind real time; the time beyond " + std::to_string(kMaxLogicFramesPerDraw) +
                      " frames a turn is dropped (logged once)");
        s.dropped += behind;
        due = kMaxLogicFramesPerDraw;
        s.accumulator -= behind;  // what is left under a frame is kept for the next turn
    }
    s.accumulator -= due * kFramePeriod;
    if (now - s.lastPresent >= kStillRefresh) renderer.Invalidate();
    std::uint64_t presentedBefore = renderer.framesPresented();
    for (int i = 0; i < due; ++i) {
        s.input.Feed(s.engine.input(), s.screenW, s.screenH);
        s.engine.Step(kFramePeriod, i == due - 1);  // draws (and presents) only the last
        ++s.logicFrames;
    }
    if (due == 0 && renderer.invalidated()) s.engine.Draw();
    if (renderer.framesPresented() > presentedBefore) {
        s.lastPresent = now;
        if (s.firstPresent < 0) s.firstPresent = SecondsSinceProcessStart();
    }
    ++s.frames;
    return true;
}

double WindowLoop::SecondsLeftInFrame() const {
    const State& s = *state_;
    if (!s.ownClock) return 0;
    return std::max(0.0, kFramePeriod - (s.clock() - s.last));
}

void WindowLoop::Close() {
    State& s = *state_;
    if (!s.open) return;
    s.open = false;
    if (s.options.stats) {
        FrameStats& st = *s.options.stats;
        st.framesPresented = s.renderer->framesPresented();
        st.framesSkipped = s.renderer->framesSkipped();
        st.logicFrames = s.logicFrames;
        std::sort(s.intervals.begin(), s.intervals.end());
        st.intervalMedianMs = Quantile(s.intervals, 0.5) * 1000.0;
        st.intervalP95Ms = Quantile(s.intervals, 0.95) * 1000.0;
        st.intervalP99Ms = Quantile(s.intervals, 0.99) * 1000.0;
        st.intervalMaxMs = s.intervals.empty() ? 0 : s.intervals.back() * 1000.0;
        st.mainThreadCpuSeconds = ThreadCpuSeconds();
        st.peakResidentMb = PeakResidentMb();
        st.firstPresentSeconds = s.firstPresent;
        st.droppedSeconds = s.dropped;
    }
    SDL_HideWindow(s.shown);
}

int RunWindow(Engine& engine, std::function<void()> beforeQuit, const WindowOptions& options) {
    WindowLoop loop(engine, options);
    if (!loop.Open()) return 1;
    while (loop.Turn()) {
        double wait = loop.SecondsLeftInFrame();
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
    if (beforeQuit) beforeQuit();
    loop.Close();
    return 0;
}

}  // namespace zb
