/*
 * Chains the parse and draw steps, either of which can refuse a description through the same error
 * text, and builds a fixed placeholder that needs no description.
 */
#include "platform/render/vector/VectorSprite.h"

#include "platform/render/vector/VectorShapes.h"

namespace zb {

std::optional<SpriteImage> RasterizeSprite(const nlohmann::json& description, std::string& error) {
    auto parsed = vector::ParseDescription(description, error);
    if (!parsed) return std::nullopt;
    return vector::Rasterize(*parsed, error);
}

SpriteImage MakePlaceholderSprite() {
    constexpr int kSide = 32;
    SpriteImage sprite;
    // Side and density are equal, so 32 / 32 gives one world unit.
    sprite.pixelsPerUnit = kSide;
    sprite.image.width = sprite.image.height = kSide;
    sprite.image.rgba.resize(kSide * kSide * 4);
    for (int i = 0; i < kSide * kSide; ++i) {
        sprite.image.rgba[i * 4 + 0] = 255;
        sprite.image.rgba[i * 4 + 1] = 0;
        sprite.image.rgba[i * 4 + 2] = 255;
        sprite.image.rgba[i * 4 + 3] = 255;
    }
    return sprite;
}

}  // namespace zb
