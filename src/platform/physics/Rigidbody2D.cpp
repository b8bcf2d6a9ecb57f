/*
 * Ties a body component to the running physics world without keeping a Box2D pointer: velocity
 * calls look up the world and the object's body afresh each time. Settings stay in plain fields
 * that Reflect exchanges with content and Validate checks. The four lifecycle hooks send the world
 * one and the same notice, which carries the object but not what happened to it.
 */
#include "platform/physics/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace zb {

const char* BodyTypeName(BodyType type) {
    switch (type) {
        case BodyType::Static: return "Static";
        case BodyType::Kinematic: return "Kinematic";
        case BodyType::Dynamic: return "Dynamic";
    }
    return "Dynamic";
}

void Rigidbody2D::Reflect(Fields& f) {
    // Content names the type in words.
    std::string type = BodyTypeName(bodyType);
    f("bodyType", type);
    // An unknown name leaves bodyType as it was and is kept for Validate to report: "dynamic"
    // fails the case-sensitive match, so badType_ becomes "dynamic". Clearing first lets a
    // corrected read pass.
    if (f.mode() == Fields::Mode::Read) {
        badType_.clear();
        if (type == "Static") bodyType = BodyType::Static;
        else if (type == "Kinematic") bodyType = BodyType::Kinematic;
        else if (type == "Dynamic") bodyType = BodyType::Dynamic;
        else badType_ = type;
    }
    f("gravityScale", gravityScale);
    f("linearDrag", linearDrag);
    f("angularDrag", angularDrag);
    f("mass", mass);
    f("freezeRotation", freezeRotation);
}

std::string Rigidbody2D::Validate() const {
    if (!badType_.empty()) return "bodyType must be \"Static\", \"Kinematic\" or \"Dynamic\" (is \"" + badType_ + "\")";
    // The negated comparison also rejects NaN, for which mass > 0 is false; the drag checks below
    // rely on the same trick.
    if (!(mass > 0) || !std::isfinite(mass)) return "mass must be above 0";
    if (!std::isfinite(gravityScale) || !(linearDrag >= 0) || !(angularDrag >= 0))
        return "gravityScale must be finite and the drags 0 or more";
    return {};
}

Vec2 Rigidbody2D::velocity() const {
    PhysicsWorld* w = PhysicsWorld::Current();
    b2Body* b = w ? w->BodyOf(gameObject()) : nullptr;
    if (!b) return {};
    b2Vec2 v = b->GetLinearVelocity();
    return {v.x, v.y};
}

// Without a world or body the value is dropped, not stored for later.
void Rigidbody2D::SetVelocity(Vec2 v) {
    PhysicsWorld* w = PhysicsWorld::Current();
    if (b2Body* b = w ? w->BodyOf(gameObject()) : nullptr) b->SetLinearVelocity({v.x, v.y});
}

void Rigidbody2D::AddForce(Vec2 force) {
    PhysicsWorld* w = PhysicsWorld::Current();
    if (w) w->AddForce(gameObject(), force);
}

void Rigidbody2D::Awake() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->BodyChanged(gameObject());
}
void Rigidbody2D::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->BodyChanged(gameObject());
}
void Rigidbody2D::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->BodyChanged(gameObject());
}
void Rigidbody2D::OnDestroy() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->BodyChanged(gameObject());
}

}  // namespace zb
