/*
 * Makes the audio controller and TocarSomMoeda available through the engine's component registry.
 */
#include "audio/Module.h"

#include "audio/ControleDeAudio.h"
#include "platform/core/Registry.h"

void RegisterAudioModule() {
    zb::ComponentRegistry::Add<ControleDeAudio>();
    zb::ComponentRegistry::Add<TocarSomMoeda>();
}
