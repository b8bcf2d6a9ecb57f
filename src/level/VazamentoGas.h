#pragma once
// A leak zone: a gas line reaching it shows the leak effect and, with GasTela, ends the level
// with gas over the screen. Gas bodies do not count.
#include "platform/core/Engine.h"

class VazamentoGas : public zb::Component {
    ZB_COMPONENT(VazamentoGas)
public:
    /// Editor-set: a leak here ends the level with gas over the screen.
    bool GasTela = false;
    /// Editor-set: the leak effect, switched on when gas arrives.
    zb::Weak<zb::GameObject> Gas;

    void Reflect(zb::Fields& f) override;
    void OnTriggerEnter2D(zb::Collider2D& col) override;
};
