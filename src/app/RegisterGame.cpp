/*
 * Fills the engine's and the game's registries in one pass, guarded by a function-local flag that
 * lasts as long as the process.
 */
#include "app/RegisterGame.h"

#include "app/Commands.h"
#include "app/Game.h"
#include "audio/Module.h"
#include "level/Module.h"
#include "localization/Module.h"
#include "locks/Module.h"
#include "menu/Module.h"
#include "platform/RegisterEngine.h"
#include "progress/Module.h"
#include "shared/Module.h"

namespace zb::app {

void RegisterGame() {
    static bool registered = false;
    if (registered) return;
    // Set before the calls below, so a nested call made during registration would return at once
    // instead of starting the list again.
    registered = true;
    RegisterEngine();
    RegisterSharedModule();
    RegisterAudioModule();
    RegisterLocalizationModule();
    RegisterProgressModule();
    RegisterLevelModule();
    RegisterLocksModule();
    RegisterMenuModule();
    AddGameStateSections();
#ifndef __EMSCRIPTEN__
    AddCloudDevCommand();  // it starts local servers and processes: a desktop tool
#endif
    AddLevelCheckCommand();
    AddLevelGenerateCommand();
    AddMonkeyCommand();
    AddPlaythroughCommand();
    InstallStartup();
}

}  // namespace zb::app
