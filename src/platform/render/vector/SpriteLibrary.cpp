#include "platform/render/vector/SpriteLibrary.h"

#include "platform/core/ContentJson.h"
#include "platform/core/ContentName.h"
#include "platform/core/Log.h"

namespace zb {

void SpriteLibrary::SetContentRoot(std::filesystem::path contentRoot) {
    root_ = std::move(contentRoot);
    cache_.clear();
}

void SpriteLibrary::Clear() { cache_.clear(); }

const SpriteImage& SpriteLibrary::Get(std::string_view name) { return Load(name).sprite; }

bool SpriteLibrary::IsLoaded(std::string_view name) { return !Load(name).placeholder; }

const SpriteLibrary::Entry& SpriteLibrary::Load(std::string_view name) {
    std::string key(name);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;

    Entry entry;
    std::string error;
    std::filesystem::path file = root_ / "sprites" / (key + ".json");
    if (!IsSafeContentName(name)) {
        error = "the name is not a plain content name";
    } else {
        if (auto description = ReadContentJson(file, error)) {
            if (auto sprite = RasterizeSprite(*description, error)) entry.sprite = std::move(*sprite);
        }
    }
    if (!error.empty()) {
        Log::Error("sprite '" + key + "' (" + file.string() + "): " + error + "; drawing a placeholder");
        entry.sprite = MakePlaceholderSprite();
        entry.placeholder = true;
    }
    return cache_.emplace(std::move(key), std::move(entry)).first->second;
}

}  // namespace zb
