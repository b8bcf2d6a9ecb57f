#include "level/AtivarLinha.h"

#include "platform/physics/Collider2D.h"

void AtivarLinha::Reflect(zb::Fields& f) { f("linhas", linhas); }

void AtivarLinha::OnTriggerEnter2D(zb::Collider2D& col) {
    if (col.gameObject().tag != "LinhaGas") return;
    // A line may be removed before the gas arrives; the list keeps an empty slot for it.
    for (zb::GameObject* linha : linhas)
        if (linha) linha->SetActive(true);
}
