#include "platform/render/vector/SpriteLibrary.h"

#include <algorithm>

#include "platform/core/ContentJson.h"
#include "platform/core/ContentName.h"
#include "platform/core/Log.h"

namespace zb {

void SpriteLibrary::SetContentRoot(std::filesystem::path contentRoot) {
    root_ = std::move(contentRoot);
    cache_.clear();
}

void SpriteLibrary::Clear() { cache_.clear(); }

void SpriteLibrary::SetResolution(float scale) {
    scale = std::clamp(scale, 0.01f, 1.0f);
    if (scale == resolution_) return;
    resolution_ = scale;
    cache_.clear();
}

void SpriteLibrary::Forget(std::string_view name) {
    auto it = cache_.find(std::string(name));
    if (it != cache_.end() && !it->second.placeholder) cache_.erase(it);
}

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
            // A pixels per unit that is not a number is left for the rasterizer to refuse.
            if (resolution_ != 1 && description->is_object()) {
                auto ppu = description->find("pixelsPerUnit");
                if (ppu == description->end()) (*description)["pixelsPerUnit"] = 100.0 * resolution_;
                else if (ppu->is_number()) *ppu = ppu->get<double>() * resolution_;
            }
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
