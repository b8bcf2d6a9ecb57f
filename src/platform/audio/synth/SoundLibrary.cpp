#include "platform/audio/synth/SoundLibrary.h"

#include <fstream>
#include <sstream>

#include "platform/core/Log.h"

namespace zb {
namespace {

// Names come from scenes and templates; they must stay inside the sounds folder.
bool IsSafeContentName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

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
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot open the file";
        } else {
            std::ostringstream text;
            text << in.rdbuf();
            nlohmann::json description = nlohmann::json::parse(text.str(), nullptr, false);
            if (description.is_discarded()) {
                error = "not valid JSON";
            } else if (auto clip = SynthesizeSound(description, error)) {
                entry.clip = std::move(*clip);
            }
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
