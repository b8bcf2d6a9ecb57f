#pragma once
// The skin list: every skin template in id order (a skin's id is its place in the list, from 1).
// The shop's catalogue holds the same skins in the same order, because the save store keeps each
// bought skin under this id. One for the whole run; it survives scene loads.
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"
#include "shared/TipoSkin.h"

class ControleSkins : public zb::Component {
    ZB_COMPONENT(ControleSkins)
public:
    /// One entry of the list.
    struct Skin {
        /// The skin id; filled at every level start.
        std::int32_t IDSkins = 0;
        /// Editor-set: the skin's template, carrying an IdentificaSkins.
        zb::TemplateRef GoSkins;
        /// The skin's kind; filled at every level start from the template.
        TipoSkin Tipo = TipoSkin::chapeu;
        void Reflect(zb::Fields& f) { f("GoSkins", GoSkins); }
    };

    /// The live skin list.
    static inline zb::Weak<ControleSkins> instance;
    /// Editor-set: every skin, in id order.
    std::vector<Skin> ListaSkins;

    void Reflect(zb::Fields& f) override { f("ListaSkins", ListaSkins); }
    /// Registers the one list and keeps it across loads; tells the save store how many skins
    /// there are.
    void Awake() override;
    void OnDestroy() override;

    /// The `tipo` of a skin template's IdentificaSkins as the template file states it, read
    /// without copying the template; chapeu (the field's default) when it says nothing.
    static TipoSkin TipoDoModelo(const zb::TemplateRef& modelo);
};
