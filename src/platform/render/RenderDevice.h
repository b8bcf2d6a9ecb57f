#pragma once
// The drawing device: the narrow door between the renderer and the backend that puts pixels on a
// screen (a window, or a software image when headless). Coordinates are pixels of the current
// target, origin top left, y down. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {

/// A rectangle of whole pixels.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool operator==(const PixelRect&) const = default;
};

/// A texture owned by a device: an uploaded image, a rendered text or a render target. It must
/// not outlive the device that made it.
class DeviceTexture {
public:
    virtual ~DeviceTexture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

/// One corner of a triangle: target pixels, a colour multiplied with the texture, and texture
/// coordinates from 0 to 1 (top left 0, 0).
struct DeviceVertex {
    Vec2 position;
    Color color = Color::White();
    Vec2 uv;
};

/// What a text texture is made of. The letters come out white; tint them when drawing.
struct TextRequest {
    std::string_view utf8;
    std::filesystem::path fontFile;
    int pixelSize = 48;        ///< font size in target pixels
    int wrapWidth = 0;         ///< line width in pixels for word wrapping (0: only at '\n')
    int align = 1;             ///< lines within the block: 0 left, 1 centre, 2 right
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    /// Size of the screen in pixels (the logical size for a window).
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// Size in pixels of what the screen is finally shown on: the window's drawable area (the
    /// letterboxed screen is scaled into it), or the screen itself when it is an image.
    virtual int outputWidth() const { return width(); }
    virtual int outputHeight() const { return height(); }

    /// True when the device scales, turns and tints a texture as fast as it copies one (a
    /// graphics card): images are then handed to it as they are, with no resampled copies.
    virtual bool scalesTextures() const { return false; }
    /// A software screen of `width` x `height` pixels for what is read back every frame (an image
    /// effect's picture), offered by a device whose own reads wait until the card has drawn
    /// everything asked of it and the answer has come back: a browser's WebGL, where any read
    /// costs milliseconds. nullptr (with `error` left empty) where this device reads back quickly.
    virtual std::unique_ptr<RenderDevice> QuickReadScreen(int /*width*/, int /*height*/, std::string& /*error*/) {
        return nullptr;
    }

    /// Uploads an RGBA image (straight alpha). Returns nullptr and fills `error` on failure.
    virtual std::unique_ptr<DeviceTexture> CreateTexture(const RgbaImage& image, std::string& error) = 0;
    /// Replaces the pixels of a texture made by CreateTexture with an image of the same size.
    virtual bool UpdateTexture(DeviceTexture& texture, const RgbaImage& image, std::string& error) = 0;
    /// Makes a texture that can be drawn into (SetTarget) and drawn like any other.
    virtual std::unique_ptr<DeviceTexture> CreateTarget(int width, int height, std::string& error) = 0;
    /// Renders a text into a texture of white letters. Returns nullptr and fills `error` (naming
    /// the font file when it cannot be opened) on failure.
    virtual std::unique_ptr<DeviceTexture> RenderText(const TextRequest& request, std::string& error) = 0;

    /// Draws into `target` from now on; nullptr is the screen. Resets the clip.
    virtual void SetTarget(DeviceTexture* target) = 0;
    /// Fills the whole current target (ignoring the clip).
    virtual void Clear(Color color) = 0;
    /// Fills what the output shows around the screen (a window's letterbox bars) with `color`;
    /// the screen itself may be filled too. Nothing for a screen that is its own output.
    virtual void FillBars(Color /*color*/) {}
    /// Limits drawing to `clip` (nullopt: no limit).
    virtual void SetClip(std::optional<PixelRect> clip) = 0;
    /// Draws the `source` pixels of `texture`, placed by `unitToTarget`, which maps the unit
    /// square (0, 0)-(1, 1) of the source (top left at 0, 0) into target pixels; `tint` multiplies
    /// the colours and the alpha.
    virtual void DrawQuad(DeviceTexture& texture, PixelRect source, const Affine2& unitToTarget, Color tint) = 0;
    /// Draws triangles (three vertices each), textured when `texture` is given, else plain.
    virtual void DrawTriangles(DeviceTexture* texture, std::span<const DeviceVertex> vertices) = 0;
    /// Reads the pixels of the current target as RGBA rows from the top.
    virtual bool ReadPixels(RgbaImage& out, std::string& error) = 0;
    /// Shows the finished frame.
    virtual void Present() = 0;
};

}  // namespace zb
