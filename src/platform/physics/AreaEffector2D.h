#pragma once
// A force zone: every dynamic body touching one of the trigger colliders of this object is
// pushed each physics step with a force of `forceMagnitude` in the direction `forceAngle`. Code
// may read and change the fields at any time; a negative magnitude pushes the other way.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Reflect.h"

namespace zb {

class AreaEffector2D : public Component {
    ZB_COMPONENT(AreaEffector2D)
public:
    // ---- editor-set fields ----
    /// Direction of the force, degrees counter-clockwise from +x.
    float forceAngle = 0;
    /// Strength of the force, kg * units / s^2 (negative: the opposite direction).
    float forceMagnitude = 0;
    /// Each step the magnitude varies at random by up to this much either way.
    float forceVariation = 0;
    /// The angle is in world space; otherwise it turns with the object.
    bool useGlobalAngle = false;
    /// Linear damping applied inside the zone, 1/s.
    float drag = 0;
    /// Angular damping applied inside the zone, 1/s.
    float angularDrag = 0;

    void Reflect(Fields& f) override {
        f("forceAngle", forceAngle);
        f("forceMagnitude", forceMagnitude);
        f("forceVariation", forceVariation);
        f("useGlobalAngle", useGlobalAngle);
        f("drag", drag);
        f("angularDrag", angularDrag);
    }

    /// The force direction this step, a unit vector in world space.
    Vec2 Direction() const;
};

}  // namespace zb
