// Loading vector sprites: rasterizing 50 sprites of mixed shapes at 128 x 128 pixels, beside a
// plain fill of the same number of pixels as the baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/vector/VectorSprite.h"

namespace {

using nlohmann::json;

constexpr int kSprites = 50;
// Matches the sprites' size of 1.28 units at 100 pixels per unit. It feeds only the baseline
// images and the pixel counters, so changing it alone does not resize the rasterized sprites.
constexpr int kSide = 128;  // pixels

// A star with `points` tips, as a polygon around the origin.
json Star(int points, double outer, double inner) {
    json list = json::array();
    // Tips and notches alternate, so five tips give ten vertices, 36 degrees apart. Even k takes
    // the outer radius, odd k the inner.
    for (int k = 0; k < points * 2; ++k) {
        double r = k % 2 == 0 ? outer : inner;
        // Starting at a quarter turn puts the first tip at (0, outer).
        double a = 1.5707963 + k * 3.14159265 / points;
        list.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return list;
}

// Fifty different sprites in the spirit of the game's art: panels, coins, bars, stars and pipes.
std::vector<json> MakeSprites() {
    std::vector<json> sprites;
    for (int i = 0; i < kSprites; ++i) {
        // Runs from 0 to 0.98 over the fifty sprites; the cast avoids an integer division that
        // would always give 0.
        double t = i / double(kSprites);
        json shapes = json::array();
        // The height grows from 0.9 to 1.096. The rotation is (10 * i) % 45, so sprite 5 gets 50 %
        // 45 = 5.
        shapes.push_back({{"type", "rect"},
                          {"size", {1.1, 0.9 + 0.2 * t}},
                          {"radius", {0.2, 0.05, 0.2, 0.05 + 0.1 * t}},
                          {"rotation", 10 * i % 45},
                          {"fill", {{"type", "linear"}, {"stops", {"#e8edf2", "#8893a0", "#4a545e"}}}},
                          {"outline", {{"color", "#20262c"}, {"width", 0.04}}}});
        shapes.push_back({{"type", "circle"},
                          {"center", {-0.2 + 0.3 * t, 0.1}},
                          {"radius", 0.3},
                          {"fill", {{"type", "radial"}, {"stops", {"#fff3a6", "#f7c531", "#c98a0c"}}}},
                          {"outline", {{"color", "#8a5a06"}, {"width", 0.03}, {"align", "inside"}}}});
        // Tips cycle through 5, 6, 7 and 8, while the rotation climbs by 7 per sprite to 343
        // without wrapping.
        shapes.push_back({{"type", "polygon"},
                          {"points", Star(5 + i % 4, 0.28, 0.12)},
                          {"offset", {0.25, -0.2}},
                          {"rotation", 7 * i},
                          {"fill", "#fff7c2"},
                          {"outline", {{"color", "#a86f08"}, {"width", 0.02}}}});
        // Odd sprites get round caps and even ones butt caps, so both cap styles are in the timed
        // set.
        shapes.push_back({{"type", "line"},
                          {"points", {{-0.5, -0.4}, {-0.1, -0.3 + 0.1 * t}, {0.2, -0.45}, {0.5, -0.35}}},
                          {"width", 0.06},
                          {"cap", i % 2 ? "round" : "butt"},
                          {"color", "#3b7dd8"}});
        // Identical in every sprite, and the only shape given an opacity.
        shapes.push_back({{"type", "ellipse"},
                          {"center", {-0.25, 0.3}},
                          {"radii", {0.15, 0.06}},
                          {"rotation", 30},
                          {"fill", "#ffffff"},
                          {"opacity", 0.5}});
        sprites.push_back({{"size", {1.28, 1.28}}, {"pixelsPerUnit", 100}, {"shapes", shapes}});
    }
    return sprites;
}

void BM_RasterizeFiftySprites(benchmark::State& state) {
    // The descriptions are built before the loop, so making the JSON is not timed. One iteration
    // covers the whole set, and the reported time is for fifty sprites, not one.
    const std::vector<json> sprites = MakeSprites();
    for (auto _ : state) {
        for (const json& description : sprites) {
            std::string error;
            auto sprite = zb::RasterizeSprite(description, error);
            // Returning leaves both loops at once; a break would end only the inner one and carry
            // on after the error.
            if (!sprite) {
                state.SkipWithError(error.c_str());
                return;
            }
            benchmark::DoNotOptimize(sprite->image.rgba.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    // kIsRate divides the total by the elapsed time, giving pixels per second. One iteration
    // counts 50 * 128 * 128 = 819,200 pixels.
    state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * kSprites * kSide * kSide,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RasterizeFiftySprites)->Unit(benchmark::kMillisecond);

// Baseline: the same 50 images allocated and filled with one colour.
void BM_FillFiftySpriteImages(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            // The allocation sits inside the timed loop on purpose of comparison with whole
            // images: 128 * 128 * 4 = 65,536 bytes, which the vector zeroes before the fill below
            // writes them again.
            zb::RgbaImage image{kSide, kSide, std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4)};
            for (std::size_t p = 0; p < image.rgba.size(); p += 4) {
                image.rgba[p + 0] = 200;
                image.rgba[p + 1] = 120;
                // Differs from image to image; i stays below 50, so it fits the byte.
                image.rgba[p + 2] = std::uint8_t(i);
                image.rgba[p + 3] = 255;
            }
            benchmark::DoNotOptimize(image.rgba.data());
        }
    }
    // Items and pixels are counted as in the rasterizing benchmark, so the rates of the two can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * kSprites * kSide * kSide,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillFiftySpriteImages)->Unit(benchmark::kMillisecond);

}  // namespace
