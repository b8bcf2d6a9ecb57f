#pragma once
// The sprite library: vector sprites by name, rasterized on first use and kept until cleared.
// A sprite named "NAME" is read from CONTENT_ROOT/sprites/NAME.json (format in VectorSprite.h).
// Main thread only.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/render/vector/VectorSprite.h"

namespace zb {

class SpriteLibrary {
public:
    /// Sets the content folder (the one holding "sprites/") and forgets every cached sprite.
    void SetContentRoot(std::filesystem::path contentRoot);

    /// Returns the content folder given to SetContentRoot (empty until then).
    const std::filesystem::path& ContentRoot() const { return root_; }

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
    const SpriteImage& Get(std::string_view name);

    /// Returns true if `name` was loaded and is not the placeholder. Loads it like Get.
    bool IsLoaded(std::string_view name);

    /// Forgets every cached sprite; the next Get loads from the files again.
    void Clear();

private:
    struct Entry {
        SpriteImage sprite;
        bool placeholder = false;
    };
    const Entry& Load(std::string_view name);

    std::filesystem::path root_;
    std::unordered_map<std::string, Entry> cache_;
};

}  // namespace zb
