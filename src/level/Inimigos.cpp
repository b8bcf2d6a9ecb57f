#include "level/Inimigos.h"

#include <iterator>

#include "level/ControleDeJogo.h"
#include "platform/physics/Collider2D.h"
#include "platform/ui/Animator.h"

ZB_REGISTER_COMPONENT(Inimigos)

namespace {
constexpr const char* kCorpo = "Corpo";
/// Neighbouring enemies breathe at slightly different paces, so a row of them never moves as one.
constexpr float kRitmos[] = {1.0f, 0.88f, 1.12f};
constexpr const char* kHeroiTriste = "ZubiruTriste";
}  // namespace

zb::Animator* Inimigos::Corpo() const {
    zb::Transform* corpo = transform().Find(kCorpo);
    return corpo ? corpo->gameObject().GetComponent<zb::Animator>() : nullptr;
}

void Inimigos::Awake() {
    if (zb::Animator* anim = Corpo()) anim->speed = kRitmos[gameObject().id() % std::size(kRitmos)];
}

void Inimigos::Update() {
    if (acabou || rindo_) return;
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    // The hero's sadness is the loss as the player sees it, whatever ended the level.
    if (!jogo || !jogo->HeroAnim || jogo->HeroAnim->currentState() != kHeroiTriste) return;
    if (zb::Animator* anim = Corpo()) anim->Play(kRindo);
    rindo_ = true;
}

void Inimigos::Atingido() {
    if (zb::Animator* anim = Corpo()) anim->Play(kAtingido);
}

void Inimigos::OnTriggerEnter2D(zb::Collider2D& col) {
    const std::string& tag = col.gameObject().tag;
    if (tag == "MetaBalls" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->QtdInimigos--;
        acabou = true;
        Atingido();
    }
    if (tag == "LinhaGas" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->QtdInimigos--;
        acabou = true;
        Atingido();
    }
}
