// Opening the level map with 100 levels in the build, from the scene's start to its first drawn
// frame on the headless screen (save store and energy controller in place, a fresh data folder),
// beside the same engine opening an empty scene and drawing its first frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"

namespace {

std::filesystem::path Content() { return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content"; }

struct Mundo {
    std::filesystem::path pasta;
    std::unique_ptr<zb::Engine> engine;

    Mundo() {
        zb::Log::SetQuiet(true);
        pasta = std::filesystem::temp_directory_path() / ("zubiru_bench_mapa_" + std::to_string(::getpid()));
        std::filesystem::create_directories(pasta);
        zb::DataFolder::SetRoot(pasta);
        zb::Prefs::DeleteAll();
        zb::Clock::SetManual(*zb::Clock::ParseIso("2026-12-23T10:00:00Z"));
        zb::EngineConfig config;
        config.contentRoot = Content();
        engine = std::make_unique<zb::Engine>(config);
        std::vector<std::string> build = {"Menu", "MenuFases"};
        for (int n = 1; n <= 100; ++n) build.push_back("Fase" + std::to_string(n));
        engine->SetBuildList(build);
        std::string error;
        if (!zb::CreateHeadlessScreen(*engine, error)) throw std::runtime_error(error);
        nlohmann::json persistentes = {
            {"name", "Persistentes"},
            {"components", {{{"type", "CenaAtual"}}, {{"type", "SalvarDados"}}, {{"type", "ControleEnergia"}}}}};
        engine->LoadSceneFromJson("Menu", {{"objects", {persistentes}}}, 0);
        engine->RunFrames(1);
    }
    ~Mundo() {
        engine.reset();
        zb::Prefs::DeleteAll();
        zb::DataFolder::SetRoot({});
        std::error_code ec;
        std::filesystem::remove_all(pasta, ec);
        zb::Clock::SetSystem();
    }
};

void BM_AbrirMenuFasesCom100Fases(benchmark::State& state) {
    Mundo mundo;
    // The first opening rasterizes the sprites; every later one finds them cached, as in play.
    mundo.engine->LoadSceneNow("MenuFases");
    mundo.engine->RunFrames(1);
    for (auto _ : state) {
        mundo.engine->LoadSceneNow("MenuFases");
        mundo.engine->RunFrames(1);
    }
}
BENCHMARK(BM_AbrirMenuFasesCom100Fases)->Unit(benchmark::kMillisecond);

void BM_Baseline_CenaVaziaAtePrimeiroQuadro(benchmark::State& state) {
    Mundo mundo;
    const nlohmann::json vazia = {{"objects", nlohmann::json::array()}};
    for (auto _ : state) {
        mundo.engine->LoadSceneFromJson("Vazia", vazia, 1);
        mundo.engine->RunFrames(1);
    }
}
BENCHMARK(BM_Baseline_CenaVaziaAtePrimeiroQuadro)->Unit(benchmark::kMillisecond);

}  // namespace
