#pragma once
// Colliders: the shapes of a scene object in the 2D physics world. A collider lives on its
// object's body: the object's Rigidbody2D when it has one, otherwise a static body that follows
// the object's transform. Triggers report contacts (OnTriggerEnter2D / Stay / Exit) and push
// nothing; solid colliders collide.
//
// Shapes are given in the object's local units and follow its world scale. Switching the object
// off (or the collider's `enabled` flag) takes the collider out of the world; switching it on
// brings it back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Reflect.h"

namespace zb {

class PhysicsWorld;
class Rigidbody2D;

/// One convex piece of a collider, in body coordinates (the object's position and rotation,
/// scale applied). The physics bridge turns pieces into Box2D shapes.
struct ShapePiece {
    enum class Kind { Circle, Polygon, Edge };
    Kind kind = Kind::Polygon;
    /// Circle: the centre. Polygon: 3 to 8 corners. Edge: its two ends.
    std::vector<Vec2> points;
    /// Circle radius, world units.
    float radius = 0;
};

class Collider2D : public Component {
public:
    // ---- editor-set fields ----
    /// Shape offset from the object's position, local units.
    Vec2 offset{0, 0};
    /// A trigger reports contacts and pushes nothing.
    bool isTrigger = false;

    void Reflect(Fields& f) override;
    /// Names the first fault of the editor-set fields (zero size, too few points, ...); empty
    /// when the collider is sound.
    std::string Validate() const override;

    /// The collider's convex pieces at a scale (the object's world scale, signed where it is
    /// mirrored). Returns false with `error` when the fields describe no valid shape.
    virtual bool Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const = 0;

    /// True when `point` (world units) lies inside the collider at its object's current
    /// transform. Edges never contain a point.
    bool OverlapPoint(Vec2 point) const;
    /// The tag of this collider's object equals `tag`.
    bool CompareTag(std::string_view tag) const { return gameObject().tag == tag; }
    /// The body this collider moves with, when its object has one.
    Rigidbody2D* attachedRigidbody() const;
    /// Call after changing `offset` or the shape fields in code: the shape is rebuilt before the
    /// next physics step.
    void ShapeChanged();
    /// True while the collider is part of the physics world.
    bool inWorld() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;  // the world that knows this collider, from Awake to removal
};

/// A rectangle.
class BoxCollider2D : public Collider2D {
    ZB_COMPONENT(BoxCollider2D)
public:
    /// Width and height, local units; both above 0.
    Vec2 size{1, 1};

    void Reflect(Fields& f) override;
    bool Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const override;
};

/// A circle; under a non-uniform scale it takes the larger of the two scales.
class CircleCollider2D : public Collider2D {
    ZB_COMPONENT(CircleCollider2D)
public:
    /// Radius, local units; above 0.
    float radius = 0.5f;

    void Reflect(Fields& f) override;
    bool Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const override;
};

/// A simple polygon of 3 to 8 corners in order (either winding); a concave one is cut into
/// triangles.
class PolygonCollider2D : public Collider2D {
    ZB_COMPONENT(PolygonCollider2D)
public:
    /// Corners, local units.
    std::vector<Vec2> points;

    void Reflect(Fields& f) override;
    bool Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const override;
};

/// An open line of segments (a chain), colliding on both sides; with `loop` the last point joins
/// the first. Pipes are drawn with these.
class EdgeCollider2D : public Collider2D {
    ZB_COMPONENT(EdgeCollider2D)
public:
    /// The points of the line, local units; at least 2, no two neighbours at the same place.
    std::vector<Vec2> points;
    /// Closes the line into a loop.
    bool loop = false;

    void Reflect(Fields& f) override;
    bool Pieces(Vec2 scale, std::vector<ShapePiece>& out, std::string& error) const override;
};

}  // namespace zb
