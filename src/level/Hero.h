#pragma once
// The hero of a level: gas of either kind touching it counts it as reached, once.
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

class Hero : public zb::Component {
    ZB_COMPONENT(Hero)
public:
    /// This hero has already been counted as reached.
    bool acabou = false;

    /// Lowers QtdHerois of the level controller at the first touch of a gas body or gas line.
    void OnTriggerEnter2D(zb::Collider2D& col) override;
};
