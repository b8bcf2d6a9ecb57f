/*
 * Looks its key up once, in Awake, so the translation table must be loaded before then.
 */
#include "localization/TxtTraducao.h"

#include "localization/Traducao.h"
#include "platform/ui/Widgets.h"

void TxtTraducao::Awake() {
    auto traducao = Traducao::GetTranslation(key);
    if (!traducao) return;
    if (auto* texto = gameObject().GetComponent<zb::Text>()) texto->SetText(*traducao);
}
