#pragma once
// One coin pack panel of the exchange: coins, bonus and price in diamonds. A tap opens the pack
// confirmation panel.
#include <cstdint>

#include "platform/core/Engine.h"
#include "platform/ui/Widgets.h"

class PainelVendaMoeda : public zb::Component {
    ZB_COMPONENT(PainelVendaMoeda)
public:
    /// The pack id; set by the exchange.
    std::int32_t id = 0;
    /// Editor-set: coins, bonus and price texts.
    zb::Weak<zb::Text> txtQtdMoeda;
    zb::Weak<zb::Text> txtQtdBonus;
    zb::Weak<zb::Text> txtpreco;
    /// Price in diamonds and coins with bonus; recorded for the panel, not read elsewhere.
    std::int32_t preco = 0;
    std::int32_t qtdTotalMoeda = 0;

    void Reflect(zb::Fields& f) override {
        f("id", id);
        f("txtQtdMoeda", txtQtdMoeda);
        f("txtQtdBonus", txtQtdBonus);
        f("txtpreco", txtpreco);
        f("preco", preco);
        f("qtdTotalMoeda", qtdTotalMoeda);
        f.Method("ComprarMoeda", [this] { ComprarMoeda(); });
    }
    /// The panel's tap handler.
    void ComprarMoeda();
};
