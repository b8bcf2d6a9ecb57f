/*
 * Turns the editor-set shape fields into convex pieces in body coordinates and passes a collider's
 * life events on to the physics world. Every Pieces override checks its own fields, adds the
 * offset, applies the scale and then either pushes pieces directly or hands its corners to
 * PolygonPieces, which fixes the winding and cuts concave outlines. Validate, OverlapPoint and the
 * world's fixture building share that one path, so they agree on what a valid shape is. Awake must
 * come first: it registers the collider with the current world, and the later hooks do nothing
 * while world_ is null.
 */
#include "platform/physics/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/BodyPose.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

namespace zb {
namespace {
constexpr int kMaxPolygonPoints = 8;  // Box2D's limit for one convex piece
/// Neighbouring points closer than this are one point to the physics world (units).
constexpr float kMinPointDistance = 0.005f;
/// A polygon with less area than this is a line (square units).
constexpr float kMinArea = 1e-6f;

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a. With o (0, 0), a (1, 0) and b (0, 1) it is 1 * 1 - 0 * 0 = 1.
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The offset is scaled together with the point, so it is mirrored and stretched too: p (1, 0) with
// offset (1, 0) at scale (-2, 1) gives (-4, 0).
Vec2 Scaled(Vec2 p, Vec2 offset, Vec2 scale) { return {(p.x + offset.x) * scale.x, (p.y + offset.y) * scale.y}; }

std::string Num(float v) {
    // std::to_string writes six decimals; the zeros at the end go first, then a bare point, so
    // 1.500000 becomes 1.5 and 2.000000 becomes 2.
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Needs a, b, c counter-clockwise. A point on the border counts as inside, so a corner that merely
// touches an ear keeps it from being cut.
bool InsideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

/// Cuts a counter-clockwise simple polygon into triangles by clipping ears. Returns false when
/// the polygon crosses itself.
bool Triangulate(const std::vector<Vec2>& poly, std::vector<ShapePiece>& out) {
    // The corners still to be cut, as indices into poly; clipping an ear removes one index and
    // leaves poly as it is.
    std::vector<int> idx(poly.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    int guard = 0;
    while (idx.size() > 3) {
        // Each pass removes one corner or gives up, so 8 corners take at most 5 passes; the guard
        // bounds the loop for longer input.
        if (++guard > 64) return false;
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            Vec2 a = poly[idx[(i + idx.size() - 1) % idx.size()]], b = poly[idx[i]], c = poly[idx[(i + 1) % idx.size()]];
            // A corner that turns right or runs nearly straight is no ear.
            if (Cross(a, b, c) <= kMinArea) continue;
            bool empty = true;
            for (int k : idx) {
                Vec2 p = poly[k];
                if (p == a || p == b || p == c) continue;
                if (InsideTriangle(p, a, b, c)) empty = false;
            }
            if (!empty) continue;
            out.push_back({ShapePiece::Kind::Polygon, {a, b, c}, 0});
            idx.erase(idx.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        // A simple polygon has an ear at every stage, so finding none means that edges cross.
        // Triangles cut so far stay in `out`; a caller must not use them after false.
        if (!clipped) return false;
    }
    Vec2 a = poly[idx[0]], b = poly[idx[1]], c = poly[idx[2]];
    if (Cross(a, b, c) <= kMinArea) return false;
    out.push_back({ShapePiece::Kind::Polygon, {a, b, c}, 0});
    return true;
}

// Takes corners that are already scaled, so a valid outline can still fail on a very small object:
// a unit box at scale 0.001 has sides of 0.001, below kMinPointDistance.
bool PolygonPieces(std::vector<Vec2> poly, std::vector<ShapePiece>& out, std::string& error) {
    for (size_t i = 0; i < poly.size(); ++i)
        if ((poly[i] - poly[(i + 1) % poly.size()]).Length() < kMinPointDistance)
            return error = "points " + std::to_string(i) + " and " + std::to_string((i + 1) % poly.size()) +
                           " are at the same place",
                   false;
    float area2 = 0;
    // The shoelace sum, twice the signed area: a counter-clockwise unit square gives 2, a
    // clockwise one -2.
    for (size_t i = 0; i < poly.size(); ++i) area2 += Cross({0, 0}, poly[i], poly[(i + 1) % poly.size()]);
    if (std::fabs(area2) * 0.5f < kMinArea) return error = "the polygon has no area (its points lie on a line)", false;
    // The convexity test and the ear clipping both expect counter-clockwise corners. A scale
    // mirrored on one axis flips the winding, so this is needed even for corners that were listed
    // counter-clockwise.
    if (area2 < 0) std::reverse(poly.begin(), poly.end());
    bool convex = true;
    // Only a clear right turn makes the outline concave; corners on a straight side pass within
    // the tolerance.
    for (size_t i = 0; i < poly.size(); ++i)
        if (Cross(poly[i], poly[(i + 1) % poly.size()], poly[(i + 2) % poly.size()]) < -kMinArea) convex = false;
    if (convex) {
        out.push_back({ShapePiece::Kind::Polygon, poly, 0});
        return true;
    }
    if (!Triangulate(poly, out)) return error = "the polygon's edges cross each other", false;
    return true;
}
}  // namespace

// ---- Collider2D -----------------------------------------------------------------------------

void Collider2D::Reflect(Fields& f) {
    f("offset", offset);
    f("isTrigger", isTrigger);
}

std::string Collider2D::Validate() const {
    if (!Finite(offset)) return "offset must be a finite point";
    std::vector<ShapePiece> pieces;
    std::string error;
    // Checked at scale 1, so faults that only the object's world scale brings out are found later,
    // when the world builds the fixtures.
    if (!Pieces({1, 1}, pieces, error)) return error;
    return {};
}

bool Collider2D::OverlapPoint(Vec2 point) const {
    if (!gameObject().activeInHierarchy() || !enabled) return false;
    BodyPose pose = PoseOf(transform());
    std::vector<ShapePiece> pieces;
    std::string error;
    if (!Pieces(pose.scale, pieces, error)) return false;
    // Into body coordinates.
    Vec2 d = point - pose.position;
    // Turning by the negative angle undoes the body's rotation: at 90 degrees a point one unit
    // above the body, d = (0, 1), becomes local (1, 0).
    float cs = std::cos(pose.angle), sn = std::sin(pose.angle);
    Vec2 local{cs * d.x + sn * d.y, -sn * d.x + cs * d.y};
    for (const ShapePiece& piece : pieces) {
        switch (piece.kind) {
            case ShapePiece::Kind::Circle:
                if ((local - piece.points[0]).Length() <= piece.radius) return true;
                break;
            case ShapePiece::Kind::Polygon: {
                // Pieces are convex; either winding.
                bool pos = true, neg = true;
                const auto& p = piece.points;
                // Inside means on the same side of every edge; a point exactly on an edge gives 0,
                // which suits both signs.
                for (size_t i = 0; i < p.size(); ++i) {
                    float c = Cross(p[i], p[(i + 1) % p.size()], local);
                    pos = pos && c >= 0;
                    neg = neg && c <= 0;
                }
                if (pos || neg) return true;
                break;
            }
            case ShapePiece::Kind::Edge: break;
        }
    }
    return false;
}

Rigidbody2D* Collider2D::attachedRigidbody() const { return gameObject().GetComponent<Rigidbody2D>(); }

// Before Awake there is nothing to mark: the fixtures are built from the current fields when the
// collider enters the world.
void Collider2D::ShapeChanged() {
    if (world_) world_->ShapeChanged(*this);
}

bool Collider2D::inWorld() const { return world_ && world_->InWorld(*this); }

void Collider2D::Awake() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->ColliderAwake(*this);
}
// OnEnable and OnDisable make the same call because the world reads the flags itself and decides
// whether the collider joins, leaves or stays.
void Collider2D::OnEnable() {
    if (world_) world_->ColliderChanged(*this);
}
void Collider2D::OnDisable() {
    if (world_) world_->ColliderChanged(*this);
}
void Collider2D::OnDestroy() {
    if (world_) world_->ColliderRemoved(*this);
}

// ---- shapes ---------------------------------------------------------------------------------

void BoxCollider2D::Reflect(Fields& f) {
    f("size", size);
    Collider2D::Reflect(f);
}

bool BoxCollider2D::Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(size.x > 0) || !(size.y > 0) || !Finite(size))
        return error = "size must be above 0 (is " + Num(size.x) + " x " + Num(size.y) + ")", false;
    Vec2 h = size * 0.5f;
    std::vector<Vec2> corners = {Scaled({-h.x, -h.y}, offset, scale), Scaled({h.x, -h.y}, offset, scale),
                                 Scaled({h.x, h.y}, offset, scale), Scaled({-h.x, h.y}, offset, scale)};
    return PolygonPieces(std::move(corners), out, error);
}

void CircleCollider2D::Reflect(Fields& f) {
    f("radius", radius);
    Collider2D::Reflect(f);
}

bool CircleCollider2D::Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const {
    if (!(radius > 0) || !std::isfinite(radius)) return error = "radius must be above 0 (is " + Num(radius) + ")", false;
    // The signs are dropped since a mirrored circle is the same circle: radius 0.5 at scale (2,
    // -3) gives 1.5. The centre below is still scaled axis by axis.
    float r = radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    if (!(r > 0)) return error = "the object's scale leaves the circle no size", false;
    out.push_back({ShapePiece::Kind::Circle, {Scaled({0, 0}, offset, scale)}, r});
    return true;
}

void PolygonCollider2D::Reflect(Fields& f) {
    f("points", points);
    Collider2D::Reflect(f);
}

bool PolygonCollider2D::Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const {
    // The upper limit lets a convex outline go to Box2D as one piece; checking it first also
    // bounds the work of the triangulation.
    if (points.size() < 3 || points.size() > kMaxPolygonPoints)
        return error = "a polygon needs 3 to 8 points (has " + std::to_string(points.size()) + ")", false;
    std::vector<Vec2> poly;
    for (Vec2 p : points) {
        if (!Finite(p)) return error = "points must be finite", false;
        poly.push_back(Scaled(p, offset, scale));
    }
    return PolygonPieces(std::move(poly), out, error);
}

void EdgeCollider2D::Reflect(Fields& f) {
    f("points", points);
    f("loop", loop);
    Collider2D::Reflect(f);
}

bool EdgeCollider2D::Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const {
    if (points.size() < 2) return error = "an edge needs at least 2 points (has " + std::to_string(points.size()) + ")", false;
    if (loop && points.size() < 3) return error = "a loop needs at least 3 points", false;
    // Four points make three segments when open and four as a loop, where the last segment wraps
    // round to point 0.
    size_t segments = loop ? points.size() : points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        size_t j = (i + 1) % points.size();
        if (!Finite(points[i]) || !Finite(points[j])) return error = "points must be finite", false;
        Vec2 a = Scaled(points[i], offset, scale), b = Scaled(points[j], offset, scale);
        // Measured after scaling. Segments pushed before a fault remain in `out`, so the result
        // counts only when true is returned.
        if ((a - b).Length() < kMinPointDistance)
            return error = "points " + std::to_string(i) + " and " + std::to_string(j) + " are at the same place", false;
        out.push_back({ShapePiece::Kind::Edge, {a, b}, 0});
    }
    return true;
}

}  // namespace zb
