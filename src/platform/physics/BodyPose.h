#pragma once
// Where a transform puts its body: position, rotation and the scale that the shapes take.
#include <cmath>

#include "platform/core/Math.h"
#include "platform/core/Transform.h"

namespace zb {

struct BodyPose {
    Vec2 position;
    /// Radians counter-clockwise.
    float angle = 0;
    /// World scale along the body's own axes; negative where the object is mirrored.
    Vec2 scale{1, 1};
};

/// The pose of a transform in the world.
inline BodyPose PoseOf(const Transform& t) {
    constexpr float kDegToRad = kPi / 180.0f;
    BodyPose pose;
    if (!t.parent() && t.localEulerAngles.x == 0 && t.localEulerAngles.y == 0) {
        // A root that is not turned out of the plane: its local values are its world values.
        pose.position = t.localPosition.xy();
        pose.angle = t.rotationZ() * kDegToRad;
        pose.scale = {t.localScale.x, t.localScale.y};
        return pose;
    }
    Affine2 m = t.LocalToWorld();
    pose.position = {m.tx, m.ty};
    pose.angle = t.rotationZ() * kDegToRad;
    float cs = std::cos(pose.angle), sn = std::sin(pose.angle);
    // m = R(angle) * diag(sx, sy), up to the shear of non-uniform parents.
    pose.scale = {cs * m.a + sn * m.b, -sn * m.c + cs * m.d};
    return pose;
}

}  // namespace zb
