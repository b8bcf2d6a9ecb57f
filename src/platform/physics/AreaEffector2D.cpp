/*
 * Turns the zone's angle into a unit vector: forceAngle 30 on an object rotated by 60 gives 90,
 * along +y.
 */
#include "platform/physics/AreaEffector2D.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace zb {

Vec2 AreaEffector2D::Direction() const {
    constexpr float kDegToRad = kPi / 180.0f;
    float degrees = useGlobalAngle ? forceAngle : forceAngle + transform().rotationZ();
    return {std::cos(degrees * kDegToRad), std::sin(degrees * kDegToRad)};
}

}  // namespace zb
