#include "locks/ColocarPuxador.h"

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "level/ControleDeUI.h"
#include "locks/TravaNew.h"
#include "platform/physics/Collider2D.h"

void ColocarPuxador::Reflect(zb::Fields& f) {
    f("ladoDireito", ladoDireito);
    f("trava", trava);
}

void ColocarPuxador::OnTriggerStay2D(zb::Collider2D& other) {
    // The physics step of the release frame runs before the stock puts the spare handle away.
    if (!other.CompareTag(kTagArco) || !zb::Engine::Current().input().buttonUp || !trava || !trava->Travado) return;
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarGameSons(GameSom::SomArco);
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->UsarPuxador();
    if (ControleDeUI* ui = ControleDeUI::instance.get()) ui->UpdateTxtPuxador();
    trava->ColocarArcoTrava(ladoDireito);
}
