/*
 * Turns a JSON sprite description into a checked Description of pixel size, pivot and layers of
 * shapes, or into one error text. ParseDescription reads the image's measures, then ParseLayer
 * walks a list of shapes and ParseShape hands each one to the parser of its type. The small
 * readers at the top check type and range as they fetch a value, so the code after them works on
 * finite, bounded numbers. A layer's rotation and offset are passed down and folded into the
 * matrix of each of its shapes. Errors travel the other way, gaining the names of shape and layer
 * on the way up.
 */
#include <algorithm>
#include <initializer_list>
#include <numbers>
#include <string_view>

#include "platform/core/Reflect.h"
#include "platform/render/vector/VectorShapes.h"

namespace zb::vector {
namespace {

using nlohmann::json;

// Any coordinate or length beyond this is a slip in the description, not a sprite.
constexpr float kMaxCoordinate = 1.0e5f;
constexpr std::size_t kMaxPoints = 4096;
constexpr std::size_t kMaxStops = 64;

// The rows of a 2 x 2 rotation by `-degrees` (turns sprite coordinates into a rotated frame).
struct Rotation {
    float c = 1, s = 0;
    static Rotation Inverse(float degrees) {
        // Only the sine changes sign, since cos(-a) is cos(a). Inverse(90) gives c = 0 and s = -1,
        // and Apply then takes (0, 1) to (1, 0), a quarter turn clockwise.
        float rad = degrees * kPi / 180.0f;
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

// Reports misspelt keys, which would otherwise be passed over in silence. `obj` must already be
// known to be an object. A new key has to be added to the list of each caller that accepts it.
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

// The result points into `obj`. A key holding null still counts as present, so the readers below
// refuse it instead of taking their fallback.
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

Premul ParseColor(const json& value, const std::string& what) {
    if (!value.is_string()) Fail("'" + what + "' must be a colour text such as \"#ffcc00\"");
    const std::string text = value.get<std::string>();
    // Fail throws, so nothing after a call to bad() runs; that is what keeps substr(1) away from
    // an empty text.
    auto bad = [&]() { Fail("'" + what + "' is not a colour: \"" + text + "\""); };
    if (text.empty() || text[0] != '#') bad();
    Color c;
    if (!ReadHexColor(std::string_view(text).substr(1), c)) bad();
    // Colour channels are stored multiplied by alpha: red at half alpha becomes (0.5, 0, 0, 0.5).
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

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
            // Giving one end without the other is an error. With neither, the ends keep the
            // defaults of Paint, and ParseShape later calls Resolve with the shape's bounds.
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
                // Plain colours are spread evenly by their index: three stops land on 0, 0.5 and
                // 1. A lone stop goes to 0, which avoids dividing by 0.
                stop.at = stops->size() == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(stops->size() - 1);
                stop.color = ParseColor(s, "stops");
            } else if (s.is_array() && s.size() == 2) {
                stop.at = ToNumber(s[0], "stops");
                stop.color = ParseColor(s[1], "stops");
                if (stop.at < 0 || stop.at > 1) Fail("stop positions must be between 0 and 1");
            } else {
                Fail("each stop is a colour or a pair [position, colour]");
            }
            // Equal positions pass. The two forms of stop are compared with each other too: after
            // [0.7, colour], a plain colour in the middle of three lands on 0.5 and is refused.
            if (!paint.stops.empty() && stop.at < paint.stops.back().at) Fail("stop positions must not decrease");
            paint.stops.push_back(stop);
        }
    } catch (const DescriptionError& e) {
        // Thrown again with the paint's name in front, as in "'fill' gradient: needs 'stops', a
        // list of colours"; ParseLayer then adds the shape.
        Fail(gradient + e.text);
    }
    return paint;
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
    // Needs at least one point, which the minimum passed to ParsePoints ensures. Starting from a
    // real point rather than from 0 keeps the origin out of bounds that do not contain it.
    s.lo = s.hi = s.points.front();
    for (V2 p : s.points) {
        s.lo = {std::min(s.lo.x, p.x), std::min(s.lo.y, p.y)};
        s.hi = {std::max(s.hi.x, p.x), std::max(s.hi.y, p.y)};
    }
    // The middle of the bounds, not the average of the points, is what a polygon or line rotates
    // about in ParseShape.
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
    // The shift moves the outline's band by half its width, so that one edge lies on the shape's
    // border: width 4 outside gives half width 2 and shift 2, a band from 0 to 4.
    if (align == "inside") outline.shift = -outline.halfWidth;
    else if (align == "outside") outline.shift = outline.halfWidth;
    else if (align != "center") Fail("outline 'align' must be \"center\", \"inside\" or \"outside\"");
    return outline;
}

void ParseRect(const json& obj, Shape& s) {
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
        // Corners cannot be rounder than half the shorter side: a 4 by 2 rect has limit 1, so a
        // radius of 5 becomes 1. Too large a radius is trimmed, but a negative one is an error.
        float limit = std::min(s.half.x, s.half.y);
        for (float& radius : s.radii) {
            if (radius < 0) Fail("'radius' must not be negative");
            radius = std::min(radius, limit);
        }
    }
    s.lo = s.center - s.half;
    s.hi = s.center + s.half;
}

/// A circle (`type` "circle") or an ellipse.
void ParseEllipse(const json& obj, const std::string& type, Shape& s) {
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
}

void ParsePolygon(const json& obj, Shape& s) {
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
        // The inverse squared length is stored with the edge: an edge of (3, 4) gives 1 / 25 =
        // 0.04. Two equal points in a row have length 0 and store 0, where the division would give
        // infinity.
        s.edges.push_back({a, b - a, len2 > 0 ? 1.0f / len2 : 0.0f});
    }
}

void ParseLine(const json& obj, Shape& s) {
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
    // The line's colour is stored as its fill, so the paint steps in ParseShape serve lines too.
    // 'fill' itself is not an allowed key here.
    s.fill = ParsePaint(*color, "color");
    SetBoundsFromPoints(s);
}

// The parser of each type checks the keys, including the shared ones read here, and must set
// `center`, `lo` and `hi`, which the steps after it use.
Shape ParseShape(const json& obj, Rotation layerRotation, V2 layerOffset) {
    if (!obj.is_object()) Fail("must be an object");
    std::string type = Text(obj, "type", "");
    Shape s;
    if (type == "rect") ParseRect(obj, s);
    else if (type == "circle" || type == "ellipse") ParseEllipse(obj, type, s);
    else if (type == "polygon") ParsePolygon(obj, s);
    else if (type == "line") ParseLine(obj, s);
    else if (type.empty()) Fail("needs 'type' (rect, circle, ellipse, polygon or line)");
    else Fail("unknown shape type \"" + type + "\" (use rect, circle, ellipse, polygon or line)");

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
    // The layer's offset is taken off before both rotations, so it goes through the whole matrix
    // M, while the shape's offset below goes through A alone.
    V2 mlo{s.m00 * layerOffset.x + s.m01 * layerOffset.y, s.m10 * layerOffset.x + s.m11 * layerOffset.y};
    // With no rotation this is minus the two offsets: layer offset (1, 0) and shape offset (2, 0)
    // give t = (-3, 0), so sprite point (3, 0) reads shape point (0, 0). The centre is added back
    // because shape coordinates are not measured from it.
    s.t = s.center - mlo - a.Apply(offset + s.center);

    if (s.fill) s.fill->Resolve(s.lo, s.hi);
    if (s.outline) s.outline->paint.Resolve(s.lo, s.hi);
    float reach = 0;
    // A square cap's corner lies half a width along and half a width across from the end point, so
    // sqrt(2) half widths away. Round and butt ends stay within that.
    if (s.kind == Kind::Line) reach = s.halfWidth * std::numbers::sqrt2_v<float>;
    if (s.outline) reach += s.outline->halfWidth + std::fabs(s.outline->shift);
    s.reach = reach;
    return s;
}

// Runs while another error is being handled, on a shape that may be malformed, so it tests each
// field itself instead of calling Text, which could throw and hide the first fault.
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

// Shapes are counted from 0 in errors. `prefix` names the layer, or is empty for a bare list of
// shapes. An empty list is accepted and gives a layer without shapes.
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

}  // namespace

// `error` is written only on failure, and the half-filled result is then dropped. Only
// DescriptionError is caught; other exceptions go on to the caller.
std::optional<Description> ParseDescription(const nlohmann::json& description, std::string& error) {
    Description out;
    try {
        if (!description.is_object()) Fail("a sprite description must be a JSON object");
        CheckKeys(description, {"size", "pixelsPerUnit", "pivot", "layers", "shapes"});
        V2 size = RequiredPair(description, "size");
        if (!(size.x > 0 && size.y > 0)) Fail("'size' must be above 0 on both sides");
        float ppu = Number(description, "pixelsPerUnit", 100.0f);
        if (!(ppu > 0)) Fail("'pixelsPerUnit' must be above 0");
        V2 pivot = Pair(description, "pivot", {0.5f, 0.5f});

        // Part pixels round up, but the 1e-3 forgives rounding noise: 64.5 gives 65, while 64.0004
        // gives 64.
        double widthPx = std::ceil(static_cast<double>(size.x) * ppu - 1e-3);
        double heightPx = std::ceil(static_cast<double>(size.y) * ppu - 1e-3);
        // Compared as doubles, before the casts to int: size and ppu may each be 1e5, and their
        // product of 1e10 does not fit a 32-bit int.
        if (widthPx > kMaxSpritePixels || heightPx > kMaxSpritePixels) {
            Fail("the image would be " + std::to_string(static_cast<long long>(widthPx)) + " x " +
                 std::to_string(static_cast<long long>(heightPx)) + " pixels; at most " +
                 std::to_string(kMaxSpritePixels) + " per side");
        }
        out.width = std::max(1, static_cast<int>(widthPx));
        out.height = std::max(1, static_cast<int>(heightPx));
        out.ppu = ppu;
        // The image's top left corner in units from the pivot, with y going up: size (2, 1) and
        // pivot (0.5, 0.25) give (-1, 0.75).
        out.origin = {-pivot.x * size.x, (1.0f - pivot.y) * size.y};

        const json* layerList = Find(description, "layers");
        const json* shapeList = Find(description, "shapes");
        if (layerList && shapeList) Fail("give either 'layers' or 'shapes', not both");
        if (shapeList) {
            out.layers.push_back(ParseLayer(*shapeList, 1.0f, Rotation{}, V2{}, ""));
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
                    out.layers.push_back(ParseLayer(*shapes, opacity, rotation, offset, prefix + ", "));
                } catch (const DescriptionError& e) {
                    // ParseLayer already puts the prefix on its errors, so those pass unchanged;
                    // adding it again here would name the layer twice.
                    if (e.text.starts_with(prefix)) throw;
                    Fail(prefix + ": " + e.text);
                }
            }
        } else {
            Fail("needs 'shapes' or 'layers'");
        }
        // The pivot as a fraction of the rounded image, not of the size asked for. The spare part
        // pixel lies at the right and bottom: 64.5 pixels each way in a 65 pixel image turn pivot
        // (0.5, 0.5) into about (0.496, 0.504).
        out.pivotX = pivot.x * size.x * ppu / static_cast<float>(out.width);
        out.pivotY = 1.0f - (1.0f - pivot.y) * size.y * ppu / static_cast<float>(out.height);
    } catch (const DescriptionError& e) {
        error = e.text;
        return std::nullopt;
    }
    return out;
}

}  // namespace zb::vector
