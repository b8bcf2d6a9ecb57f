// A frame of a 1080 x 1920 scene with 300 sprites and 50 text labels drawn through the software
// renderer (the headless screen), beside a plain clear-and-present of a software screen of the
// same size. A second frame figure changes every label each frame, so that every text is
// rendered anew, as a countdown label is; a third leaves the scene still, so that the frame is
// not drawn again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "platform/ui/Widgets.h"

namespace {

constexpr int kSprites = 300;
constexpr int kTexts = 50;

nlohmann::json BusyScene() {
    const char* sprites[] = {"example_coin", "example_battery", "example_lock_bar", "sample_hero", "sample_gas"};
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Main Camera"},
                       {"tag", "MainCamera"},
                       {"components", {{{"type", "Camera"}, {"orthographicSize", 9.6}}}}});
    for (int i = 0; i < kSprites; ++i) {
        float x = -5 + (i * 37 % 100) / 10.0f, y = -9 + (i * 53 % 180) / 10.0f;
        objects.push_back({{"name", "S" + std::to_string(i)},
                           {"position", {x, y, 0}},
                           {"rotation", i % 4 == 0 ? 30.0 * (i % 12) : 0.0},
                           {"components",
                            {{{"type", "SpriteRenderer"}, {"sprite", sprites[i % 5]}, {"sortingOrder", i % 7},
                              {"color", {1, 1, 1, i % 3 == 0 ? 0.6 : 1.0}}}}}});
    }
    nlohmann::json labels = nlohmann::json::array();
    for (int i = 0; i < kTexts; ++i)
        labels.push_back({{"name", "T" + std::to_string(i)},
                          {"position", {-300 + (i % 5) * 150, 900 - (i / 5) * 180, 0}},
                          {"components",
                           {{{"type", "RectTransform"}, {"size", {300, 80}}},
                            {{"type", "Text"}, {"text", "Fase " + std::to_string(i + 1)}, {"fontSize", 40}}}}});
    objects.push_back({{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", labels}});
    return {{"objects", objects}};
}

struct BusyFrame {
    BusyFrame() {
        zb::Log::SetQuiet(true);
        zb::EngineConfig config;
        config.contentRoot = std::string(ZUBIRU_SOURCE_DIR) + "/content";
        engine = std::make_unique<zb::Engine>(config);
        std::string error;
        renderer = zb::CreateHeadlessScreen(*engine, error);
        if (!renderer) throw std::runtime_error(error);
        engine->LoadSceneFromJson("Bench", BusyScene());
        engine->RunFrames(2);  // sprites rasterized and texts rendered once
    }
    std::unique_ptr<zb::Engine> engine;
    zb::Renderer* renderer = nullptr;
};

void BM_HeadlessFrameWith300SpritesAnd50Texts(benchmark::State& state) {
    BusyFrame f;
    for (auto _ : state) {
        f.renderer->Invalidate();  // the scene is still: without this the frame would not be drawn
        f.engine->Step(1.0 / 60.0);
    }
}
BENCHMARK(BM_HeadlessFrameWith300SpritesAnd50Texts)->Unit(benchmark::kMillisecond);

// The same still scene left alone: the frame's logic and the check that nothing drawn changed.
void BM_HeadlessStillFrameWith300SpritesAnd50Texts(benchmark::State& state) {
    BusyFrame f;
    for (auto _ : state) f.engine->Step(1.0 / 60.0);
    if (f.renderer->framesPresented() > 2) state.SkipWithError("a still frame was drawn");
}
BENCHMARK(BM_HeadlessStillFrameWith300SpritesAnd50Texts)->Unit(benchmark::kMicrosecond);

void BM_HeadlessFrameWith300SpritesAnd50ChangingTexts(benchmark::State& state) {
    BusyFrame f;
    std::vector<zb::Text*> texts;
    for (int i = 0; i < kTexts; ++i) texts.push_back(f.engine->Find("Canvas/T" + std::to_string(i))->GetComponent<zb::Text>());
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (zb::Text* t : texts) t->SetText(std::to_string(n));
        f.engine->Step(1.0 / 60.0);
    }
}
BENCHMARK(BM_HeadlessFrameWith300SpritesAnd50ChangingTexts)->Unit(benchmark::kMillisecond);

void BM_Baseline_SoftwareClearAndPresent1080x1920(benchmark::State& state) {
    std::string error;
    auto device = zb::SdlRenderDevice::CreateSoftware(1080, 1920, error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        device->SetTarget(nullptr);
        device->Clear({0.1f, 0.1f, 0.15f, 1});
        device->Present();
    }
}
BENCHMARK(BM_Baseline_SoftwareClearAndPresent1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace
