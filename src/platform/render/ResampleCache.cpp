/*
 * Keeps images already resampled to the size and turn they are drawn at, as device textures, so
 * that a repeated draw copies whole pixels. Find turns a placement into a key and resamples on a
 * miss; Tinted then picks the entry's plain texture or a copy with the colour multiplied in. The
 * total in `pixels_` includes those copies, so whatever adds or drops one must adjust it along
 * with the entry's own count. Sources are known by address alone, so Forget has to run before an
 * image is freed or its pixels change.
 */
#include "platform/render/ResampleCache.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/render/Resample.h"

namespace zb {

namespace {

/// Turned placements are told apart in steps of 1/8 pixel of their size, unturned ones by whole
/// pixels of it (as the screen copies them): finer changes, such as a gentle breathing
/// animation, reuse the resampled image for several frames.
constexpr float kStep = 8;
/// Tinted copies kept per resampled image.
constexpr size_t kMaxTintedCopies = 4;

}  // namespace

ResampleCache::ResampleCache(RenderDevice& device, Limits limits) : device_(device), limits_(limits) {}

size_t ResampleCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>{}(k.source);
    for (int v : {k.a, k.b, k.c, k.d}) h = h * 1000003u ^ std::hash<int>{}(v);
    return h;
}

// The translation of `m` is not in the key: the caller rounds it and adds the entry's offsets. On
// null nothing is stored, so the next call tries again.
ResampleCache::Entry* ResampleCache::Find(const RgbaImage& pixels, const Affine2& m, std::uint64_t frame) {
    auto step = [](float v) { return static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f) * kStep)); };
    Key key{&pixels, step(m.a), step(m.b), step(m.c), step(m.d)};
    // Shears under 1/16 pixel have rounded to 0 here. A width of 100.3 then becomes 100 (key 800),
    // where a turned placement would keep 802, that is 100.25.
    if (key.b == 0 && key.c == 0) {
        key.a = step(std::round(m.a));
        key.d = step(std::round(m.d));
    }
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        // Built from the key, not from `m`, so the image is the same whichever placement sharing
        // the key came first.
        LinearPart linear{key.a / kStep, key.b / kStep, key.c / kStep, key.d / kStep};
        PlacedImage img;
        if (!Place(pixels, linear, img)) return nullptr;
        Entry entry;
        std::string error;
        entry.texture = device_.CreateTexture(img.image, error);
        if (!entry.texture) return nullptr;  // the device draws it itself
        entry.offsetX = img.offsetX;
        entry.offsetY = img.offsetY;
        entry.pixels = static_cast<std::int64_t>(img.image.width) * img.image.height;
        entry.image = std::move(img.image);
        entry.opaque = true;
        for (size_t i = 3; i < entry.image.rgba.size() && entry.opaque; i += 4) entry.opaque = entry.image.rgba[i] == 255;
        pixels_ += entry.pixels;
        it = entries_.emplace(key, std::move(entry)).first;
    }
    it->second.lastUsed = frame;
    return &it->second;
}

// `tint` is also a result: it turns white when the returned texture already holds the colour, and
// otherwise stays for the device to apply.
DeviceTexture& ResampleCache::Tinted(const RgbaImage& source, Entry& entry, Color& tint, std::uint64_t frame) {
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::uint32_t r = channel(tint.r), g = channel(tint.g), b = channel(tint.b), a = channel(tint.a);
    std::uint32_t packed = r << 24 | g << 16 | b << 8 | a;
    if (packed == 0xffffffffu) return *entry.texture;
    auto made = std::find_if(entry.tinted.begin(), entry.tinted.end(), [&](const TintedCopy& t) { return t.tint == packed; });
    if (made != entry.tinted.end()) {
        made->lastUsed = frame;
        tint = Color::White();
        return *made->texture;
    }
    // A tint is multiplied in once the image is drawn with it a second time, this frame or the
    // last, at any size: a fade passes through a new tint every frame and is left to the device.
    auto& seen = tintsSeen_[&source];
    auto it = std::find_if(seen.begin(), seen.end(), [&](const TintSeen& t) { return t.tint == packed; });
    // Read before `lastUsed` is updated below. A tint last seen in frame 10 counts again in frames
    // 10 and 11, but not in 12.
    bool again = it != seen.end() && it->lastUsed + 1 >= frame;
    if (it == seen.end()) {
        if (seen.size() >= kMaxTintedCopies)
            seen.erase(std::min_element(seen.begin(), seen.end(),
                                        [](const TintSeen& x, const TintSeen& y) { return x.lastUsed < y.lastUsed; }));
        it = seen.insert(seen.end(), TintSeen{packed, frame});
    }
    it->lastUsed = frame;
    if (!again) return *entry.texture;

    RgbaImage copy = entry.image;
    const std::uint32_t mul[4] = {r, g, b, a};
    // Adding 127 rounds to the nearest value: 200 under a factor of 199 gives 39927 / 255 = 156.
    for (size_t i = 0; i < copy.rgba.size(); ++i) copy.rgba[i] = static_cast<std::uint8_t>((copy.rgba[i] * mul[i & 3] + 127) / 255);
    std::string error;
    auto texture = device_.CreateTexture(copy, error);
    if (!texture) return *entry.texture;
    std::int64_t px = static_cast<std::int64_t>(copy.width) * copy.height;
    // Copies have the size of the entry's image, so the dropped one frees exactly `px`.
    if (entry.tinted.size() >= kMaxTintedCopies) {
        entry.tinted.erase(std::min_element(entry.tinted.begin(), entry.tinted.end(),
                                            [](const TintedCopy& x, const TintedCopy& y) { return x.lastUsed < y.lastUsed; }));
        entry.pixels -= px;
        pixels_ -= px;
    }
    entry.tinted.push_back({packed, std::move(texture), frame});
    entry.pixels += px;
    pixels_ += px;
    tint = Color::White();
    return *entry.tinted.back().texture;
}

// Without this, a new image allocated at an old address would find the former one's entries.
void ResampleCache::Forget(std::vector<const RgbaImage*> sources) {
    std::sort(sources.begin(), sources.end());
    for (const RgbaImage* d : sources) tintsSeen_.erase(d);
    std::erase_if(entries_, [&](const auto& kv) {
        if (!std::binary_search(sources.begin(), sources.end(), kv.first.source)) return false;
        pixels_ -= kv.second.pixels;
        return true;
    });
}

// Past either limit, everything last used before `frame` goes, not just the excess; entries of the
// current frame stay even if they alone exceed it.
void ResampleCache::Trim(std::uint64_t frame) {
    if (entries_.size() > limits_.images || pixels_ > limits_.pixels)
        std::erase_if(entries_, [&](const auto& kv) {
            if (kv.second.lastUsed >= frame) return false;
            pixels_ -= kv.second.pixels;
            return true;
        });
}

void ResampleCache::Clear() {
    entries_.clear();
    pixels_ = 0;
    tintsSeen_.clear();
}

}  // namespace zb
