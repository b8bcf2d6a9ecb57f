#pragma once
// The sound library: synthesized sounds by name, rendered on first use and kept until cleared.
// A sound named "NAME" is read from CONTENT_ROOT/sounds/NAME.json (format in SoundSynth.h).
// SetContentRoot, ContentRoot and Clear come from ContentLibrary. Main thread only.
#include <string_view>

#include "platform/audio/synth/SoundSynth.h"
#include "platform/core/ContentLibrary.h"

namespace zb {

class SoundLibrary : public ContentLibrary<PcmClip> {
public:
    SoundLibrary() : ContentLibrary({"sounds", "sound", "playing silence"}) {}

    /// Returns the clip called `name`, loading and rendering it on the first call.
    ///
    /// \param name the file name without ".json", under "sounds/"; it may name a subfolder with
    ///             '/' ("ui/click"), but never leave the folder ("..", absolute paths and
    ///             backslashes are refused).
    /// \returns the clip. A name that is refused, a missing or unreadable file, bad JSON or a
    ///          description that SynthesizeSound refuses writes one error line naming the file and
    ///          the reason, and returns silence (a clip with no samples) in its place; the failure
    ///          is cached too, so it is reported once. The reference stays valid until
    ///          SetContentRoot or Clear.
    const PcmClip& Get(std::string_view name) { return Load(name).asset; }

    /// Returns true if `name` was loaded and is not the silent placeholder. Loads it like Get.
    bool IsLoaded(std::string_view name) { return !Load(name).placeholder; }

private:
    const Entry& Load(std::string_view name);
};

}  // namespace zb
