#pragma once
// The window's input: SDL's mouse, finger and key events turned into the engine's input state,
// one logic frame at a time.
//
// - A held left mouse button is one touch, as a finger is: the touch count is the fingers down
//   plus one while the left button is held. The first of them to go down is the pointer.
// - A touch that SDL (or the system) also delivers as a mouse event is read once, as a touch;
//   a mouse that SDL also delivers as a finger is read once, as the mouse.
// - Events wait in a queue and each logic frame takes what it can without merging two steps of
//   a gesture: a press, the moves of a drag and a release land in frames of their own, in
//   order, so that a quick swipe or click (all of it between two frames) reads as the same
//   swipe or click played slowly. Keys go with the frame that takes them.
// - Pointer positions arrive in screen pixels: the renderer's letterbox has already mapped the
//   window's coordinates onto the game's screen.
#include <deque>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/core/Engine.h"

namespace zb {

class SdlInput {
public:
    /// Keeps `e` for the coming logic frames when it is input (mouse, finger or key); the
    /// duplicates described above are dropped here. Returns false when `e` is not input.
    bool Queue(const SDL_Event& e);
    /// Moves the queued events that belong to the next logic frame into `in`. `screenW` x
    /// `screenH` is the game's screen, which finger positions are fractions of.
    void Feed(InputState& in, int screenW, int screenH);
    /// Events still waiting for a frame.
    size_t pending() const { return queue_.size(); }

private:
    /// What the frame being fed has already taken.
    struct FrameSoFar {
        bool transition = false;  // a press or a release
        bool heldMove = false;    // a move while held
    };
    /// Applies `e` to `in`, or returns false when it must wait for the next frame.
    bool Take(const SDL_Event& e, InputState& in, FrameSoFar& so, int screenW, int screenH);
    void Count(InputState& in) const;

    std::deque<SDL_Event> queue_;
    std::vector<SDL_FingerID> fingers_;
    SDL_FingerID primaryFinger_ = 0;
    bool fingerIsPointer_ = false;  // the pointer follows primaryFinger_
    bool mouseHeld_ = false;
};

}  // namespace zb
