#include "menu/Module.h"

#include "menu/ControleAviso.h"
#include "menu/ControleMenu.h"
#include "menu/FireFace.h"
#include "menu/PainelSkin.h"
#include "menu/PainelVendaMoeda.h"
#include "platform/core/Registry.h"
#include "shared/GameEvent.h"

void RegisterMenuModule() {
    zb::ComponentRegistry::Add<ControleMenu>();
    zb::ComponentRegistry::Add<PainelSkin>();
    zb::ComponentRegistry::Add<PainelVendaMoeda>();
    zb::ComponentRegistry::Add<FireFace>();
    zb::ComponentRegistry::Add<ControleAviso>();
    ControleMenu::AddStateSections();
    // A win or a bought battery: the cloud profile mirrors the balances and the reached level.
    GameEvent<ProgressoMudou>::Listen([](const ProgressoMudou&) {
        if (FireFace* nuvem = FireFace::instance.get()) nuvem->FireSalvaDadosEndGame();
    });
}
