#pragma once
// The images drawn on a software screen, resampled once for the size and turn they are drawn at
// and kept between frames, with tinted copies of the ones drawn again and again with one tint.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/vector/VectorSprite.h"

namespace zb {

/// What a ResampleCache keeps between frames before the images the last frame did not draw go.
struct ResampleLimits {
    size_t images = 512;
    std::int64_t pixels = 48LL * 1024 * 1024;  // of the images and their tinted copies
};

class ResampleCache {
public:
    using Limits = ResampleLimits;
    /// A resampled image with a tint multiplied in, made for a tint asked for again: the
    /// software screen copies an image many times faster than it tints one while copying.
    struct TintedCopy {
        std::uint32_t tint = 0;  // 8-bit R, G, B, A
        std::unique_ptr<DeviceTexture> texture;
        std::uint64_t lastUsed = 0;
    };
    /// A source image resampled for one size and turn on the target (the tint is applied when
    /// drawn).
    struct Entry {
        std::unique_ptr<DeviceTexture> texture;
        RgbaImage image;  // what the texture holds, for tinted copies
        int offsetX = 0, offsetY = 0;
        std::int64_t pixels = 0;  // of the texture and its tinted copies
        bool opaque = false;      // every pixel of the image is opaque
        std::uint64_t lastUsed = 0;
        std::vector<TintedCopy> tinted;
    };

    /// Makes its textures on `device`, which must outlive the cache's entries (Clear them first).
    explicit ResampleCache(RenderDevice& device, Limits limits = Limits{});

    /// `pixels` resampled for the linear part of `unitToTarget`, made now when not kept; marked
    /// as used in `frame`. nullptr when it cannot be made (the device then draws it itself).
    Entry* Find(const RgbaImage& pixels, const Affine2& unitToTarget, std::uint64_t frame);
    /// The texture to draw for `entry` (made from `source`) with `tint` in `frame`: a tinted
    /// copy when one is made (the tint is then already in it, and `tint` becomes white), else
    /// the entry's own.
    DeviceTexture& Tinted(const RgbaImage& source, Entry& entry, Color& tint, std::uint64_t frame);
    /// Forgets the images made from `sources` (images about to be freed: a later image could
    /// take their place in memory).
    void Forget(std::vector<const RgbaImage*> sources);
    /// At the end of `frame`: when over its limits, drops the images that frame did not draw.
    void Trim(std::uint64_t frame);
    void Clear();

    size_t size() const { return entries_.size(); }
    /// Pixels held by the images and their tinted copies.
    std::int64_t pixels() const { return pixels_; }

private:
    struct Key {
        const RgbaImage* source = nullptr;
        int a = 0, b = 0, c = 0, d = 0;  // the linear part of the placement, in steps of kStep
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    /// A tint that an image was drawn with, and the last frame it was.
    struct TintSeen {
        std::uint32_t tint = 0;
        std::uint64_t lastUsed = 0;
    };

    RenderDevice& device_;
    Limits limits_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::int64_t pixels_ = 0;
    std::unordered_map<const RgbaImage*, std::vector<TintSeen>> tintsSeen_;  // by source image
};

}  // namespace zb
