/*
 * Shows and hides a lock's handle slots from the trigger reports between the spare handle and
 * tagged bars. OnTriggerStay2D first stores a locked lock in `trava` and reveals its slots on
 * later reports; OnTriggerExit2D undoes this and forgets the lock.
 */
#include "locks/AtivarLocalPuxador.h"

#include "locks/TravaNew.h"
#include "platform/physics/Collider2D.h"
#include "platform/render/SpriteRenderer.h"

namespace {
void Locais(TravaNew& t, bool ativos) {
    for (zb::GameObject* local : t.LocalPuxadores)
        if (local) local->SetActive(ativos);
}
void CorDaBarra(TravaNew& t, zb::Color cor) {
    if (!t.FerroPuxado) return;
    if (auto* sr = t.FerroPuxado->GetComponent<zb::SpriteRenderer>()) sr->color = cor;
}
}  // namespace

TravaNew* AtivarLocalPuxador::TravaDaBarra(zb::GameObject& barra) {
    zb::Transform* pai = barra.transform().parent();
    zb::Transform* avo = pai ? pai->parent() : nullptr;
    return avo ? avo->gameObject().GetComponent<TravaNew>() : nullptr;
}

void AtivarLocalPuxador::OnTriggerStay2D(zb::Collider2D& other) {
    if (!other.CompareTag(kTagBarra)) return;
    TravaNew* lembrada = trava.get();
    if (!lembrada) {
        // The first report only remembers the lock; the slots show from the next one on.
        TravaNew* achada = TravaDaBarra(other.gameObject());
        // An open lock is not remembered, so each further report searches again until a locked one
        // is found.
        trava = (achada && achada->Travado) ? achada : nullptr;
        return;
    }
    // Once a handle is placed, ColocarArcoTrava has hidden the slots; without this test the next
    // report would show them again.
    if (!lembrada->ArcoColocado) {
        Locais(*lembrada, true);
        CorDaBarra(*lembrada, zb::Color::Green());
    }
}

void AtivarLocalPuxador::OnTriggerExit2D(zb::Collider2D& other) {
    if (!other.CompareTag(kTagBarra)) return;
    TravaNew* lembrada = trava.get();
    if (!lembrada) return;
    Locais(*lembrada, false);
    CorDaBarra(*lembrada, zb::Color::White());
    trava = nullptr;
}
