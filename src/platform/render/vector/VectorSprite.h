#pragma once
// Vector sprites: a sprite is a JSON description of layered shapes that is rasterized with
// anti-aliasing into an RGBA8 image when it is loaded. Pure code: no window, no drawing device.
//
// Description format (one sprite per file, content/sprites/NAME.json):
//
//   {
//     "size": [2.0, 0.5],            sprite size in world units (width, height), both > 0
//     "pixelsPerUnit": 64,           image pixels per world unit (default 100)
//     "pivot": [0.5, 0.5],           pivot as a fraction of the size, from the left and the bottom
//     "layers": [                    drawn first to last; "shapes": [...] alone is one layer
//       { "opacity": 1, "offset": [0, 0], "rotation": 0, "shapes": [ SHAPE, ... ] }
//     ]
//   }
//
// Coordinates are world units with the origin at the pivot, x to the right and y up. Rotations are
// in degrees, counter-clockwise. Every shape takes "opacity" (0..1), "offset" [dx, dy] and
// "rotation" (about the shape's centre, then the offset is added); a layer's offset and rotation
// (about the pivot) apply to all of its shapes, and its opacity applies to the layer as a whole.
// A shape or layer may carry a "name", used in error texts. Keys starting with "//" or "_" are
// comments; any other unknown key is an error, so that a typing slip does not pass unseen.
//
//   {"type": "rect", "center": [x, y], "size": [w, h], "radius": r | [tl, tr, br, bl], FILL}
//   {"type": "circle", "center": [x, y], "radius": r, FILL}
//   {"type": "ellipse", "center": [x, y], "radii": [rx, ry], FILL}
//   {"type": "polygon", "points": [[x, y], ...], "fillRule": "nonzero" | "evenodd", FILL}
//   {"type": "line", "points": [[x, y], ...], "width": w, "color": PAINT,
//    "cap": "round" | "butt" | "square", "closed": false}
//
// FILL is "fill": PAINT and/or "outline": {"color": PAINT, "width": w, "align": "center" |
// "inside" | "outside"}; a shape without "fill" draws only its outline. Lines take an outline too.
// Corner radii larger than half the shorter side are reduced to it. "center" defaults to [0, 0].
//
// PAINT is a colour text "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", or a gradient:
//   {"type": "linear", "from": [x, y], "to": [x, y], "stops": STOPS}
//   {"type": "linear", "direction": "down" | "up" | "left" | "right", "stops": STOPS}
//   {"type": "radial", "center": [x, y], "radius": r, "stops": STOPS}
// STOPS is ["#c0", "#c1", ...] (evenly spaced) or [[0, "#c0"], [0.4, "#c1"], ...] (positions in
// 0..1, not decreasing). Gradient points are in the shape's own coordinates and turn with it. A
// linear gradient without "from"/"to" spans the shape's bounds in its "direction" (default down,
// from the top edge to the bottom edge); a radial one without "center"/"radius" is centred on the
// shape and reaches its farthest bounding edge.
//
// Anti-aliasing: rectangles, ellipses, lines and outlines use analytic coverage from the distance
// to the edge; polygon fills are sampled 4 x 4 in every pixel that an edge crosses. Colours are
// blended in premultiplied form and the finished image is converted to straight alpha.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zb {

/// An 8-bit RGBA image: rows from top to bottom, 4 bytes per pixel (R, G, B, A) with straight
/// (not premultiplied) alpha, `rgba.size() == width * height * 4`.
struct RgbaImage {
    int width = 0;   ///< pixels
    int height = 0;  ///< pixels
    std::vector<std::uint8_t> rgba;
};

/// A rasterized sprite. Its size in world units is `image.width / pixelsPerUnit` by
/// `image.height / pixelsPerUnit`.
struct SpriteImage {
    RgbaImage image;
    float pixelsPerUnit = 100.0f;  ///< image pixels per world unit
    float pivotX = 0.5f;           ///< pivot as a fraction of the image width, from the left edge
    float pivotY = 0.5f;           ///< pivot as a fraction of the image height, from the bottom edge
};

/// The largest width or height of a sprite image, in pixels.
inline constexpr int kMaxSpritePixels = 4096;

/// The most drawing a sprite may ask for: the pixels of every shape's box times the edges measured
/// at each pixel (one for a rectangle or an ellipse), plus the whole image for each layer that is
/// not opaque.
inline constexpr std::uint64_t kMaxSpriteDrawingWork = std::uint64_t{1} << 29;

/// Rasterizes a sprite description (format above).
///
/// \param description the parsed JSON description.
/// \param error       receives a one-line reason when the description is refused; it names the
///                    layer and shape (index, name and type) at fault. Left untouched on success.
/// \returns the sprite, or std::nullopt for a bad description: an unknown shape or paint type, an
///          unknown key, a missing or ill-typed value, a number out of range, or an image wider
///          or taller than kMaxSpritePixels, or more drawing than kMaxSpriteDrawingWork.
std::optional<SpriteImage> RasterizeSprite(const nlohmann::json& description, std::string& error);

/// Returns the placeholder drawn for a sprite that could not be loaded: an opaque magenta square
/// of 32 x 32 pixels, one world unit wide, pivot at its centre.
SpriteImage MakePlaceholderSprite();

}  // namespace zb
