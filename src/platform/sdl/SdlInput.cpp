/*
 * Turns raw SDL events into per-frame input in two stages. Queue filters events as they arrive,
 * and Feed applies them in arrival order until Take refuses one; that event and all behind it stay
 * queued. The held mouse button, the fingers down and the leading finger are remembered across
 * frames, while the limits on one frame start afresh with each Feed. Nothing here resets
 * buttonDown, buttonUp or keysDown, so they stay set until the owner of the InputState clears
 * them.
 */
#include "platform/sdl/SdlInput.h"

#include <algorithm>

namespace zb {

namespace {
bool IsPointerEvent(Uint32 type) {
    switch (type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: return true;
        default: return false;
    }
}
}  // namespace

bool SdlInput::Queue(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
        if (!e.key.repeat) queue_.push_back(e);
        return true;
    }
    // A key release counts as input but must not be queued: Take handles no such case and would
    // read it as a finger event.
    if (!IsPointerEvent(e.type)) return e.type == SDL_KEYUP;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // a touch, read as a finger
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
            break;
        default:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;  // the mouse, read as the mouse
            break;
    }
    queue_.push_back(e);
    return true;
}

// With a press, a move and a release queued together, the first call takes the press, the second
// the move and the third the release.
void SdlInput::Feed(InputState& in, int screenW, int screenH) {
    FrameSoFar so;
    while (!queue_.empty()) {
        if (!Take(queue_.front(), in, so, screenW, screenH)) break;
        queue_.pop_front();
    }
}

void SdlInput::Count(InputState& in) const {
    in.touchCount = static_cast<int>(fingers_.size()) + (mouseHeld_ ? 1 : 0);
}

// Each refusal comes before any change to `in` or to the members, so the same event can be offered
// again next frame.
bool SdlInput::Take(const SDL_Event& e, InputState& in, FrameSoFar& so, int screenW, int screenH) {
    auto press = [&](Vec2 at) {
        in.pointer = at;
        in.buttonDown = in.buttonHeld = true;
    };
    auto release = [&](Vec2 at) {
        in.pointer = at;
        if (in.buttonHeld) in.buttonUp = true;
        in.buttonHeld = false;
    };
    switch (e.type) {
        case SDL_KEYDOWN:
            in.keysDown.insert(SDL_GetKeyName(e.key.keysym.sym));
            return true;
        case SDL_MOUSEMOTION: {
            if (fingerIsPointer_) return true;  // a finger leads the pointer
            if (so.transition) return false;    // the press (or release) is seen where it happened
            in.pointer = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            if (mouseHeld_) so.heldMove = true;
            return true;
        }
        case SDL_MOUSEBUTTONDOWN: {
            if (so.transition) return false;
            so.transition = true;
            if (mouseHeld_) return true;  // a second down without an up between: still one touch
            mouseHeld_ = true;
            // When a finger already holds the pointer, the mouse only adds to the touch count.
            if (!in.buttonHeld) press({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            Count(in);
            return true;
        }
        case SDL_MOUSEBUTTONUP: {
            // A drag moved this frame is seen held before it is let go.
            if (so.transition || so.heldMove) return false;
            so.transition = true;
            if (!mouseHeld_) return true;
            mouseHeld_ = false;
            if (!fingerIsPointer_) release({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            Count(in);
            return true;
        }
        default:
            break;
    }
    // Fingers: the renderer has already turned the position into a fraction of the letterboxed
    // screen.
    Vec2 at{e.tfinger.x * static_cast<float>(screenW), e.tfinger.y * static_cast<float>(screenH)};
    SDL_FingerID id = e.tfinger.fingerId;
    if (e.type == SDL_FINGERMOTION) {
        if (!fingerIsPointer_ || id != primaryFinger_) return true;
        if (so.transition) return false;
        in.pointer = at;
        so.heldMove = true;
        return true;
    }
    if (so.transition || (e.type == SDL_FINGERUP && so.heldMove)) return false;
    so.transition = true;
    if (e.type == SDL_FINGERDOWN) {
        if (std::find(fingers_.begin(), fingers_.end(), id) != fingers_.end()) return true;
        fingers_.push_back(id);
        // buttonHeld is already set when the mouse or an earlier finger leads; a later finger is
        // then counted but never moves the pointer.
        if (!in.buttonHeld) {
            primaryFinger_ = id;
            fingerIsPointer_ = true;
            press(at);
        }
    } else {
        auto it = std::find(fingers_.begin(), fingers_.end(), id);
        if (it == fingers_.end()) return true;
        fingers_.erase(it);
        // Lifting the leading finger releases the pointer even while other fingers stay down; none
        // of those takes over.
        if (fingerIsPointer_ && id == primaryFinger_) {
            fingerIsPointer_ = false;
            release(at);
        }
    }
    Count(in);
    return true;
}

}  // namespace zb
