#pragma once
// The handle stock: the player presses it and drags a spare handle out of it over a locked bar;
// on release the spare handle goes back into the stock (a drop on a slot has placed a handle by
// then, see ColocarPuxador). While a spare handle is dragged, locks without a handle show their
// arc hint.
#include "platform/core/Engine.h"

class UsarPuxador : public zb::Component {
    ZB_COMPONENT(UsarPuxador)
public:
    /// The latest drag point, world units, z = 0.
    zb::Vec3 posMouse{};
    /// The spare handle's world position at the start of the level; it goes back there.
    zb::Vec3 posInicial{};
    /// Editor-set: the spare handle; inactive except while it is dragged.
    zb::Weak<zb::GameObject> Puxador;
    /// The tutorial's first hint has already been stopped from this stock.
    bool tuto = false;

    void Reflect(zb::Fields& f) override { f("Puxador", Puxador); }
    std::string Validate() const override { return Puxador ? "" : "Puxador (the spare handle) is not set"; }
    void Start() override;
    void OnPointerDown(const zb::PointerEvent& e) override;
    void OnPointerDrag(const zb::PointerEvent& e) override;
    void OnPointerUp(const zb::PointerEvent& e) override;

private:
    /// Spare handles left, the level running and not paused.
    bool PodeUsar() const;
};
