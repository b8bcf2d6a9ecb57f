/*
 * Carries the spare handle under the pointer while the level permits it, reports the drag to the
 * level, and puts the handle back on release.
 */
#include "locks/UsarPuxador.h"

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "locks/Tutorial.h"
#include "shared/CenaAtual.h"

void UsarPuxador::Start() {
    if (Puxador) posInicial = Puxador->transform().position();
}

bool UsarPuxador::PodeUsar() const {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    return Puxador && jogo && jogo->PodeUsarPuxador();
}

void UsarPuxador::OnPointerDown(const zb::PointerEvent&) {
    if (!PodeUsar()) return;
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarGameSons(GameSom::SomArco);
    // Done once per stock: a later press must not hide the hand again when it shows the swipe
    // hint.
    if (CenaAtual::instance && CenaAtual::instance->Fase == 1 && !tuto) {
        if (Tutorial* tutorial = Tutorial::instance.get(); tutorial && tutorial->TutorialAtivo) {
            tutorial->ParaAnima();
            tuto = true;
        }
    }
}

void UsarPuxador::OnPointerDrag(const zb::PointerEvent& e) {
    if (!PodeUsar() || !zb::Engine::Current().input().buttonHeld) return;
    Puxador->SetActive(true);
    posMouse = zb::Vec3{e.world.x, e.world.y, 0};
    Puxador->transform().SetPosition(posMouse);
    ControleDeJogo::instance->ArrastarPuxador(true);
}

// Does not ask PodeUsar: the stock or the level may have run out during the drag, and the spare
// handle must still go back.
void UsarPuxador::OnPointerUp(const zb::PointerEvent&) {
    if (!zb::Engine::Current().input().buttonUp || !Puxador) return;
    Puxador->transform().SetPosition(posInicial);
    Puxador->SetActive(false);
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->ArrastarPuxador(false);
}
