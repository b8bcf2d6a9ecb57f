#pragma once
// Marks a gas body in the level tools: a small black sphere under --gizmos. No play behaviour.
#include "platform/core/Engine.h"

class MetaBalls : public zb::Component {
    ZB_COMPONENT(MetaBalls)
public:
    /// Draw the gizmo.
    bool mostra = true;
    /// Radius of the gizmo sphere, world units.
    float raio = 0.02f;

    void Reflect(zb::Fields& f) override {
        f("mostra", mostra);
        f("raio", raio);
    }
    void OnDrawGizmos(zb::Gizmos& g) override;
};
