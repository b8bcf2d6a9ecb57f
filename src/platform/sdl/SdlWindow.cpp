#include "platform/sdl/SdlWindow.h"

#include <algorithm>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlRenderDevice.h"

namespace zb {

namespace {

constexpr double kFramePeriod = 1.0 / 60.0;  // seconds; the cap holds even without vsync

/// The pointer and touches between frames: events of a frame are gathered, then handed over.
class PointerTracker {
public:
    void Handle(const SDL_Event& e, InputState& in, int screenW, int screenH) {
        switch (e.type) {
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !fingers_.empty()) break;
                in.pointer = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                in.pointer = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
                in.buttonDown = in.buttonHeld = true;
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                in.pointer = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
                if (in.buttonHeld) in.buttonUp = true;
                in.buttonHeld = false;
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // The renderer has already turned the finger into a fraction of the letterboxed
                // screen; the first finger down is the pointer.
                Vec2 p{e.tfinger.x * screenW, e.tfinger.y * screenH};
                SDL_FingerID id = e.tfinger.fingerId;
                if (e.type == SDL_FINGERDOWN) {
                    if (fingers_.empty()) {
                        primary_ = id;
                        in.pointer = p;
                        in.buttonDown = in.buttonHeld = true;
                    }
                    fingers_.push_back(id);
                } else if (e.type == SDL_FINGERMOTION) {
                    if (id == primary_ && in.buttonHeld) in.pointer = p;
                } else {
                    std::erase(fingers_, id);
                    if (id == primary_ && in.buttonHeld) {
                        in.pointer = p;
                        in.buttonUp = true;
                        in.buttonHeld = false;
                    }
                }
                in.touchCount = static_cast<int>(fingers_.size());
                break;
            }
            default:
                break;
        }
    }

private:
    std::vector<SDL_FingerID> fingers_;
    SDL_FingerID primary_ = 0;
};

}  // namespace

int RunWindow(Engine& engine, std::function<void()> beforeQuit, const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches are read as touches, once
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

    PointerTracker pointer;
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    std::uint64_t frames = 0;
    bool running = true;
    while (running) {
        if (options.beforeFrame && !options.beforeFrame(frames)) break;
        InputState& in = engine.input();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            renderer.Invalidate();  // an expose, a resize or the pointer: the next frame is drawn
            if (e.type == SDL_QUIT) running = false;
            else if (e.type == SDL_KEYDOWN && !e.key.repeat) in.keysDown.insert(SDL_GetKeyName(e.key.keysym.sym));
            else pointer.Handle(e, in, screenW, screenH);
        }
        if (!running) break;
        Uint64 now = SDL_GetPerformanceCounter();
        double dt = static_cast<double>(now - last) / ticksPerSecond;
        last = now;
        engine.Step(dt);  // draws and presents
        ++frames;
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / ticksPerSecond;
        if (spent < kFramePeriod) SDL_Delay(static_cast<Uint32>((kFramePeriod - spent) * 1000.0));
    }
    if (beforeQuit) beforeQuit();
    SDL_HideWindow(shown);
    return 0;
}

}  // namespace zb
