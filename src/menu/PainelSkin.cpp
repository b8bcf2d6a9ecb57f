#include "menu/PainelSkin.h"

#include "audio/ControleDeAudio.h"
#include "menu/ControleMenu.h"
#include "progress/SalvarDados.h"

void PainelSkin::AbrirPainelConf() {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarSonsBtn(kSomClique);
    ControleMenu* menu = ControleMenu::instance.get();
    SalvarDados* dados = SalvarDados::instance.get();
    if (!menu || !dados) return;
    std::optional<SalvarDados::DadosSkins> registro;
    try {
        registro = dados->LoadDadosSkins(ID);
    } catch (const SalvarDados::ErroDeArquivo&) {
        // Logged by the store; a damaged record counts as not bought.
    }
    if (registro && registro->Comprado) {
        // A bought skin goes on and off for free.
        if (registro->Usando) menu->DesativarSkin(ID);
        else menu->AtivarSkin(ID);
        return;
    }
    menu->AbrirPainelConf(ID, Tipo);
}
