#pragma once
// The sound library: synthesized sounds by name, rendered on first use and kept until cleared.
// A sound named "NAME" is read from CONTENT_ROOT/sounds/NAME.json (format in SoundSynth.h); one
// that fails (SynthesizeSound refuses it, or as ContentLibrary::Get says) plays silence, a clip
// with no samples. Main thread only.
#include "platform/audio/synth/SoundSynth.h"
#include "platform/core/ContentLibrary.h"

namespace zb {

class SoundLibrary : public ContentLibrary<PcmClip> {
public:
    SoundLibrary() : ContentLibrary({"sounds", "sound", "playing silence"}) {}

protected:
    std::optional<PcmClip> Make(nlohmann::json& description, std::string& error) override {
        return SynthesizeSound(description, error);
    }
    PcmClip Placeholder() const override { return {}; }
};

}  // namespace zb
