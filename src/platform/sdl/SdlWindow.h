#pragma once
// The game window: a resizable portrait window showing the 1080 x 1920 screen letterboxed to
// 9:16 at any size, high-DPI aware, with vsync and a cap of 60 frames per second. The mouse and
// touch drive the pointer; keys arrive by name ("R", "P", "Escape", "Space", ...).
#include <cstdint>
#include <functional>
#include <string>

namespace zb {

class Engine;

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
};

/// Opens the window, adds the drawing system (a Renderer) to `engine`, and runs the game loop:
/// each frame fills the engine's input from the window's events, calls `engine.Step` with the
/// real frame time, and shows the frame. Returns when the window is closed, after calling
/// `beforeQuit` (the place to flush the preference store).
///
/// \returns 0 after a close, 1 when the window or its renderer cannot be opened (the reason is
///          logged). The window itself is released with the engine.
int RunWindow(Engine& engine, std::function<void()> beforeQuit, const WindowOptions& options = {});

}  // namespace zb
