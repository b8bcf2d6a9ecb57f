#pragma once
// On each of a lock's two handle slots: releasing the spare handle over the slot places a handle
// on that side of the lock and spends one spare handle.
#include "platform/core/Engine.h"

class TravaNew;

class ColocarPuxador : public zb::Component {
    ZB_COMPONENT(ColocarPuxador)
public:
    /// Tag of the spare handle's collider.
    static constexpr std::string_view kTagArco = "ArcoPuxador";

    /// Editor-set: true places the handle on the right (upper) side, false on the left (lower).
    bool ladoDireito = true;
    /// Editor-set: the lock this slot belongs to.
    zb::Weak<TravaNew> trava;

    void Reflect(zb::Fields& f) override;
    void OnTriggerStay2D(zb::Collider2D& other) override;
};
