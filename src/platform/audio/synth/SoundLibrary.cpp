/*
 * Looks sounds up by name through the shared content library, with SynthesizeSound as maker and an
 * empty clip as fallback.
 */
#include "platform/audio/synth/SoundLibrary.h"

namespace zb {

const SoundLibrary::Entry& SoundLibrary::Load(std::string_view name) {
    return ContentLibrary::Load(
        name, [](const nlohmann::json& description, std::string& error) { return SynthesizeSound(description, error); },
        [] { return PcmClip{}; });
}

}  // namespace zb
