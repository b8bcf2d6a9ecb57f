// Colour texts read the same way in sprite descriptions and in content fields: sprites take the
// short forms as well, content fields only "#RRGGBB" and "#RRGGBBAA".
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "platform/core/Reflect.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {
namespace {

using Rgba = std::array<int, 4>;

struct ColourCase {
    const char* text;
    std::optional<Rgba> sprite;   // the pixel a sprite filled with it shows; nullopt: refused
    std::optional<Rgba> content;  // the colour a content field reads, in 8-bit steps; nullopt: refused
};

std::optional<Rgba> SpritePixel(const std::string& colour, std::string& error) {
    nlohmann::json description = {
        {"size", {1, 1}},
        {"pixelsPerUnit", 1},
        {"shapes", nlohmann::json::array({{{"type", "rect"}, {"size", {3, 3}}, {"fill", colour}}})}};
    auto sprite = RasterizeSprite(description, error);
    if (!sprite) return std::nullopt;
    const auto& p = sprite->image.rgba;
    return Rgba{p[0], p[1], p[2], p[3]};
}

std::optional<Rgba> ContentColour(const std::string& colour, std::string& error) {
    Color c{0.25f, 0.25f, 0.25f, 0.25f};
    if (!ReadColor(nlohmann::json(colour), c, error)) {
        EXPECT_EQ(c, (Color{0.25f, 0.25f, 0.25f, 0.25f})) << "a refused colour leaves the field as it was";
        return std::nullopt;
    }
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return Rgba{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

TEST(Colour, SpritesAndContentReadTheSameTexts) {
    const ColourCase cases[] = {
        {"#fc0", Rgba{255, 204, 0, 255}, std::nullopt},
        {"#FC08", Rgba{255, 204, 0, 136}, std::nullopt},
        {"#ffcc00", Rgba{255, 204, 0, 255}, Rgba{255, 204, 0, 255}},
        {"#1A2b3C80", Rgba{26, 43, 60, 128}, Rgba{26, 43, 60, 128}},
        {"#ffcc0g", std::nullopt, std::nullopt},
        {"#ffcc0", std::nullopt, std::nullopt},
        {"#ffcc00801", std::nullopt, std::nullopt},
        {"ffcc00", std::nullopt, std::nullopt},
        {"#", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(std::string("colour \"") + c.text + "\"");
        std::string spriteError, contentError;
        std::optional<Rgba> sprite = SpritePixel(c.text, spriteError);
        std::optional<Rgba> content = ContentColour(c.text, contentError);
        ASSERT_EQ(sprite.has_value(), c.sprite.has_value()) << spriteError;
        ASSERT_EQ(content.has_value(), c.content.has_value()) << contentError;
        if (sprite) {
            // A colour that is not opaque goes through premultiplied blending: within one step.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR((*sprite)[k], (*c.sprite)[k], 1) << "channel " << k;
        } else {
            EXPECT_NE(spriteError.find(std::string("is not a colour: \"") + c.text + "\""), std::string::npos)
                << spriteError;
        }
        if (content) EXPECT_EQ(*content, *c.content);
        else EXPECT_FALSE(contentError.empty());
    }
}

}  // namespace
}  // namespace zb
