/*
 * Reacts only to colliders tagged "LinhaGas"; with no ControleDeJogo instance the effect object is
 * still switched on, but the level goes on.
 */
#include "level/VazamentoGas.h"

#include "level/ControleDeJogo.h"
#include "platform/physics/Collider2D.h"

void VazamentoGas::Reflect(zb::Fields& f) {
    f("GasTela", GasTela);
    f("Gas", Gas);
}

void VazamentoGas::OnTriggerEnter2D(zb::Collider2D& col) {
    if (col.gameObject().tag != "LinhaGas") return;
    if (Gas) Gas->SetActive(true);
    if (GasTela)
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->VazarGasTela();
}
