#pragma once
// Marks a skin template (and every copy of one) with its id, kind and prices.
#include <cstdint>

#include "platform/core/Engine.h"
#include "shared/TipoSkin.h"

class IdentificaSkins : public zb::Component {
    ZB_COMPONENT(IdentificaSkins)
public:
    /// The skin id (its place in the skin list, from 1); written by the shop when it lists skins.
    std::int32_t id = 0;
    /// Editor-set: the skin's kind, which decides where it sits on the hero.
    TipoSkin tipo = TipoSkin::chapeu;
    /// Editor-set: price in coins; 0 or less means the skin is sold for diamonds.
    std::int32_t valor = 0;
    /// Editor-set: price in diamonds.
    std::int32_t ValorDiamante = 0;

    void Reflect(zb::Fields& f) override {
        f("id", id);
        f("tipo", tipo);
        f("valor", valor);
        f("ValorDiamante", ValorDiamante);
    }
    /// Names a kind outside the five that the save format knows.
    std::string Validate() const override;
};
