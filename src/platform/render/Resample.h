#pragma once
// Resampling an image through a placement on the target, once, so that drawing it afterwards is
// a straight copy of whole pixels: the software screen blends an unscaled image row by row many
// times faster than it scales or turns one.
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {

/// The linear part of a placement of the unit square (0, 0)-(1, 1) on the target, in target
/// pixels (the `a`, `b`, `c`, `d` of an Affine2 whose translation is left out).
struct LinearPart {
    float a = 1, b = 0, c = 0, d = 1;
    bool operator==(const LinearPart&) const = default;
};

/// An image resampled for one placement: `image` covers the whole pixels from `offsetX`,
/// `offsetY` (relative to where the placement puts the unit square's corner (0, 0)) on.
struct PlacedImage {
    RgbaImage image;
    int offsetX = 0;
    int offsetY = 0;
};

/// The largest resampled image, in pixels; larger placements are drawn by the device.
inline constexpr std::int64_t kMaxPlacedPixels = 4096LL * 4096LL;

/// Returns the number of pixels of the image that Place makes for `linear`.
std::int64_t PlacedPixels(const LinearPart& linear);

/// Resamples `source` (straight alpha) for `linear`, with the placement's corner on a whole
/// pixel: every target pixel whose centre lies inside the placed square takes the bilinear mix
/// of the four nearest source pixels (mixed with premultiplied colours, so that clear pixels
/// leave no dark fringe; the source's edge pixels extend to its border), the others stay clear.
/// Clear rows and columns at the image's edges are cut off (`offsetX`, `offsetY` follow).
/// \returns false, leaving `out` empty, when `source` is empty, `linear` maps the square to
///          nothing, or the image would exceed kMaxPlacedPixels.
bool Place(const RgbaImage& source, const LinearPart& linear, PlacedImage& out);

}  // namespace zb
