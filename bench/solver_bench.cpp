// The level solver's simulated frames per second on a heavy level, beside the same level stepped
// frame by frame (no settling, no early stop) as the headless runner steps it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/Solver.h"
#include "level/LevelBuilder.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"

namespace {

std::filesystem::path Content() { return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content"; }
const char* kPesada = "Fase27";  // the most frames of the check

void BM_SolverLevel(benchmark::State& state) {
    std::int64_t quadros = 0;
    for (auto _ : state) {
        auto r = zb::app::ResolverFase(Content(), kPesada);
        if (r.veredito != zb::app::Veredito::Vencivel) state.SkipWithError("the level is not winnable");
        quadros += r.quadros;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(quadros), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolverLevel)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RunnerStepsLevel(benchmark::State& state) {
    zb::Log::SetQuiet(true);
    zb::EngineConfig config;
    config.contentRoot = Content();
    zb::Engine engine(config);
    auto& fisica = engine.AddSystem<zb::PhysicsWorld>();
    std::string erro;
    fisica.LoadSettings(Content() / "physics.json", erro);
    zb::level::RegisterLevelBuilder(engine);
    constexpr int kQuadros = 600;
    std::int64_t quadros = 0;
    for (auto _ : state) {
        if (!engine.LoadSceneNow(kPesada)) state.SkipWithError("the level does not load");
        for (int i = 0; i < kQuadros; ++i) engine.Step(1.0 / 60.0);
        quadros += kQuadros;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(quadros), benchmark::Counter::kIsRate);
    zb::Log::SetQuiet(false);
}
BENCHMARK(BM_RunnerStepsLevel)->Unit(benchmark::kMillisecond);

}  // namespace
