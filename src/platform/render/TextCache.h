#pragma once
// Rendered texts kept between frames, by what they were rendered from, with the outlined
// images made of them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/RenderDevice.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {

class TextCache {
public:
    /// An outlined text made into one image: its letters stamped around it in the outline
    /// colour, then laid over in the text colour, so that it is copied once instead of nine times.
    struct OutlinedText {
        std::uint32_t outline = 0, colour = 0;  // 8-bit R, G, B, A
        std::array<int, 16> offsets{};          // of the eight stamps, whole pixels
        std::unique_ptr<RgbaImage> image;
        int margin = 0;                         // pixels around the letters' own image
        std::uint64_t lastUsed = 0;
    };
    struct Entry {
        std::unique_ptr<DeviceTexture> texture;  // nullptr: could not be rendered
        RgbaImage pixels;                        // what the texture holds (empty: not known)
        std::uint64_t lastUsed = 0;
        std::vector<OutlinedText> outlined;
    };

    /// Keeps up to `limit` texts between frames before the ones the last frame did not draw go.
    explicit TextCache(size_t limit = 256) : limit_(limit) {}

    /// The text kept under `key`, made by `render` when there is none; marked as used in `frame`.
    Entry& Get(const std::string& key, std::uint64_t frame, const std::function<Entry()>& render);
    /// At the end of `frame`: when over its limit, drops the texts that frame did not draw, and
    /// returns the images that went with them.
    std::vector<const RgbaImage*> Trim(std::uint64_t frame);
    void Clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    size_t limit_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace zb
