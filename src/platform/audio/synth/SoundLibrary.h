#pragma once
// The sound library: synthesized sounds by name, rendered on first use and kept until cleared.
// A sound named "NAME" is read from CONTENT_ROOT/sounds/NAME.json (format in SoundSynth.h).
// Main thread only.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/audio/synth/SoundSynth.h"

namespace zb {

class SoundLibrary {
public:
    /// Sets the content folder (the one holding "sounds/") and forgets every cached clip.
    void SetContentRoot(std::filesystem::path contentRoot);

    /// Returns the content folder given to SetContentRoot (empty until then).
    const std::filesystem::path& ContentRoot() const { return root_; }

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
    const PcmClip& Get(std::string_view name);

    /// Returns true if `name` was loaded and is not the silent placeholder. Loads it like Get.
    bool IsLoaded(std::string_view name);

    /// Forgets every cached clip; the next Get loads from the files again.
    void Clear();

private:
    struct Entry {
        PcmClip clip;
        bool placeholder = false;
    };
    const Entry& Load(std::string_view name);

    std::filesystem::path root_;
    std::unordered_map<std::string, Entry> cache_;
};

}  // namespace zb
