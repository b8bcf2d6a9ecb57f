#pragma once
// The transform of a scene object: local position, rotation and scale relative to its parent,
// and the ordered list of its children.
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Weak.h"

namespace zb {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }
    /// The life of its object: a transform lives as long as the object it belongs to.
    const Lifetime& lifetime() const;

    /// Position relative to the parent, in world units (z orders nothing; it is kept as given).
    Vec3 localPosition;
    /// Euler angles in degrees. Drawing and physics use z (about the view axis); a rotation of
    /// 180 degrees about x or y mirrors the object.
    Vec3 localEulerAngles;
    Vec3 localScale{1, 1, 1};

    /// World position; setting it keeps the parent and changes the local position.
    Vec3 position() const;
    void SetPosition(Vec3 world);
    /// Rotation about the view axis in world space, degrees.
    float rotationZ() const;
    /// Scale in world space (the product of the scales up the hierarchy; approximate under rotation).
    Vec3 lossyScale() const;
    /// Local-to-world transform of the plane.
    Affine2 LocalToWorld() const;

    Transform* parent() const { return parent_; }
    /// Moves under `newParent` (nullptr: a root of its scene). With `worldPositionStays`, the
    /// world position is kept; otherwise the local values are.
    void SetParent(Transform* newParent, bool worldPositionStays = true);

    int childCount() const { return static_cast<int>(children_.size()); }
    /// The child at `index`, or nullptr when out of range.
    Transform* GetChild(int index) const;
    /// The descendant at a path of child names ("Tampa/PosLinha"), or nullptr.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    const std::vector<Transform*>& children() const { return children_; }
    /// True when `other` is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;

private:
    friend class GameObject;
    friend class Engine;
    friend class SceneBuilder;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace zb
