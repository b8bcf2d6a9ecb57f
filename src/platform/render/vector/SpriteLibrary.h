#pragma once
// The sprite library: vector sprites by name, rasterized on first use and kept until cleared.
// A sprite named "NAME" is read from CONTENT_ROOT/sprites/NAME.json (format in VectorSprite.h).
// SetContentRoot, ContentRoot and Clear come from ContentLibrary. Main thread only.
#include <string_view>

#include "platform/core/ContentLibrary.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {

class SpriteLibrary : public ContentLibrary<SpriteImage> {
public:
    SpriteLibrary() : ContentLibrary({"sprites", "sprite", "drawing a placeholder"}) {}

    /// Returns the sprite called `name`, loading and rasterizing it on the first call.
    ///
    /// \param name the file name without ".json", under "sprites/"; it may name a subfolder with
    ///             '/' ("ui/button"), but never leave the folder ("..", absolute paths and
    ///             backslashes are refused).
    /// \returns the sprite. A name that is refused, a missing or unreadable file, bad JSON or a
    ///          description that RasterizeSprite refuses writes one error line naming the file and
    ///          the reason, and returns the placeholder (MakePlaceholderSprite) in its place; the
    ///          failure is cached too, so it is reported once. The reference stays valid until
    ///          SetContentRoot or Clear.
    const SpriteImage& Get(std::string_view name) { return Load(name).asset; }

    /// Returns true if `name` was loaded and is not the placeholder. Loads it like Get.
    bool IsLoaded(std::string_view name) { return !Load(name).placeholder; }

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

private:
    const Entry& Load(std::string_view name);

    float resolution_ = 1;
};

}  // namespace zb
