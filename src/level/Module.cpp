/*
 * Adds the component types included here to the engine's component registry, one call for each
 * type. The registration keeps no state of its own.
 */
#include "level/Module.h"

#include "level/AreaDeVel.h"
#include "level/AtivarLinha.h"
#include "level/Canos.h"
#include "level/ControleDeJogo.h"
#include "level/ControleDeUI.h"
#include "level/ControleSkins.h"
#include "level/DestroiGO.h"
#include "level/Hero.h"
#include "level/IdentificaSkins.h"
#include "level/Inimigos.h"
#include "level/MetaBalls.h"
#include "level/MetaballCameraEffect.h"
#include "level/MoverTrail.h"
#include "level/SetaDaZona.h"
#include "level/VazamentoGas.h"
#include "platform/core/Registry.h"

// A new component of this folder needs both its include above and a line here. The level builder
// writes some of these types into scenes as plain text, such as "Canos", "SetaDaZona" and
// "MetaballCameraEffect", so a renamed class must be renamed there too.
void RegisterLevelModule() {
    zb::ComponentRegistry::Add<ControleDeJogo>();
    zb::ComponentRegistry::Add<ControleDeUI>();
    zb::ComponentRegistry::Add<ControleSkins>();
    zb::ComponentRegistry::Add<IdentificaSkins>();
    zb::ComponentRegistry::Add<Hero>();
    zb::ComponentRegistry::Add<Inimigos>();
    zb::ComponentRegistry::Add<VazamentoGas>();
    zb::ComponentRegistry::Add<AtivarLinha>();
    zb::ComponentRegistry::Add<Canos>();
    zb::ComponentRegistry::Add<AreaDeVel>();
    zb::ComponentRegistry::Add<SetaDaZona>();
    zb::ComponentRegistry::Add<MoverTrail>();
    zb::ComponentRegistry::Add<MetaBalls>();
    zb::ComponentRegistry::Add<MetaballCameraEffect>();
    zb::ComponentRegistry::Add<DestroiGO>();
}
