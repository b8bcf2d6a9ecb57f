/*
 * Claims the one skin list, gives the save store a live count of its entries, and reads a skin's
 * kind from its template's JSON.
 */
#include "level/ControleSkins.h"

#include "level/IdentificaSkins.h"
#include "progress/SalvarDados.h"

void ControleSkins::Awake() {
    if (!zb::ClaimInstance(instance, this, /*persistent=*/true)) return;
    SalvarDados::ContarSkins = [] {
        // Looked up on every call instead of capturing `this`, so a list that is gone counts as 0.
        ControleSkins* lista = instance.get();
        return lista ? static_cast<int>(lista->ListaSkins.size()) : 0;
    };
}

void ControleSkins::OnDestroy() {
    // Only the registered list withdraws the callback; a rejected duplicate leaves it in place.
    if (instance.get() == this) SalvarDados::ContarSkins = nullptr;
}

TipoSkin ControleSkins::TipoDoModelo(const zb::TemplateRef& modelo) {
    if (modelo.empty() || !zb::Engine::Exists()) return TipoSkin::chapeu;
    const nlohmann::json* j = zb::Engine::Current().TemplateJson(modelo.name);
    if (!j) return TipoSkin::chapeu;
    auto componentes = j->find("components");
    if (componentes == j->end() || !componentes->is_array()) return TipoSkin::chapeu;
    for (const auto& c : *componentes) {
        if (!c.is_object() || c.value("type", "") != IdentificaSkins::kTypeName) continue;
        auto tipo = c.find("tipo");
        if (tipo != c.end() && tipo->is_number_integer()) {
            int n = tipo->get<int>();
            // Checked before the cast: 5 or -1 falls through to chapeu.
            if (n >= 0 && n <= static_cast<int>(TipoSkin::uniforme)) return static_cast<TipoSkin>(n);
        }
        return TipoSkin::chapeu;
    }
    return TipoSkin::chapeu;
}
