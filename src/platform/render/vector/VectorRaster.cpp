#include <algorithm>
#include <numbers>

#include "platform/render/vector/VectorShapes.h"

namespace zb::vector {
namespace {

constexpr int kSamplesPerSide = 4;  // polygon edge pixels are sampled 4 x 4
// Half the diagonal of a pixel: a pixel whose centre is farther than this from every edge lies
// wholly on one side of the outline.
constexpr float kHalfPixelDiagonal = 0.7072f;

float SdRoundRect(const Shape& s, V2 q) {
    V2 p = q - s.center;
    float r = p.x > 0 ? (p.y > 0 ? s.radii[1] : s.radii[2]) : (p.y > 0 ? s.radii[0] : s.radii[3]);
    float dx = std::fabs(p.x) - s.half.x + r;
    float dy = std::fabs(p.y) - s.half.y + r;
    float outside = Len({std::max(dx, 0.0f), std::max(dy, 0.0f)});
    return std::min(std::max(dx, dy), 0.0f) + outside - r;
}

float SdEllipse(const Shape& s, V2 q) {
    V2 p = q - s.center;
    if (s.half.x == s.half.y) return Len(p) - s.half.x;
    // Distance estimate from the implicit function; exact on the outline, close near it.
    V2 k0v{p.x / s.half.x, p.y / s.half.y};
    V2 k1v{p.x / (s.half.x * s.half.x), p.y / (s.half.y * s.half.y)};
    float k0 = Len(k0v), k1 = Len(k1v);
    if (k1 == 0.0f) return -std::min(s.half.x, s.half.y);
    return k0 * (k0 - 1.0f) / k1;
}

float SdSegmentBox(V2 p, V2 a, V2 b, float hw, float extend) {
    V2 ab = b - a;
    float len = Len(ab);
    if (len == 0.0f) return 1.0e9f;
    V2 u = ab * (1.0f / len);
    V2 d = p - (a + ab * 0.5f);
    float dx = std::fabs(Dot(d, u)) - (len * 0.5f + extend);
    float dy = std::fabs(Cross(u, d)) - hw;
    return std::min(std::max(dx, dy), 0.0f) + Len({std::max(dx, 0.0f), std::max(dy, 0.0f)});
}

float DistToSegment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float len2 = Dot(ba, ba);
    float h = len2 > 0 ? std::clamp(Dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return Len(pa - ba * h);
}

float SdLine(const Shape& s, V2 q) {
    const auto& pts = s.points;
    std::size_t n = pts.size();
    std::size_t segments = s.closed ? n : n - 1;
    float d = 1.0e9f;
    for (std::size_t i = 0; i < segments; ++i) {
        V2 a = pts[i], b = pts[(i + 1) % n];
        if (s.cap == Cap::Round) {
            d = std::min(d, DistToSegment(q, a, b) - s.halfWidth);
        } else {
            d = std::min(d, SdSegmentBox(q, a, b, s.halfWidth, s.cap == Cap::Square ? s.halfWidth : 0.0f));
        }
    }
    if (s.cap != Cap::Round) {
        // Round joins where segments meet; the two free ends keep their flat caps.
        std::size_t first = s.closed ? 0 : 1, last = s.closed ? n : n - 1;
        for (std::size_t i = first; i < last; ++i) d = std::min(d, Len(q - pts[i]) - s.halfWidth);
    }
    return d;
}

// Winding contribution of one edge for a ray from q towards +x.
inline int Winding(const Shape::Edge& e, V2 q) {
    float by = e.a.y + e.ab.y;
    if (e.a.y <= q.y) {
        if (by > q.y && Cross(e.ab, q - e.a) > 0) return 1;
    } else if (by <= q.y && Cross(e.ab, q - e.a) < 0) {
        return -1;
    }
    return 0;
}

// Distance to the polygon's edges (unsigned) and whether q is inside under the fill rule.
void PolygonQuery(const Shape& s, V2 q, float& distance, bool& inside) {
    float d2 = 1.0e18f;
    int winding = 0;
    for (const Shape::Edge& e : s.edges) {
        V2 pa = q - e.a;
        float h = std::clamp(Dot(pa, e.ab) * e.invLen2, 0.0f, 1.0f);
        V2 d = pa - e.ab * h;
        d2 = std::min(d2, Dot(d, d));
        winding += Winding(e, q);
    }
    distance = std::sqrt(d2);
    inside = s.evenOdd ? (winding & 1) != 0 : winding != 0;
}

bool PolygonInside(const Shape& s, V2 q) {
    int winding = 0;
    for (const Shape::Edge& e : s.edges) winding += Winding(e, q);
    return s.evenOdd ? (winding & 1) != 0 : winding != 0;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

struct Canvas {
    int width = 0, height = 0;
    float ppu = 1;
    V2 origin;  // sprite coordinates of the image's top-left corner
    std::vector<Premul> pixels;

    // Sprite coordinates of a point given in pixel units from the top-left corner.
    V2 ToSprite(float px, float py) const { return {origin.x + px / ppu, origin.y - py / ppu}; }
};

float Coverage(float signedDistancePixels) { return std::clamp(0.5f - signedDistancePixels, 0.0f, 1.0f); }

/// The pixels a shape may touch, clipped to the canvas: columns x0..x1 and rows y0..y1 (ends
/// excluded); empty when x0 >= x1 or y0 >= y1.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    std::uint64_t area() const { return empty() ? 0 : static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0); }
};

PixelBox BoxOf(const Canvas& canvas, const Shape& s) {
    // Pixel bounds: the shape's bounds plus its reach, turned back into sprite coordinates.
    V2 lo = s.lo - V2{s.reach, s.reach}, hi = s.hi + V2{s.reach, s.reach};
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (V2 corner : {lo, hi, V2{lo.x, hi.y}, V2{hi.x, lo.y}}) {
        V2 p = s.FromShape(corner);
        float px = (p.x - canvas.origin.x) * canvas.ppu;
        float py = (canvas.origin.y - p.y) * canvas.ppu;
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    // Clamped while still in floating point: a shape far off the image must not overflow an int.
    auto column = [&](float px) { return static_cast<int>(std::clamp(px, -2.0f, static_cast<float>(canvas.width) + 2.0f)); };
    auto row = [&](float py) { return static_cast<int>(std::clamp(py, -2.0f, static_cast<float>(canvas.height) + 2.0f)); };
    PixelBox box;
    box.x0 = std::max(0, column(std::floor(minX)) - 1);
    box.y0 = std::max(0, row(std::floor(minY)) - 1);
    box.x1 = std::min(canvas.width, column(std::ceil(maxX)) + 1);
    box.y1 = std::min(canvas.height, row(std::ceil(maxY)) + 1);
    return box;
}

/// What drawing a shape costs at most: the pixels of its box times the edges each pixel measures.
std::uint64_t DrawingWork(const Canvas& canvas, const Shape& s) {
    std::uint64_t perPixel = 1;
    if (s.kind == Kind::Polygon) perPixel = std::max<std::uint64_t>(1, s.edges.size());
    if (s.kind == Kind::Line) perPixel = std::max<std::uint64_t>(1, s.points.size());
    return BoxOf(canvas, s).area() * perPixel;
}

/// The steps of the pixel grid in a shape's own coordinates: pixel (x, y) of the canvas has its
/// top left corner at q0 + dx * x + dy * y.
struct PixelGrid {
    V2 q0, dx, dy;
    float ppu = 1;
};

/// Measures pixel (x, y), whose centre is `q`: the share of it that the fill covers, and the
/// distance of its centre from the edge in pixels (negative inside).
void MeasurePixel(const Shape& s, const PixelGrid& grid, int x, int y, V2 q, float& fillCoverage, float& signedDistance) {
    const float ppu = grid.ppu;
    const V2 q0 = grid.q0, dx = grid.dx, dy = grid.dy;
    fillCoverage = 0;
    signedDistance = 0;
    if (s.kind == Kind::Polygon) {
        float distance;
        bool inside;
        PolygonQuery(s, q, distance, inside);
        distance *= ppu;
        signedDistance = inside ? -distance : distance;
        if (s.fill) {
            if (distance >= kHalfPixelDiagonal) {
                fillCoverage = inside ? 1.0f : 0.0f;
            } else {
                int hits = 0;
                for (int j = 0; j < kSamplesPerSide; ++j) {
                    for (int i = 0; i < kSamplesPerSide; ++i) {
                        float fx = static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / kSamplesPerSide;
                        float fy = static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / kSamplesPerSide;
                        hits += PolygonInside(s, q0 + dx * fx + dy * fy) ? 1 : 0;
                    }
                }
                fillCoverage = static_cast<float>(hits) / (kSamplesPerSide * kSamplesPerSide);
            }
        }
    } else if (s.kind == Kind::Rect) {
        signedDistance = SdRoundRect(s, q) * ppu;
        V2 p = q - s.center;
        float r = p.x > 0 ? (p.y > 0 ? s.radii[1] : s.radii[2]) : (p.y > 0 ? s.radii[0] : s.radii[3]);
        if (r * ppu < 1.0f) {
            // A sharp corner: the distance would cover its pixel by half, while the pixel's
            // share inside both edges is the product of the two.
            fillCoverage = Coverage((std::fabs(p.x) - s.half.x) * ppu) * Coverage((std::fabs(p.y) - s.half.y) * ppu);
        } else {
            fillCoverage = Coverage(signedDistance);
        }
    } else {
        float sd = s.kind == Kind::Ellipse ? SdEllipse(s, q) : SdLine(s, q);
        signedDistance = sd * ppu;
        fillCoverage = Coverage(signedDistance);
    }
}

void DrawShape(Canvas& canvas, const Shape& s) {
    const PixelBox box = BoxOf(canvas, s);
    if (box.empty()) return;
    const int x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;

    const float ppu = canvas.ppu;
    V2 q0 = s.ToShape(canvas.ToSprite(0, 0));
    V2 dx = s.ToShape(canvas.ToSprite(1, 0)) - q0;  // one pixel to the right, in shape units
    V2 dy = s.ToShape(canvas.ToSprite(0, 1)) - q0;  // one pixel down
    const PixelGrid grid{q0, dx, dy, ppu};
    const float outlineShift = s.outline ? s.outline->shift * ppu : 0.0f;
    const float outlineHalf = s.outline ? s.outline->halfWidth * ppu : 0.0f;

    // Lines and polygons, dear per pixel and often thin across a wide box, go by blocks of
    // pixels: their distance is exact (it changes by at most the length moved), so a block whose
    // centre lies far enough outside is skipped whole. Other shapes are one block.
    const bool byBlocks = s.kind == Kind::Line || s.kind == Kind::Polygon;
    auto distanceAt = [&](V2 q) {
        if (s.kind == Kind::Line) return SdLine(s, q) * ppu;
        float distance;
        bool inside;
        PolygonQuery(s, q, distance, inside);
        return (inside ? -distance : distance) * ppu;
    };
    // Beyond this distance nothing of the fill or the outline shows.
    const float clearBeyond = std::max(1.0f, s.outline ? outlineShift + outlineHalf + 1.0f : 1.0f);
    constexpr int kBlock = 8;
    constexpr float kBlockReach = 5.0f;  // from a block's centre to its farthest pixel centre, and more
    const int blockW = byBlocks ? kBlock : x1 - x0, blockH = byBlocks ? kBlock : y1 - y0;
    for (int by = y0; by < y1; by += blockH)
        for (int bx = x0; bx < x1; bx += blockW) {
            const int ey = std::min(by + blockH, y1), ex = std::min(bx + blockW, x1);
            if (byBlocks) {
                V2 centre = q0 + dx * (static_cast<float>(bx) + kBlock * 0.5f) + dy * (static_cast<float>(by) + kBlock * 0.5f);
                if (distanceAt(centre) - kBlockReach > clearBeyond) continue;
            }
            for (int y = by; y < ey; ++y) {
                for (int x = bx; x < ex; ++x) {
                    V2 q = q0 + dx * (static_cast<float>(x) + 0.5f) + dy * (static_cast<float>(y) + 0.5f);
                    float fillCoverage = 0, signedDistance = 0;
                    MeasurePixel(s, grid, x, y, q, fillCoverage, signedDistance);

                    Premul src;
                    if (s.fill && fillCoverage > 0) src = Scale(s.fill->At(q), fillCoverage);
                    if (s.outline) {
                        float band = std::fabs(signedDistance - outlineShift) - outlineHalf;
                        float c = Coverage(band);
                        if (c > 0) src = Over(Scale(s.outline->paint.At(q), c), src);
                    }
                    if (src.a <= 0) continue;
                    Premul& dst = canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x];
                    dst = Over(Scale(src, s.opacity), dst);
                }
            }
        }
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

std::optional<SpriteImage> Rasterize(const Description& description, std::string& error) {
    const std::vector<Layer>& layers = description.layers;
    Canvas canvas;
    canvas.width = description.width;
    canvas.height = description.height;
    canvas.ppu = description.ppu;
    canvas.origin = description.origin;
    SpriteImage sprite;
    sprite.pixelsPerUnit = description.ppu;
    sprite.pivotX = description.pivotX;
    sprite.pivotY = description.pivotY;

    // The image is bounded by kMaxSpritePixels, but not what is drawn on it: a thousand shapes
    // over a large image, or polygons of thousands of points, would take minutes. The work is
    // known before drawing, so a description that asks for too much is refused instead.
    const std::size_t count = static_cast<std::size_t>(canvas.width) * canvas.height;
    std::uint64_t work = 0;
    for (const Layer& layer : layers) {
        if (layer.opacity < 1.0f) work += count;  // the layer's own canvas, laid over as a whole
        for (const Shape& s : layer.shapes) work += DrawingWork(canvas, s);
    }
    if (work > kMaxSpriteDrawingWork) {
        error = "drawing it would measure " + std::to_string(work) + " pixel edges; at most " +
                std::to_string(kMaxSpriteDrawingWork);
        return std::nullopt;
    }
    canvas.pixels.assign(count, Premul{});
    Canvas layerCanvas;
    for (const Layer& layer : layers) {
        if (layer.opacity >= 1.0f) {
            for (const Shape& s : layer.shapes) DrawShape(canvas, s);
            continue;
        }
        // A layer that is not opaque is drawn on its own and then laid over as a whole, so that
        // its shapes do not show through one another.
        if (layerCanvas.pixels.empty()) {
            layerCanvas = canvas;
        }
        std::fill(layerCanvas.pixels.begin(), layerCanvas.pixels.end(), Premul{});
        for (const Shape& s : layer.shapes) DrawShape(layerCanvas, s);
        for (std::size_t i = 0; i < count; ++i) {
            canvas.pixels[i] = Over(Scale(layerCanvas.pixels[i], layer.opacity), canvas.pixels[i]);
        }
    }

    sprite.image.width = canvas.width;
    sprite.image.height = canvas.height;
    sprite.image.rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const Premul& c = canvas.pixels[i];
        std::uint8_t* out = &sprite.image.rgba[i * 4];
        if (c.a <= 0.0f) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        float inv = 1.0f / c.a;
        out[0] = ToByte(c.r * inv);
        out[1] = ToByte(c.g * inv);
        out[2] = ToByte(c.b * inv);
        out[3] = ToByte(c.a);
    }
    return sprite;
}

}  // namespace zb::vector
