#include "level/Hero.h"

#include "level/ControleDeJogo.h"
#include "platform/physics/Collider2D.h"

ZB_REGISTER_COMPONENT(Hero)

void Hero::OnTriggerEnter2D(zb::Collider2D& col) {
    // Both checks run in turn; `acabou` makes the second one a no-op after the first counted.
    const std::string& tag = col.gameObject().tag;
    if (tag == "MetaBalls" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->QtdHerois--;
        acabou = true;
    }
    if (tag == "LinhaGas" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->QtdHerois--;
        acabou = true;
    }
}
