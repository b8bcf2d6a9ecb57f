// The renderer's two caches on their own: what they keep between frames, and their bounds.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/render/ResampleCache.h"
#include "platform/render/TextCache.h"

namespace zb {
namespace {

/// A device that only makes textures, and counts the ones alive.
class TextureCounter : public RenderDevice {
public:
    // Each texture holds a reference to the device's counter, so the device must outlive it. The
    // tests declare the device before the cache, which is therefore destroyed first.
    class Texture : public DeviceTexture {
    public:
        Texture(int w, int h, int& alive) : w_(w), h_(h), alive_(alive) { ++alive_; }
        ~Texture() override { --alive_; }
        int width() const override { return w_; }
        int height() const override { return h_; }

    private:
        int w_, h_;
        int& alive_;
    };

    int alive = 0;

    int width() const override { return 1080; }
    int height() const override { return 1920; }
    std::unique_ptr<DeviceTexture> CreateTexture(const RgbaImage& image, std::string&) override {
        return std::make_unique<Texture>(image.width, image.height, alive);
    }
    // Reports success without touching the texture, which keeps the width and height it was
    // created with.
    bool UpdateTexture(DeviceTexture&, const RgbaImage&, std::string&) override { return true; }
    std::unique_ptr<DeviceTexture> CreateTarget(int w, int h, std::string&) override {
        return std::make_unique<Texture>(w, h, alive);
    }
    std::unique_ptr<DeviceTexture> RenderText(const TextRequest&, std::string&) override {
        return std::make_unique<Texture>(10, 10, alive);
    }
    void SetTarget(DeviceTexture*) override {}
    void Clear(Color) override {}
    void SetClip(std::optional<PixelRect>) override {}
    void DrawQuad(DeviceTexture&, PixelRect, const Affine2&, Color) override {}
    void DrawTriangles(DeviceTexture*, std::span<const DeviceVertex>) override {}
    bool ReadPixels(RgbaImage&, std::string&) override { return false; }
    void Present() override {}
};

// Every byte is 255, which makes opaque white. The width is widened to size_t before multiplying,
// so the byte count is not worked out in int; 8 x 8 gives 256 bytes.
RgbaImage Opaque(int w, int h) { return RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<size_t>(w) * h * 4, 255)}; }

/// The unit square onto a w x h box at (10, 10): the image drawn at that size, unturned.
Affine2 Sized(float w, float h) { return {w, 0, 0, h, 10, 10}; }

// Counts from the entry itself, as a check on the total the cache reports: a 20 x 20 image with
// one tinted copy of the same size comes to 800.
std::int64_t PixelsOf(const ResampleCache::Entry& e) {
    std::int64_t sum = static_cast<std::int64_t>(e.image.width) * e.image.height;
    for (const auto& t : e.tinted) sum += static_cast<std::int64_t>(t.texture->width()) * t.texture->height();
    return sum;
}

TEST(ResampleCache, KeepsOnePlacementPerSizeAndOnlyWhatTheLastFrameDrewOnceOverItsCount) {
    TextureCounter device;
    RgbaImage source = Opaque(8, 8);
    // Four images, with a pixel bound far out of reach, so that the count alone can make Trim drop
    // something.
    ResampleCache cache(device, ResampleLimits{4, 1LL << 40});
    // Sizes within a pixel of each other share their image; each other size makes one.
    ResampleCache::Entry* first = cache.Find(source, Sized(20, 20), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.Find(source, Sized(20.2f, 19.9f), 1), first);
    // Widths 21 to 29 add nine images to the first one.
    for (int i = 1; i < 10; ++i) ASSERT_NE(cache.Find(source, Sized(20.0f + i, 20), 1), nullptr);
    EXPECT_EQ(cache.size(), 10u);
    cache.Trim(1);  // all drawn in the frame that ends: all kept, over the count or not
    EXPECT_EQ(cache.size(), 10u);

    ResampleCache::Entry* a = cache.Find(source, Sized(22, 20), 2);
    ResampleCache::Entry* b = cache.Find(source, Sized(25, 20), 2);
    // Ten images are over the count of four, and just two were drawn in frame 2. The other eight
    // go, so trimming does not stop once it is back at four.
    cache.Trim(2);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(device.alive, 2) << "the dropped images' textures are freed";
    EXPECT_EQ(cache.pixels(), PixelsOf(*a) + PixelsOf(*b));
    // The entry must keep its address through a Trim that drops its neighbours, since the pointers
    // taken before it are compared and read after it.
    EXPECT_EQ(cache.Find(source, Sized(22, 20), 3), a) << "what stayed is found again";

    // Under its count nothing goes, drawn or not.
    cache.Trim(10);
    EXPECT_EQ(cache.size(), 2u);
    cache.Clear();
    EXPECT_EQ(device.alive, 0);
    EXPECT_EQ(cache.pixels(), 0);
}

TEST(ResampleCache, DropsWhatTheLastFrameDidNotDrawOnceOverItsPixels) {
    TextureCounter device;
    RgbaImage source = Opaque(8, 8);
    // Here the count of 100 is out of reach and the 3000 pixels decide.
    ResampleCache cache(device, ResampleLimits{100, 3000});
    ResampleCache::Entry* big = cache.Find(source, Sized(50, 50), 1);  // some 2500 pixels
    ASSERT_NE(big, nullptr);
    cache.Find(source, Sized(10, 10), 1);
    cache.Trim(1);
    EXPECT_EQ(cache.size(), 2u) << "under both bounds";
    // About 2500 + 100 + 900 = 3500 pixels. Dropping the largest would be enough, but both images
    // last drawn in frame 1 go and some 900 pixels stay.
    cache.Find(source, Sized(30, 30), 2);  // now over 3000 pixels
    cache.Trim(2);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_LE(cache.pixels(), 3000);
    EXPECT_EQ(device.alive, 1);
}

TEST(ResampleCache, ATintUsedInTwoFramesRunningGetsACopyCountedInItsPixelsAndForgettingTheSourceDropsAll) {
    TextureCounter device;
    RgbaImage source = Opaque(8, 8), other = Opaque(4, 4);
    ResampleCache cache(device);
    ResampleCache::Entry* e = cache.Find(source, Sized(16, 16), 1);
    ASSERT_NE(e, nullptr);
    const std::int64_t plain = cache.pixels();

    Color tint{1, 0, 0, 1};
    // The tint goes in by reference. With the plain texture handed back it stays as it was, for
    // the device to apply; with a tinted copy it turns white, or the colour would be multiplied in
    // twice.
    DeviceTexture& once = cache.Tinted(source, *e, tint, 1);
    EXPECT_EQ(&once, e->texture.get()) << "a tint seen once is left to the device";
    EXPECT_EQ(tint, (Color{1, 0, 0, 1}));
    DeviceTexture& again = cache.Tinted(source, *e, tint, 2);
    EXPECT_NE(&again, e->texture.get());
    EXPECT_EQ(tint, Color::White()) << "the copy carries the tint";
    EXPECT_EQ(cache.pixels(), 2 * plain);

    // Copies per image stay bounded however many tints come again.
    for (int i = 0; i < 10; ++i) {
        Color t{1, 1, i / 10.0f, 1};
        cache.Tinted(source, *e, t, 3);
        // Tinted may have turned the variable white, so the tint is set again before it is asked
        // for a second time.
        t = {1, 1, i / 10.0f, 1};
        cache.Tinted(source, *e, t, 3);
    }
    EXPECT_LE(e->tinted.size(), 4u);
    EXPECT_EQ(cache.pixels(), PixelsOf(*e));

    ASSERT_NE(cache.Find(other, Sized(8, 8), 3), nullptr);
    // Sources are told apart by address. What remains is the other source's image at its drawn
    // size, 8 x 8 = 64 pixels, not the 16 of the source.
    cache.Forget({&source});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.pixels(), 64);
    EXPECT_EQ(device.alive, 1);
}

TEST(TextCache, RendersEachTextOnceAndOverItsLimitDropsTheOnesTheLastFrameDidNotDraw) {
    TextCache cache(3);
    int rendered = 0;
    auto render = [&] {
        ++rendered;
        TextCache::Entry e;
        e.pixels = Opaque(2, 2);
        e.outlined.push_back({});
        // The outlined image lives on the heap, so its address stays the same when the entry is
        // returned and moved; the test later compares that address.
        e.outlined.back().image = std::make_unique<RgbaImage>(Opaque(4, 4));
        return e;
    };
    // The second "a" is found again, so four requests render three texts.
    for (const char* key : {"a", "b", "c", "a"}) cache.Get(key, 1, render);
    EXPECT_EQ(rendered, 3);
    EXPECT_TRUE(cache.Trim(1).empty()) << "at its limit nothing goes";

    // The fourth text takes the cache over its limit of three, and it is the one drawn in frame 2.
    TextCache::Entry& kept = cache.Get("d", 2, render);
    std::set<const RgbaImage*> expected;
    for (const char* key : {"a", "b", "c"}) {
        TextCache::Entry& e = cache.Get(key, 1, render);  // still drawn last in frame 1
        expected.insert(&e.pixels);
        expected.insert(e.outlined.front().image.get());
    }
    EXPECT_EQ(rendered, 4);
    // Two addresses come back for each of the three dropped texts, six in all. They are compared
    // as addresses and the images behind them are not read.
    std::vector<const RgbaImage*> dropped = cache.Trim(2);
    EXPECT_EQ(std::set<const RgbaImage*>(dropped.begin(), dropped.end()), expected)
        << "the images of the dropped texts, and their outlined ones, are handed back";
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(&cache.Get("d", 3, render), &kept);
    EXPECT_EQ(rendered, 4);
}

}  // namespace
}  // namespace zb
