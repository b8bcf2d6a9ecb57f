#pragma once
// A body in the 2D physics world. Without one, an object's colliders are static and follow its
// transform. A dynamic body is moved by the world and writes its position and rotation back to
// the transform after each physics step; a kinematic body moves only by its velocity or by code.
// Moving any transform in code teleports its body before the next step.
//
// The fields are read by the world before every step, so code may change them at any time.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Reflect.h"

namespace zb {

enum class BodyType { Static, Kinematic, Dynamic };

class Rigidbody2D : public Component {
    ZB_COMPONENT(Rigidbody2D)
public:
    // ---- editor-set fields ----
    /// "Static", "Kinematic" or "Dynamic" in content.
    BodyType bodyType = BodyType::Dynamic;
    /// Multiplies the world's gravity for this body; 0 floats.
    float gravityScale = 1;
    /// Linear damping, 1/s (0: none).
    float linearDrag = 0;
    /// Angular damping, 1/s.
    float angularDrag = 0.05f;
    /// Mass, kg; above 0.
    float mass = 1;
    /// Keeps the body from turning.
    bool freezeRotation = false;

    void Reflect(Fields& f) override;
    std::string Validate() const override;

    /// Velocity in world units per second (zero while the object is out of the world).
    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    /// Pushes the body's centre with a force (kg * units / s^2) for the next step.
    void AddForce(Vec2 force);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::string badType_;  // a body type in content that names none of the three
};

/// The text of a body type as content writes it.
const char* BodyTypeName(BodyType type);

}  // namespace zb
