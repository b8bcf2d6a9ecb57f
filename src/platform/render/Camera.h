#pragma once
// The orthographic camera. The main camera (the object tagged "MainCamera") shows the world;
// `orthographicSize` is half of the visible height in world units, the width follows the screen.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace zb {

/// A view of RGBA8 pixels, rows from the top, for image effects.
struct PixelView {
    int width = 0;
    int height = 0;
    std::span<std::uint8_t> rgba;
    /// Pixels of this image per pixel of the screen: 1, or less when the image is made at the
    /// lower resolution that a small window shows (0.25, 0.5 or 0.75).
    float scale = 1;
};

class Camera : public Component {
    ZB_COMPONENT(Camera)
public:
    /// Half of the visible height, world units.
    float orthographicSize = 5;
    /// Colour behind everything.
    Color backgroundColor{0.1f, 0.1f, 0.15f, 1};
    /// Cameras draw in rising depth; the main camera is usually 0.
    int depth = 0;
    /// When set, the camera draws into the render texture of that name instead of the screen.
    std::string targetTexture;
    /// Only objects on these layers are drawn (bit per layer).
    int cullingMask = -1;

    /// A CPU pass over the camera's finished image: read `source`, write `destination` (same
    /// size). Set by game code (the gas effect); empty means none.
    std::function<void(const PixelView& source, PixelView& destination)> imageEffect;
    /// How far, in pixels, the image effect spreads what the camera drew; it leaves clear
    /// whatever lies farther from every drawn pixel. With a clear background the renderer then
    /// hands the effect only the part of the image around the sprites, grown by this much, and
    /// the rest of the image stays clear. Negative: the effect is given the whole image.
    int imageEffectReach = -1;
    /// The part handed to the effect starts on a multiple of this many pixels in x and y (an
    /// effect that works on blocks of pixels sees the same blocks as in the whole image). A
    /// grid of 4 also lets the renderer hand the effect its image at a quarter, half or three
    /// quarters of the screen's resolution, on a window that shows no more than that.
    int imageEffectGrid = 1;
    /// A digest of the image effect's own settings, kept up to date by the effect: the screen
    /// is drawn again when it changes, as when any of the camera's own fields do.
    std::uint64_t imageEffectKey = 0;

    void Reflect(Fields& f) override {
        f("orthographicSize", orthographicSize);
        f("backgroundColor", backgroundColor);
        f("depth", depth);
        f("targetTexture", targetTexture);
        f("cullingMask", cullingMask);
    }

    /// The camera of the active object tagged "MainCamera", or nullptr.
    static Camera* main();
    /// Screen pixels (origin top left) to world units, and back.
    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec2 world) const;
    /// Half of the visible width in world units.
    float HalfWidth() const;
};

}  // namespace zb
