/*
 * Adds this module's five component types to the engine's registry; a component type added to the
 * module needs its own Add line here.
 */
#include "locks/Module.h"

#include "locks/AtivarLocalPuxador.h"
#include "locks/ColocarPuxador.h"
#include "locks/TravaNew.h"
#include "locks/Tutorial.h"
#include "locks/UsarPuxador.h"
#include "platform/core/Registry.h"

void RegisterLocksModule() {
    zb::ComponentRegistry::Add<TravaNew>();
    zb::ComponentRegistry::Add<ColocarPuxador>();
    zb::ComponentRegistry::Add<UsarPuxador>();
    zb::ComponentRegistry::Add<AtivarLocalPuxador>();
    zb::ComponentRegistry::Add<Tutorial>();
}
