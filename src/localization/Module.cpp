/*
 * Adds the translated label type, this module's one component, to the engine's registry.
 */
#include "localization/Module.h"

#include "localization/TxtTraducao.h"
#include "platform/core/Registry.h"

void RegisterLocalizationModule() {
    zb::ComponentRegistry::Add<TxtTraducao>();
}
