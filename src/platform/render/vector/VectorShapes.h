#pragma once
// The model of a vector sprite between its two steps: the description parsed into layers of
// shapes whose paints and bounds are resolved (VectorParse.cpp), then drawn into an image
// (VectorRaster.cpp). Used only by those two and VectorSprite.cpp.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/render/vector/VectorSprite.h"

namespace zb::vector {

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
inline float Len(V2 a) { return std::sqrt(Dot(a, a)); }

// A colour in premultiplied form, each channel 0..1.
struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};
inline Premul Scale(Premul c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
inline Premul Over(Premul top, Premul under) {
    float k = 1.0f - top.a;
    return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k};
}
inline Premul Lerp(Premul a, Premul b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

struct Stop {
    float at = 0;
    Premul color;
};

// A fill: one colour or a gradient, evaluated in the shape's own coordinates.
struct Paint {
    enum class Kind { Solid, Linear, Radial };
    Kind kind = Kind::Solid;
    Premul solid;
    std::vector<Stop> stops;
    std::optional<V2> from, to, center;
    std::optional<float> radius;
    std::string direction = "down";
    // Resolved against the shape's bounds.
    V2 origin;
    V2 axis;            // linear: (to - from) / |to - from|^2
    float invRadius = 0;

    void Resolve(V2 lo, V2 hi) {
        if (kind == Kind::Linear) {
            V2 a, b;
            if (from && to) {
                a = *from;
                b = *to;
            } else {
                float mx = (lo.x + hi.x) * 0.5f, my = (lo.y + hi.y) * 0.5f;
                if (direction == "up") a = {mx, lo.y}, b = {mx, hi.y};
                else if (direction == "left") a = {hi.x, my}, b = {lo.x, my};
                else if (direction == "right") a = {lo.x, my}, b = {hi.x, my};
                else a = {mx, hi.y}, b = {mx, lo.y};
            }
            V2 d = b - a;
            float len2 = Dot(d, d);
            origin = a;
            axis = len2 > 0 ? d * (1.0f / len2) : V2{0, 0};
        } else if (kind == Kind::Radial) {
            origin = center.value_or(V2{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f});
            float r = radius.value_or(std::max({origin.x - lo.x, hi.x - origin.x, origin.y - lo.y, hi.y - origin.y}));
            invRadius = r > 0 ? 1.0f / r : 0.0f;
        }
    }

    Premul At(V2 q) const {
        if (kind == Kind::Solid) return solid;
        float t = kind == Kind::Linear ? Dot(q - origin, axis) : Len(q - origin) * invRadius;
        if (t <= stops.front().at) return stops.front().color;
        if (t >= stops.back().at) return stops.back().color;
        for (std::size_t i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].at) {
                float span = stops[i].at - stops[i - 1].at;
                float k = span > 0 ? (t - stops[i - 1].at) / span : 1.0f;
                return Lerp(stops[i - 1].color, stops[i].color, k);
            }
        }
        return stops.back().color;
    }
};

// ---------------------------------------------------------------------------------------------
// Shapes.

enum class Kind { Rect, Ellipse, Polygon, Line };
enum class Cap { Round, Butt, Square };

struct Outline {
    Paint paint;
    float halfWidth = 0;  // world units
    float shift = 0;      // where the band is centred, from the edge outwards (world units)
};

struct Shape {
    Kind kind = Kind::Rect;
    V2 center;
    V2 half;                          // rect: half size; ellipse: radii
    std::array<float, 4> radii{};     // rect corners: top-left, top-right, bottom-right, bottom-left
    std::vector<V2> points;           // polygon or line
    struct Edge {
        V2 a, ab;
        float invLen2;  // 1 / |ab|^2, or 0 for an edge of no length
    };
    std::vector<Edge> edges;          // polygon: every side, the last one closing it
    bool evenOdd = false;
    bool closed = false;
    float halfWidth = 0;              // line
    Cap cap = Cap::Round;
    std::optional<Paint> fill;
    std::optional<Outline> outline;
    float opacity = 1;
    // Sprite coordinates p map to shape coordinates q = m * p + t.
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    V2 t;
    V2 lo, hi;                        // bounds of the geometry in shape coordinates
    float reach = 0;                  // how far the drawing reaches beyond lo/hi (outline, line width)

    V2 ToShape(V2 p) const { return {m00 * p.x + m01 * p.y + t.x, m10 * p.x + m11 * p.y + t.y}; }
    V2 FromShape(V2 q) const {
        V2 d = q - t;  // m is a rotation, so its inverse is its transpose
        return {m00 * d.x + m10 * d.y, m01 * d.x + m11 * d.y};
    }
};

struct Layer {
    float opacity = 1;
    std::vector<Shape> shapes;
};

/// A parsed description: the image's size and placement, and what is drawn on it.
struct Description {
    int width = 1, height = 1;  // image pixels
    float ppu = 1;
    V2 origin;                  // sprite coordinates of the image's top-left corner
    float pivotX = 0.5f, pivotY = 0.5f;  // the sprite's pivot, as a fraction of the image
    std::vector<Layer> layers;
};

/// Reads a sprite description (format in VectorSprite.h). Returns nullopt with a one-line
/// `error` naming the layer and shape at fault when it is refused.
std::optional<Description> ParseDescription(const nlohmann::json& description, std::string& error);

/// Draws a parsed description. Returns nullopt with `error` when it asks for more drawing than
/// kMaxSpriteDrawingWork.
std::optional<SpriteImage> Rasterize(const Description& description, std::string& error);

}  // namespace zb::vector
