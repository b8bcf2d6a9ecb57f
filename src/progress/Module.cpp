/*
 * Enters the save store, energy, map, level-button and ad components in the registry, then adds
 * two state report sections.
 */
#include "progress/Module.h"

#include "platform/core/Registry.h"
#include "progress/AdsUnity.h"
#include "progress/BotaoFases.h"
#include "progress/ControleDeFases.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"

void RegisterProgressModule() {
    zb::ComponentRegistry::Add<SalvarDados>();
    zb::ComponentRegistry::Add<ControleEnergia>();
    zb::ComponentRegistry::Add<ControleDeFases>();
    zb::ComponentRegistry::Add<BotaoFases>();
    zb::ComponentRegistry::Add<AdsUnity>();
    // Safe before any controller exists: the callback looks up the live instance itself and yields
    // no value without one.
    ControleEnergia::AddStateSections();
    ControleDeFases::AddStateSections();
}
