// A level frame with gas flowing: logic and physics alone, and drawn at 1080 x 1920 with the gas
// effect; the gas effect beside a plain copy of the same pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "level/MetaballCameraEffect.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

namespace {

std::filesystem::path Content() { return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content"; }

/// Fase4 (three paths, a junction, two enemies) with its main lock opened, so the gas flows.
struct Nivel {
    std::unique_ptr<zb::Engine> engine;
    explicit Nivel(bool desenhar) {
        zb::Log::SetQuiet(true);
        zb::EngineConfig config;
        config.contentRoot = Content();
        engine = std::make_unique<zb::Engine>(config);
        engine->AddSystem<zb::PhysicsWorld>();
        if (desenhar) {
            std::string error;
            if (!zb::CreateHeadlessScreen(*engine, error)) zb::Log::Error(error);
        }
        zb::level::RegisterLevelBuilder(*engine);
        Reabrir();
    }
    void Reabrir() {
        engine->LoadSceneNow("Fase4");
        engine->RunFrames(2);
        // Both locks open at once: every path of the level carries gas.
        for (const char* nome : {"Trava1", "Trava2"})
            if (zb::GameObject* t = engine->Find(nome)) t->GetComponent<TravaNew>()->PosPuxador->gameObject().SetActive(false);
        engine->RunFrames(30);  // the gas is well under way
    }
};

void Frames(benchmark::State& state, bool desenhar) {
    Nivel nivel(desenhar);
    int n = 0;
    for (auto _ : state) {
        nivel.engine->Step(1.0 / 60.0);
        if (++n == 90) {  // before the gas reaches its ends, start the flow again
            state.PauseTiming();
            nivel.Reabrir();
            n = 0;
            state.ResumeTiming();
        }
    }
}

void BM_Fase4FrameWithGasFlowing_LogicAndPhysics(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_Fase4FrameWithGasFlowing_LogicAndPhysics)->Unit(benchmark::kMicrosecond);

void BM_Fase4FrameWithGasFlowing_Drawn1080x1920(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_Fase4FrameWithGasFlowing_Drawn1080x1920)->Unit(benchmark::kMillisecond);

/// A 1080 x 1920 gas image: forty soft blobs along a bent pipe, the rest clear.
std::vector<std::uint8_t> ImagemDeGas() {
    const int w = 1080, h = 1920;
    std::vector<std::uint8_t> img(static_cast<size_t>(w) * h * 4, 0);
    for (int b = 0; b < 40; ++b) {
        float cx = 300 + b * 12.0f, cy = 500 + 600 * std::sin(b * 0.1f);
        for (int y = static_cast<int>(cy) - 40; y < cy + 40; ++y)
            for (int x = static_cast<int>(cx) - 40; x < cx + 40; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                float d = std::hypot(x - cx, y - cy) / 40.0f;
                if (d >= 1) continue;
                auto& a = img[(static_cast<size_t>(y) * w + x) * 4 + 3];
                a = static_cast<std::uint8_t>(std::min(255.0f, a + 255 * (1 - d)));
            }
    }
    return img;
}

void BM_GasEffect1080x1920(benchmark::State& state) {
    auto src = ImagemDeGas();
    std::vector<std::uint8_t> dst(src.size());
    zb::PixelView s{1080, 1920, src}, d{1080, 1920, dst};
    MetaballCameraEffect::Ajustes ajustes;
    MetaballCameraEffect::Buffers buffers;
    for (auto _ : state) {
        MetaballCameraEffect::Aplicar(s, d, ajustes, buffers);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_GasEffect1080x1920)->Unit(benchmark::kMillisecond);

void BM_Baseline_PlainCopy1080x1920(benchmark::State& state) {
    auto src = ImagemDeGas();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Baseline_PlainCopy1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace
