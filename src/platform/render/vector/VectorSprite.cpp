#include "platform/render/vector/VectorSprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string_view>

namespace zb {
namespace {

using nlohmann::json;

// Any coordinate or length beyond this is a slip in the description, not a sprite.
constexpr float kMaxCoordinate = 1.0e5f;
constexpr std::size_t kMaxPoints = 4096;
constexpr std::size_t kMaxStops = 64;
constexpr int kSamplesPerSide = 4;  // polygon edge pixels are sampled 4 x 4
// Half the diagonal of a pixel: a pixel whose centre is farther than this from every edge lies
// wholly on one side of the outline.
constexpr float kHalfPixelDiagonal = 0.7072f;

struct V2 {
    float x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
float Len(V2 a) { return std::sqrt(Dot(a, a)); }

// A colour in premultiplied form, each channel 0..1.
struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};
Premul Scale(Premul c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
Premul Over(Premul top, Premul under) {
    float k = 1.0f - top.a;
    return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k};
}
Premul Lerp(Premul a, Premul b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The rows of a 2 x 2 rotation by `-degrees` (turns sprite coordinates into a rotated frame).
struct Rotation {
    float c = 1, s = 0;
    static Rotation Inverse(float degrees) {
        float rad = degrees * std::numbers::pi_v<float> / 180.0f;
        return {std::cos(rad), -std::sin(rad)};
    }
    V2 Apply(V2 p) const { return {c * p.x - s * p.y, s * p.x + c * p.y}; }
};

// ---------------------------------------------------------------------------------------------
// Parsing. Faults are thrown as DescriptionError and turned into the caller's error text.

struct DescriptionError {
    std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw DescriptionError{text}; }

bool IsComment(std::string_view key) { return key.starts_with("//") || key.starts_with("_"); }

void CheckKeys(const json& obj, std::initializer_list<std::string_view> allowed) {
    for (const auto& item : obj.items()) {
        const std::string& key = item.key();
        if (IsComment(key)) continue;
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) Fail("unknown key '" + key + "'");
    }
}

float ToNumber(const json& value, const std::string& what) {
    if (!value.is_number()) Fail("'" + what + "' must be a number");
    double v = value.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) Fail("'" + what + "' is out of range");
    return static_cast<float>(v);
}

const json* Find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

float Number(const json& obj, const char* key, float fallback) {
    const json* v = Find(obj, key);
    return v ? ToNumber(*v, key) : fallback;
}

float RequiredNumber(const json& obj, const char* key) {
    const json* v = Find(obj, key);
    if (!v) Fail(std::string("needs '") + key + "'");
    return ToNumber(*v, key);
}

float RequiredPositive(const json& obj, const char* key) {
    float v = RequiredNumber(obj, key);
    if (!(v > 0.0f)) Fail(std::string("'") + key + "' must be above 0");
    return v;
}

float Fraction(const json& obj, const char* key, float fallback) {
    float v = Number(obj, key, fallback);
    if (v < 0.0f || v > 1.0f) Fail(std::string("'") + key + "' must be between 0 and 1");
    return v;
}

V2 ToPair(const json& value, const std::string& what) {
    if (!value.is_array() || value.size() != 2) Fail("'" + what + "' must be a pair of numbers [x, y]");
    return {ToNumber(value[0], what), ToNumber(value[1], what)};
}

V2 Pair(const json& obj, const char* key, V2 fallback) {
    const json* v = Find(obj, key);
    return v ? ToPair(*v, key) : fallback;
}

V2 RequiredPair(const json& obj, const char* key) {
    const json* v = Find(obj, key);
    if (!v) Fail(std::string("needs '") + key + "'");
    return ToPair(*v, key);
}

std::string Text(const json& obj, const char* key, const std::string& fallback) {
    const json* v = Find(obj, key);
    if (!v) return fallback;
    if (!v->is_string()) Fail(std::string("'") + key + "' must be a text");
    return v->get<std::string>();
}

bool Flag(const json& obj, const char* key, bool fallback) {
    const json* v = Find(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) Fail(std::string("'") + key + "' must be true or false");
    return v->get<bool>();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Premul ParseColor(const json& value, const std::string& what) {
    if (!value.is_string()) Fail("'" + what + "' must be a colour text such as \"#ffcc00\"");
    const std::string text = value.get<std::string>();
    auto bad = [&]() { Fail("'" + what + "' is not a colour: \"" + text + "\""); };
    if (text.empty() || text[0] != '#') bad();
    std::string_view hex(text);
    hex.remove_prefix(1);
    std::array<float, 4> ch{0, 0, 0, 1};
    for (char c : hex) {
        if (HexDigit(c) < 0) bad();
    }
    if (hex.size() == 3 || hex.size() == 4) {
        for (std::size_t i = 0; i < hex.size(); ++i) ch[i] = static_cast<float>(HexDigit(hex[i]) * 17) / 255.0f;
    } else if (hex.size() == 6 || hex.size() == 8) {
        for (std::size_t i = 0; i < hex.size() / 2; ++i) {
            ch[i] = static_cast<float>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1])) / 255.0f;
        }
    } else {
        bad();
    }
    return {ch[0] * ch[3], ch[1] * ch[3], ch[2] * ch[3], ch[3]};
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

Paint ParsePaint(const json& value, const std::string& what) {
    Paint paint;
    if (value.is_string()) {
        paint.solid = ParseColor(value, what);
        return paint;
    }
    if (!value.is_object()) Fail("'" + what + "' must be a colour text or a gradient object");
    std::string type = Text(value, "type", "");
    const std::string gradient = "'" + what + "' gradient: ";
    try {
        if (type == "linear") {
            CheckKeys(value, {"type", "from", "to", "direction", "stops"});
            paint.kind = Paint::Kind::Linear;
            if (Find(value, "from") || Find(value, "to")) {
                paint.from = RequiredPair(value, "from");
                paint.to = RequiredPair(value, "to");
            }
            paint.direction = Text(value, "direction", "down");
            if (paint.direction != "down" && paint.direction != "up" && paint.direction != "left" &&
                paint.direction != "right") {
                Fail("'direction' must be \"down\", \"up\", \"left\" or \"right\"");
            }
        } else if (type == "radial") {
            CheckKeys(value, {"type", "center", "radius", "stops"});
            paint.kind = Paint::Kind::Radial;
            if (Find(value, "center")) paint.center = RequiredPair(value, "center");
            if (Find(value, "radius")) paint.radius = RequiredPositive(value, "radius");
        } else {
            Fail("unknown gradient type \"" + type + "\" (use \"linear\" or \"radial\")");
        }
        const json* stops = Find(value, "stops");
        if (!stops || !stops->is_array() || stops->empty()) Fail("needs 'stops', a list of colours");
        if (stops->size() > kMaxStops) Fail("has more than 64 stops");
        for (std::size_t i = 0; i < stops->size(); ++i) {
            const json& s = (*stops)[i];
            Stop stop;
            if (s.is_string()) {
                stop.at = stops->size() == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(stops->size() - 1);
                stop.color = ParseColor(s, "stops");
            } else if (s.is_array() && s.size() == 2) {
                stop.at = ToNumber(s[0], "stops");
                stop.color = ParseColor(s[1], "stops");
                if (stop.at < 0 || stop.at > 1) Fail("stop positions must be between 0 and 1");
            } else {
                Fail("each stop is a colour or a pair [position, colour]");
            }
            if (!paint.stops.empty() && stop.at < paint.stops.back().at) Fail("stop positions must not decrease");
            paint.stops.push_back(stop);
        }
    } catch (const DescriptionError& e) {
        Fail(gradient + e.text);
    }
    return paint;
}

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

std::vector<V2> ParsePoints(const json& obj, std::size_t minimum) {
    const json* v = Find(obj, "points");
    if (!v || !v->is_array()) Fail("needs 'points', a list of [x, y] pairs");
    if (v->size() < minimum) Fail("needs at least " + std::to_string(minimum) + " points");
    if (v->size() > kMaxPoints) Fail("has more than " + std::to_string(kMaxPoints) + " points");
    std::vector<V2> points;
    points.reserve(v->size());
    for (const json& p : *v) points.push_back(ToPair(p, "points"));
    return points;
}

void SetBoundsFromPoints(Shape& s) {
    s.lo = s.hi = s.points.front();
    for (V2 p : s.points) {
        s.lo = {std::min(s.lo.x, p.x), std::min(s.lo.y, p.y)};
        s.hi = {std::max(s.hi.x, p.x), std::max(s.hi.y, p.y)};
    }
    s.center = {(s.lo.x + s.hi.x) * 0.5f, (s.lo.y + s.hi.y) * 0.5f};
}

std::optional<Outline> ParseOutline(const json& obj) {
    const json* v = Find(obj, "outline");
    if (!v) return std::nullopt;
    if (!v->is_object()) Fail("'outline' must be an object {\"color\": ..., \"width\": ...}");
    CheckKeys(*v, {"color", "width", "align"});
    const json* color = Find(*v, "color");
    if (!color) Fail("'outline' needs 'color'");
    Outline outline;
    outline.paint = ParsePaint(*color, "outline color");
    float width = RequiredPositive(*v, "width");
    outline.halfWidth = width * 0.5f;
    std::string align = Text(*v, "align", "center");
    if (align == "inside") outline.shift = -outline.halfWidth;
    else if (align == "outside") outline.shift = outline.halfWidth;
    else if (align != "center") Fail("outline 'align' must be \"center\", \"inside\" or \"outside\"");
    return outline;
}

Shape ParseShape(const json& obj, Rotation layerRotation, V2 layerOffset) {
    if (!obj.is_object()) Fail("must be an object");
    std::string type = Text(obj, "type", "");
    Shape s;
    if (type == "rect") {
        CheckKeys(obj, {"type", "name", "opacity", "offset", "rotation", "fill", "outline", "center", "size", "radius"});
        s.kind = Kind::Rect;
        s.center = Pair(obj, "center", {0, 0});
        V2 size = RequiredPair(obj, "size");
        if (!(size.x > 0 && size.y > 0)) Fail("'size' must be above 0 on both sides");
        s.half = size * 0.5f;
        if (const json* r = Find(obj, "radius")) {
            if (r->is_array()) {
                if (r->size() != 4) Fail("'radius' must be one number or four [tl, tr, br, bl]");
                for (int i = 0; i < 4; ++i) s.radii[i] = ToNumber((*r)[i], "radius");
            } else {
                s.radii.fill(ToNumber(*r, "radius"));
            }
            float limit = std::min(s.half.x, s.half.y);
            for (float& radius : s.radii) {
                if (radius < 0) Fail("'radius' must not be negative");
                radius = std::min(radius, limit);
            }
        }
        s.lo = s.center - s.half;
        s.hi = s.center + s.half;
    } else if (type == "circle" || type == "ellipse") {
        if (type == "circle") {
            CheckKeys(obj, {"type", "name", "opacity", "offset", "rotation", "fill", "outline", "center", "radius"});
            float r = RequiredPositive(obj, "radius");
            s.half = {r, r};
        } else {
            CheckKeys(obj, {"type", "name", "opacity", "offset", "rotation", "fill", "outline", "center", "radii"});
            s.half = RequiredPair(obj, "radii");
            if (!(s.half.x > 0 && s.half.y > 0)) Fail("'radii' must be above 0");
        }
        s.kind = Kind::Ellipse;
        s.center = Pair(obj, "center", {0, 0});
        s.lo = s.center - s.half;
        s.hi = s.center + s.half;
    } else if (type == "polygon") {
        CheckKeys(obj, {"type", "name", "opacity", "offset", "rotation", "fill", "outline", "points", "fillRule"});
        s.kind = Kind::Polygon;
        s.points = ParsePoints(obj, 3);
        std::string rule = Text(obj, "fillRule", "nonzero");
        if (rule == "evenodd") s.evenOdd = true;
        else if (rule != "nonzero") Fail("'fillRule' must be \"nonzero\" or \"evenodd\"");
        SetBoundsFromPoints(s);
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            V2 a = s.points[i], b = s.points[(i + 1) % s.points.size()];
            float len2 = Dot(b - a, b - a);
            s.edges.push_back({a, b - a, len2 > 0 ? 1.0f / len2 : 0.0f});
        }
    } else if (type == "line") {
        CheckKeys(obj, {"type", "name", "opacity", "offset", "rotation", "outline", "points", "width", "color", "cap", "closed"});
        s.kind = Kind::Line;
        s.points = ParsePoints(obj, 2);
        s.halfWidth = RequiredPositive(obj, "width") * 0.5f;
        s.closed = Flag(obj, "closed", false);
        std::string cap = Text(obj, "cap", "round");
        if (cap == "butt") s.cap = Cap::Butt;
        else if (cap == "square") s.cap = Cap::Square;
        else if (cap != "round") Fail("'cap' must be \"round\", \"butt\" or \"square\"");
        const json* color = Find(obj, "color");
        if (!color) Fail("needs 'color'");
        s.fill = ParsePaint(*color, "color");
        SetBoundsFromPoints(s);
    } else if (type.empty()) {
        Fail("needs 'type' (rect, circle, ellipse, polygon or line)");
    } else {
        Fail("unknown shape type \"" + type + "\" (use rect, circle, ellipse, polygon or line)");
    }

    if (s.kind != Kind::Line) {
        if (const json* fill = Find(obj, "fill")) s.fill = ParsePaint(*fill, "fill");
    }
    s.outline = ParseOutline(obj);
    if (!s.fill && !s.outline) Fail("draws nothing: give it a 'fill' or an 'outline'");
    s.opacity = Fraction(obj, "opacity", 1.0f);

    // Shape coordinates from sprite coordinates: undo the layer's offset and rotation about the
    // pivot, then the shape's offset and rotation about its centre.
    Rotation shapeRotation = Rotation::Inverse(Number(obj, "rotation", 0.0f));
    V2 offset = Pair(obj, "offset", {0, 0});
    Rotation& a = shapeRotation;
    Rotation& b = layerRotation;
    // M = A * B, with A and B rotations.
    s.m00 = a.c * b.c - a.s * b.s;
    s.m01 = -(a.c * b.s + a.s * b.c);
    s.m10 = a.s * b.c + a.c * b.s;
    s.m11 = a.c * b.c - a.s * b.s;
    V2 mlo{s.m00 * layerOffset.x + s.m01 * layerOffset.y, s.m10 * layerOffset.x + s.m11 * layerOffset.y};
    s.t = s.center - mlo - a.Apply(offset + s.center);

    if (s.fill) s.fill->Resolve(s.lo, s.hi);
    if (s.outline) s.outline->paint.Resolve(s.lo, s.hi);
    float reach = 0;
    if (s.kind == Kind::Line) reach = s.halfWidth * std::numbers::sqrt2_v<float>;
    if (s.outline) reach += s.outline->halfWidth + std::fabs(s.outline->shift);
    s.reach = reach;
    return s;
}

struct Layer {
    float opacity = 1;
    std::vector<Shape> shapes;
};

std::string ShapeLabel(const json& obj, std::size_t index) {
    std::string label = "shape " + std::to_string(index);
    if (obj.is_object()) {
        auto name = obj.find("name");
        if (name != obj.end() && name->is_string()) label += " '" + name->get<std::string>() + "'";
        auto type = obj.find("type");
        if (type != obj.end() && type->is_string()) label += " (" + type->get<std::string>() + ")";
    }
    return label;
}

Layer ParseLayer(const json& shapes, float opacity, Rotation rotation, V2 offset, const std::string& prefix) {
    Layer layer;
    layer.opacity = opacity;
    if (!shapes.is_array()) Fail(prefix + "'shapes' must be a list");
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        try {
            layer.shapes.push_back(ParseShape(shapes[i], rotation, offset));
        } catch (const DescriptionError& e) {
            Fail(prefix + ShapeLabel(shapes[i], i) + ": " + e.text);
        }
    }
    return layer;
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

void DrawShape(Canvas& canvas, const Shape& s) {
    const PixelBox box = BoxOf(canvas, s);
    if (box.empty()) return;
    const int x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;

    const float ppu = canvas.ppu;
    V2 q0 = s.ToShape(canvas.ToSprite(0, 0));
    V2 dx = s.ToShape(canvas.ToSprite(1, 0)) - q0;  // one pixel to the right, in shape units
    V2 dy = s.ToShape(canvas.ToSprite(0, 1)) - q0;  // one pixel down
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

std::optional<SpriteImage> RasterizeSprite(const nlohmann::json& description, std::string& error) {
    std::vector<Layer> layers;
    Canvas canvas;
    SpriteImage sprite;
    try {
        if (!description.is_object()) Fail("a sprite description must be a JSON object");
        CheckKeys(description, {"size", "pixelsPerUnit", "pivot", "layers", "shapes"});
        V2 size = RequiredPair(description, "size");
        if (!(size.x > 0 && size.y > 0)) Fail("'size' must be above 0 on both sides");
        float ppu = Number(description, "pixelsPerUnit", 100.0f);
        if (!(ppu > 0)) Fail("'pixelsPerUnit' must be above 0");
        V2 pivot = Pair(description, "pivot", {0.5f, 0.5f});

        double widthPx = std::ceil(static_cast<double>(size.x) * ppu - 1e-3);
        double heightPx = std::ceil(static_cast<double>(size.y) * ppu - 1e-3);
        if (widthPx > kMaxSpritePixels || heightPx > kMaxSpritePixels) {
            Fail("the image would be " + std::to_string(static_cast<long long>(widthPx)) + " x " +
                 std::to_string(static_cast<long long>(heightPx)) + " pixels; at most " +
                 std::to_string(kMaxSpritePixels) + " per side");
        }
        canvas.width = std::max(1, static_cast<int>(widthPx));
        canvas.height = std::max(1, static_cast<int>(heightPx));
        canvas.ppu = ppu;
        canvas.origin = {-pivot.x * size.x, (1.0f - pivot.y) * size.y};

        const json* layerList = Find(description, "layers");
        const json* shapeList = Find(description, "shapes");
        if (layerList && shapeList) Fail("give either 'layers' or 'shapes', not both");
        if (shapeList) {
            layers.push_back(ParseLayer(*shapeList, 1.0f, Rotation{}, V2{}, ""));
        } else if (layerList) {
            if (!layerList->is_array()) Fail("'layers' must be a list");
            for (std::size_t i = 0; i < layerList->size(); ++i) {
                const json& l = (*layerList)[i];
                std::string prefix = "layer " + std::to_string(i);
                if (l.is_object()) {
                    auto name = l.find("name");
                    if (name != l.end() && name->is_string()) prefix += " '" + name->get<std::string>() + "'";
                }
                try {
                    if (!l.is_object()) Fail("must be an object");
                    CheckKeys(l, {"name", "opacity", "offset", "rotation", "shapes"});
                    const json* shapes = Find(l, "shapes");
                    if (!shapes) Fail("needs 'shapes'");
                    float opacity = Fraction(l, "opacity", 1.0f);
                    Rotation rotation = Rotation::Inverse(Number(l, "rotation", 0.0f));
                    V2 offset = Pair(l, "offset", {0, 0});
                    layers.push_back(ParseLayer(*shapes, opacity, rotation, offset, prefix + ", "));
                } catch (const DescriptionError& e) {
                    if (e.text.starts_with(prefix)) throw;
                    Fail(prefix + ": " + e.text);
                }
            }
        } else {
            Fail("needs 'shapes' or 'layers'");
        }
        sprite.pixelsPerUnit = ppu;
        sprite.pivotX = pivot.x * size.x * ppu / static_cast<float>(canvas.width);
        sprite.pivotY = 1.0f - (1.0f - pivot.y) * size.y * ppu / static_cast<float>(canvas.height);
    } catch (const DescriptionError& e) {
        error = e.text;
        return std::nullopt;
    }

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

SpriteImage MakePlaceholderSprite() {
    constexpr int kSide = 32;
    SpriteImage sprite;
    sprite.pixelsPerUnit = kSide;
    sprite.image.width = sprite.image.height = kSide;
    sprite.image.rgba.resize(kSide * kSide * 4);
    for (int i = 0; i < kSide * kSide; ++i) {
        sprite.image.rgba[i * 4 + 0] = 255;
        sprite.image.rgba[i * 4 + 1] = 0;
        sprite.image.rgba[i * 4 + 2] = 255;
        sprite.image.rgba[i * 4 + 3] = 255;
    }
    return sprite;
}

}  // namespace zb
