#include "level/Inimigos.h"

#include "level/ControleDeJogo.h"
#include "platform/physics/Collider2D.h"

ZB_REGISTER_COMPONENT(Inimigos)

void Inimigos::OnTriggerEnter2D(zb::Collider2D& col) {
    const std::string& tag = col.gameObject().tag;
    if (tag == "MetaBalls" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->QtdInimigos--;
        acabou = true;
    }
    if (tag == "LinhaGas" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->QtdInimigos--;
        acabou = true;
    }
}
