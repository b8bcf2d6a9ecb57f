#pragma once
// A junction trigger: a gas line reaching it switches on the gas lines of the branches.
#include <vector>

#include "platform/core/Engine.h"

class AtivarLinha : public zb::Component {
    ZB_COMPONENT(AtivarLinha)
public:
    /// Editor-set: gas lines switched on, in this order, when gas arrives.
    std::vector<zb::Weak<zb::GameObject>> linhas;

    void Reflect(zb::Fields& f) override;
    void OnTriggerEnter2D(zb::Collider2D& col) override;
};
