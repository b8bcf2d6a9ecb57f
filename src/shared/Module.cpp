/*
 * Enters the CenaAtual component type in the engine's registry, nothing more.
 */
#include "shared/Module.h"

#include "platform/core/Registry.h"
#include "shared/CenaAtual.h"

void RegisterSharedModule() {
    zb::ComponentRegistry::Add<CenaAtual>();
}
