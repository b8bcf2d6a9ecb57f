#pragma once
// The sprite library: vector sprites by name, rasterized on first use and kept until cleared.
// A sprite named "NAME" is read from CONTENT_ROOT/sprites/NAME.json (format in VectorSprite.h);
// one that fails (RasterizeSprite refuses it, or as ContentLibrary::Get says) is drawn as the
// placeholder (MakePlaceholderSprite). Main thread only.
#include <string_view>

#include "platform/core/ContentLibrary.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {

class SpriteLibrary : public ContentLibrary<SpriteImage> {
public:
    SpriteLibrary() : ContentLibrary({"sprites", "sprite", "drawing a placeholder"}) {}

    /// Rasterizes sprites at `scale` (0 to 1) times their own pixels per unit from now on: a
    /// window that shows the screen at half its pixels needs sprites of half the pixels, which
    /// cost a quarter to rasterize and to keep. Their size in world units stays. A new scale
    /// forgets every cached sprite.
    void SetResolution(float scale);
    float resolution() const { return resolution_; }

    /// Forgets the image of the sprite `name` (one that failed to load is still remembered, so
    /// that it is reported once): for a caller that keeps the image itself, or on a graphics
    /// card. The next Get of it loads it again. References to it that Get returned go.
    void Forget(std::string_view name) { Drop(name); }

protected:
    std::optional<SpriteImage> Make(nlohmann::json& description, std::string& error) override;
    SpriteImage Placeholder() const override { return MakePlaceholderSprite(); }

private:
    float resolution_ = 1;
};

}  // namespace zb
