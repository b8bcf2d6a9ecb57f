#pragma once
// The game window: a resizable portrait window showing the 1080 x 1920 screen letterboxed to
// 9:16 at any size, high-DPI aware, with vsync and a cap of 60 frames per second. The mouse and
// touch drive the pointer (a held left button is one touch); keys arrive by name ("R", "P",
// "Escape", "Space", ...).
//
// The loop (a fixed-step game loop): real time runs into an accumulator, and every whole 1/60 s
// in it is one logic frame of the engine (physics, input, per-frame steps, timed sequences), so
// the game plays the same frame for frame as the headless runs whatever the frame rate. Each
// turn of the loop runs at most kMaxLogicFramesPerDraw logic frames; time beyond that is dropped
// (logged once), so that a long stall does not make the game race to catch up. The picture is
// drawn once per turn, after the turn's last logic frame, and the loop then waits for the next
// 1/60 s instead of spinning.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace zb {

class Engine;

/// The most logic frames that one turn of the window's loop runs.
constexpr int kMaxLogicFramesPerDraw = 4;

/// What a run of the window measured, for `zubiru play --frame-stats`.
struct FrameStats {
    std::uint64_t framesPresented = 0;  ///< pictures drawn and shown
    std::uint64_t framesSkipped = 0;    ///< turns whose picture had not changed, so not drawn
    std::uint64_t logicFrames = 0;      ///< logic frames of 1/60 s run
    /// Real time between the starts of two turns of the loop, in ms (each turn ends in a
    /// presented or a skipped frame).
    double intervalMedianMs = 0, intervalP95Ms = 0, intervalP99Ms = 0, intervalMaxMs = 0;
    double mainThreadCpuSeconds = 0;  ///< CPU time of the thread that ran the loop
    double peakResidentMb = 0;        ///< the process's peak resident memory, MiB
    /// From the start of the process to the first picture shown, in seconds (-1: unknown).
    double firstPresentSeconds = -1;
    double droppedSeconds = 0;  ///< real time not played because the loop fell behind

    /// The figures as one JSON object (what --frame-stats writes).
    nlohmann::json ToJson() const;
};

struct WindowOptions {
    /// Window size at opening, in screen points (high-DPI screens get more pixels).
    int width = 540;
    int height = 960;
    std::string title = "Zubiru";
    /// Draws the gizmo overlay.
    bool gizmos = false;
    /// Called before each frame with the number of frames run so far; returning false closes
    /// the window as if the player had (empty: run until closed).
    std::function<bool(std::uint64_t frame)> beforeFrame;
    /// The real time in seconds that the loop counts frames by (empty: SDL's performance
    /// counter). A test gives its own to play uneven frame times; the loop then does not wait
    /// between frames, the clock being the test's.
    std::function<double()> clock;
    /// Filled when the window closes (nullptr: nothing is measured beyond the loop's needs).
    FrameStats* stats = nullptr;
};

/// The window and its game loop, one turn at a time: RunWindow turns it in a loop of its own,
/// the web page turns it once per animation frame of the browser.
class WindowLoop {
public:
    WindowLoop(Engine& engine, const WindowOptions& options);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    /// Opens the window and adds the drawing system (a Renderer) to the engine.
    /// \returns false when the window or its renderer cannot be opened (the reason is logged).
    bool Open();
    /// One turn: takes the window's events, runs the logic frames that are due (at most
    /// kMaxLogicFramesPerDraw) and draws the picture when it changed.
    /// \returns false when the window was closed (or `beforeFrame` said so); nothing ran then.
    bool Turn();
    /// Real time left, in seconds, until the next turn is due (0 with a test's clock).
    double SecondsLeftInFrame() const;
    /// Fills the statistics (when asked for) and hides the window. Called by the destructor too.
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Opens the window, adds the drawing system (a Renderer) to `engine`, and runs the game loop
/// described above: each logic frame takes its share of the window's input events, and every
/// window event (resize, expose, focus, ...) makes the next picture one that must be drawn.
/// Returns when the window is closed, after calling `beforeQuit` (the place to flush the
/// preference store).
///
/// \returns 0 after a close, 1 when the window or its renderer cannot be opened (the reason is
///          logged). The window itself is released with the engine.
int RunWindow(Engine& engine, std::function<void()> beforeQuit, const WindowOptions& options = {});

}  // namespace zb
