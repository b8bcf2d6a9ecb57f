#include "platform/render/vector/SpriteLibrary.h"

#include <algorithm>

namespace zb {

void SpriteLibrary::SetResolution(float scale) {
    scale = std::clamp(scale, 0.01f, 1.0f);
    if (scale == resolution_) return;
    resolution_ = scale;
    Clear();
}

std::optional<SpriteImage> SpriteLibrary::Make(nlohmann::json& description, std::string& error) {
    // A pixels per unit that is not a number is left for the rasterizer to refuse.
    if (resolution_ != 1 && description.is_object()) {
        auto ppu = description.find("pixelsPerUnit");
        if (ppu == description.end()) description["pixelsPerUnit"] = 100.0 * resolution_;
        else if (ppu->is_number()) *ppu = ppu->get<double>() * resolution_;
    }
    return RasterizeSprite(description, error);
}

}  // namespace zb
