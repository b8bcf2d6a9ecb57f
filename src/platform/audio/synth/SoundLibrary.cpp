#include "platform/audio/synth/SoundLibrary.h"

#include "platform/core/ContentJson.h"
#include "platform/core/ContentName.h"
#include "platform/core/Log.h"

namespace zb {

void SoundLibrary::SetContentRoot(std::filesystem::path contentRoot) {
    root_ = std::move(contentRoot);
    cache_.clear();
}

void SoundLibrary::Clear() { cache_.clear(); }

const PcmClip& SoundLibrary::Get(std::string_view name) { return Load(name).clip; }

bool SoundLibrary::IsLoaded(std::string_view name) { return !Load(name).placeholder; }

const SoundLibrary::Entry& SoundLibrary::Load(std::string_view name) {
    std::string key(name);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;

    Entry entry;
    std::string error;
    std::filesystem::path file = root_ / "sounds" / (key + ".json");
    if (!IsSafeContentName(name)) {
        error = "the name is not a plain content name";
    } else {
        if (auto description = ReadContentJson(file, error)) {
            if (auto clip = SynthesizeSound(*description, error)) entry.clip = std::move(*clip);
        }
    }
    if (!error.empty()) {
        Log::Error("sound '" + key + "' (" + file.string() + "): " + error + "; playing silence");
        entry.clip = PcmClip{};
        entry.placeholder = true;
    }
    return cache_.emplace(std::move(key), std::move(entry)).first->second;
}

}  // namespace zb
