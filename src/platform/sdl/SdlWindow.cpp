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

int RunWindow(Engine& engine, std::function<void()> beforeQuit, const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches are read as touches, once
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // and the mouse as the mouse
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("window: cannot start the video system: ") + SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.width, options.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Log::Error(std::string("window: cannot open the window: ") + SDL_GetError());
        return 1;
    }
    const int screenW = engine.config().screenWidth, screenH = engine.config().screenHeight;
    std::string error;
    auto device = SdlRenderDevice::CreateForWindow(window, screenW, screenH, error);
    if (!device) {
        SDL_DestroyWindow(window);
        Log::Error("window: " + error);
        return 1;
    }
    SDL_Window* shown = device->window();
    Renderer& renderer = engine.AddSystem<Renderer>(engine, std::move(device));
    renderer.SetGizmos(options.gizmos);

    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    const bool ownClock = !options.clock;
    auto clock = options.clock ? options.clock : [ticksPerSecond] {
        return static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond;
    };
    SdlInput input;
    std::vector<double> intervals;  // seconds
    double firstPresent = -1;
    double dropped = 0;
    std::uint64_t logicFrames = 0;
    double accumulator = kFramePeriod;  // the first turn runs a frame at once
    double last = clock();
    double lastPresent = last;
    std::uint64_t frames = 0;
    bool running = true;
    while (running) {
        if (options.beforeFrame && !options.beforeFrame(frames)) break;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            renderer.Invalidate();  // an expose, a resize or the pointer: the next frame is drawn
            if (e.type == SDL_QUIT) running = false;
            else if (e.type == SDL_WINDOWEVENT) renderer.Invalidate();
            else input.Queue(e);
        }
        if (!running) break;
        double now = clock();
        double dt = std::max(0.0, now - last);
        last = now;
        if (frames > 0) intervals.push_back(dt);
        accumulator += dt;
        int due = static_cast<int>(std::floor((accumulator + kStepSlack) / kFramePeriod));
        if (due > kMaxLogicFramesPerDraw) {
            double behind = (due - kMaxLogicFramesPerDraw) * kFramePeriod;
            if (dropped == 0)
                Log::Info("window: the game fell " + std::to_string(static_cast<int>(behind * 1000)) +
                          " ms behind real time; the time beyond " + std::to_string(kMaxLogicFramesPerDraw) +
                          " frames a turn is dropped (logged once)");
            dropped += behind;
            due = kMaxLogicFramesPerDraw;
            accumulator -= behind;  // what is left under a frame is kept for the next turn
        }
        accumulator -= due * kFramePeriod;
        if (now - lastPresent >= kStillRefresh) renderer.Invalidate();
        std::uint64_t presentedBefore = renderer.framesPresented();
        for (int i = 0; i < due; ++i) {
            input.Feed(engine.input(), screenW, screenH);
            engine.Step(kFramePeriod, i == due - 1);  // draws (and presents) only the last
            ++logicFrames;
        }
        if (due == 0 && renderer.invalidated()) engine.Draw();
        if (renderer.framesPresented() > presentedBefore) {
            lastPresent = now;
            if (firstPresent < 0) firstPresent = SecondsSinceProcessStart();
        }
        ++frames;
        if (ownClock) {
            double spent = clock() - now;
            if (spent < kFramePeriod) SDL_Delay(static_cast<Uint32>((kFramePeriod - spent) * 1000.0));
        }
    }
    if (beforeQuit) beforeQuit();
    if (options.stats) {
        FrameStats& st = *options.stats;
        st.framesPresented = renderer.framesPresented();
        st.framesSkipped = renderer.framesSkipped();
        st.logicFrames = logicFrames;
        std::sort(intervals.begin(), intervals.end());
        st.intervalMedianMs = Quantile(intervals, 0.5) * 1000.0;
        st.intervalP95Ms = Quantile(intervals, 0.95) * 1000.0;
        st.intervalP99Ms = Quantile(intervals, 0.99) * 1000.0;
        st.intervalMaxMs = intervals.empty() ? 0 : intervals.back() * 1000.0;
        st.mainThreadCpuSeconds = ThreadCpuSeconds();
        st.peakResidentMb = PeakResidentMb();
        st.firstPresentSeconds = firstPresent;
        st.droppedSeconds = dropped;
    }
    SDL_HideWindow(shown);
    return 0;
}

}  // namespace zb
