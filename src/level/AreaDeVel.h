#pragma once
// A velocity zone under a lock's bar: while a bar ("Puxador") sits in it, the zone's force runs
// the other way at half strength; it is restored when the bar leaves.
#include "platform/core/Engine.h"
#include "platform/physics/AreaEffector2D.h"

class AreaDeVel : public zb::Component {
    ZB_COMPONENT(AreaDeVel)
public:
    /// Editor-set: the force zone whose magnitude is turned.
    zb::Weak<zb::AreaEffector2D> AreaEffector;

    void Reflect(zb::Fields& f) override { f("AreaEffector", AreaEffector); }
    void OnTriggerEnter2D(zb::Collider2D& col) override;
    void OnTriggerExit2D(zb::Collider2D& col) override;

    /// The magnitude after a bar enters (1 -> -0.5, -1 -> 0.5; any other stays).
    static float MagnitudeAoEntrar(float m);
    /// The magnitude after a bar leaves (0.5 -> -1, -0.5 -> 1; any other stays).
    static float MagnitudeAoSair(float m);
};
