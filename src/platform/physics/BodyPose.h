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
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;
    Affine2 m = t.LocalToWorld();
    BodyPose pose;
    pose.position = {m.tx, m.ty};
    pose.angle = t.rotationZ() * kDegToRad;
    float cs = std::cos(pose.angle), sn = std::sin(pose.angle);
    // m = R(angle) * diag(sx, sy), up to the shear of non-uniform parents.
    pose.scale = {cs * m.a + sn * m.b, -sn * m.c + cs * m.d};
    return pose;
}

}  // namespace zb
