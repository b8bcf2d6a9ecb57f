#pragma once
// One panel of the skin shop: the skin's preview, its price (or "purchased"), the currency icon
// and the in-use mark. A tap puts a bought skin on or off, or opens the confirmation panel.
#include <cstdint>

#include "platform/core/Engine.h"
#include "platform/ui/Widgets.h"
#include "shared/TipoSkin.h"

class PainelSkin : public zb::Component {
    ZB_COMPONENT(PainelSkin)
public:
    /// The skin id; set by the shop.
    std::int32_t ID = 0;
    /// Editor-set: where the skin's preview hangs on the panel.
    zb::Weak<zb::Transform> LocalSkins;
    /// Editor-set: the price, or "purchased".
    zb::Weak<zb::Text> TxtValor;
    /// Coin price; set by the shop.
    std::int32_t valor = 0;
    /// Kind; set by the shop.
    TipoSkin Tipo = TipoSkin::chapeu;
    /// Editor-set: the in-use mark, enabled only on the panel of the worn skin.
    zb::Weak<zb::Image> skinAtiva;
    /// Editor-set: the currency icon (the template shows the coin).
    zb::Weak<zb::Image> imageMoedaDiamante;
    /// Diamond price; set by the shop.
    std::int32_t ValorDiamante = 0;
    /// Editor-set: the box, in the panel's units, that the preview is fitted and centred in by
    /// moving and scaling LocalSkins (the skin itself keeps its own placement under it). A zero
    /// size leaves LocalSkins as it is.
    zb::Vec2 QuadroPreview{0, 0};

    void Reflect(zb::Fields& f) override {
        f("ID", ID);
        f("LocalSkins", LocalSkins);
        f("TxtValor", TxtValor);
        f("valor", valor);
        f("Tipo", Tipo);
        f("skinAtiva", skinAtiva);
        f("imageMoedaDiamante", imageMoedaDiamante);
        f("ValorDiamante", ValorDiamante);
        f("QuadroPreview", QuadroPreview);
        f.Method("AbrirPainelConf", [this] { AbrirPainelConf(); });
    }
    /// The panel's tap handler.
    void AbrirPainelConf();
};
