/*
 * Drives an enemy's look and reports its first gas contact to the level controller. Each frame
 * shows or hides the fright part by the distance of the gas heads gathered in Start, until a hit
 * (`acabou`) or the hero's sadness (`rindo_`) ends that for good. The trigger handler and Update
 * share `acabou`, so a hit enemy never starts laughing.
 */
#include "level/Inimigos.h"

#include <iterator>

#include "level/ControleDeJogo.h"
#include "level/Hero.h"
#include "platform/physics/Collider2D.h"
#include "platform/ui/Animator.h"

namespace {
constexpr const char* kCorpo = "Corpo";
/// Neighbouring enemies breathe at slightly different paces, so a row of them never moves as one.
constexpr float kRitmos[] = {1.0f, 0.88f, 1.12f};
constexpr const char* kAssustado = "Assustado";
}  // namespace

zb::Animator* Inimigos::Corpo() const {
    zb::Transform* corpo = transform().Find(kCorpo);
    return corpo ? corpo->gameObject().GetComponent<zb::Animator>() : nullptr;
}

void Inimigos::Awake() {
    // The object's id picks the pace: id 7 gives 7 % 3 = 1, so 0.88.
    if (zb::Animator* anim = Corpo()) anim->speed = kRitmos[gameObject().id() % std::size(kRitmos)];
}

void Inimigos::Start() { cabecas_ = Hero::CabecasDeGas(); }

void Inimigos::Assustar(bool medo) {
    zb::Transform* corpo = transform().Find(kCorpo);
    zb::Transform* a = corpo ? corpo->Find(kAssustado) : nullptr;
    // Switches only on a change, since Update calls this every frame.
    if (a && a->gameObject().activeSelf() != medo) a->gameObject().SetActive(medo);
}

void Inimigos::Update() {
    if (acabou || rindo_) return;
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    // The hero's sadness is the loss as the player sees it, whatever ended the level.
    if (jogo && jogo->HeroAnim && jogo->HeroAnim->currentState() == Hero::kTriste) {
        // Fright must be cleared here, because later frames return before reaching Assustar.
        Assustar(false);
        if (zb::Animator* anim = Corpo()) anim->Play(kRindo);
        rindo_ = true;
        return;
    }
    Assustar(Hero::GasChegando(cabecas_, transform().position(), Hero::kDistanciaMedo));
}

void Inimigos::Atingido() {
    Assustar(false);
    if (zb::Animator* anim = Corpo()) anim->Play(kAtingido);
}

void Inimigos::OnTriggerEnter2D(zb::Collider2D& col) {
    const std::string& tag = col.gameObject().tag;
    if (tag == "MetaBalls" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->AlcancarInimigo();
        acabou = true;
        Atingido();
    }
    if (tag == "LinhaGas" && !acabou) {
        if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->AlcancarInimigo();
        // Set even without a controller, so the knocked-out pose starts only once.
        acabou = true;
        Atingido();
    }
}
