#pragma once
// On the spare handle: finds the locked lock whose bar it hovers over and shows that lock's two
// handle slots, with the bar tinted green; hides them again when it leaves the bar.
#include "platform/core/Engine.h"

class TravaNew;

class AtivarLocalPuxador : public zb::Component {
    ZB_COMPONENT(AtivarLocalPuxador)
public:
    /// Tag of the lock parts (bars) that the spare handle looks for.
    static constexpr std::string_view kTagBarra = "Puxador";

    /// The locked lock under the spare handle, or none.
    zb::Weak<TravaNew> trava;

    void OnTriggerStay2D(zb::Collider2D& other) override;
    void OnTriggerExit2D(zb::Collider2D& other) override;

    /// The lock a "Puxador" part belongs to: the TravaNew on its grandparent, or nullptr.
    static TravaNew* TravaDaBarra(zb::GameObject& barra);
};
