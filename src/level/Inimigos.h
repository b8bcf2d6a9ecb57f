#pragma once
// An enemy: gas of either kind touching it counts it as reached, once. When every enemy of the
// level is reached the level controller decides for a win.
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

class Inimigos : public zb::Component {
    ZB_COMPONENT(Inimigos)
public:
    /// This enemy has already been counted as reached.
    bool acabou = false;

    /// Lowers QtdInimigos of the level controller at the first touch of a gas body or gas line.
    void OnTriggerEnter2D(zb::Collider2D& col) override;
};
