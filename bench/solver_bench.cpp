// The level solver on its heaviest level (the whole judgement: verdict, every shortest solution,
// the first moves and the play at one move a second), beside the same level played once through
// the headless runner: its shortest solution as a script, the gas flowing. The ratio of the two
// times is what judging a level costs in plays of it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "app/Playthrough.h"
#include "app/Runner.h"
#include "app/Solver.h"
#include "level/ControleDeJogo.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

namespace {

std::filesystem::path Content() { return std::filesystem::path(ZUBIRU_SOURCE_DIR) / "content"; }
const char* kPesada = "Fase27";  // the most frames of the check

void BM_SolverLevel(benchmark::State& state) {
    std::int64_t quadros = 0, estados = 0;
    for (auto _ : state) {
        auto r = zb::app::ResolverFase(Content(), kPesada);
        if (r.veredito != zb::app::Veredito::Vencivel) state.SkipWithError("the level is not winnable");
        quadros += r.quadros;
        estados += r.estados;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(quadros), benchmark::Counter::kIsRate);
    state.counters["states/s"] = benchmark::Counter(static_cast<double>(estados), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolverLevel)->Unit(benchmark::kMillisecond)->Iterations(2);

/// The level's shortest solution as a runner script: each swipe or handle drop made with the
/// pointer at the lock's place, then two seconds for the gas to flow, then the end of the level.
std::string Roteiro(zb::Engine& engine, const std::vector<zb::app::Jogada>& jogadas) {
    std::ostringstream s;
    s << "frames 30\n";
    for (const zb::app::Jogada& j : jogadas) {
        zb::GameObject* o = engine.Find("Trava" + std::to_string(j.trava));
        auto* t = o ? o->GetComponent<TravaNew>() : nullptr;
        if (!t) return "";
        zb::Vec3 p = o->transform().position();
        if (j.tipo == zb::app::Jogada::Tipo::Deslizar) {
            float d = 1.5f * static_cast<float>(j.sinal);
            s << "swipe " << p.x << ' ' << p.y << ' ' << (t->Vertical() ? p.x : p.x + d) << ' '
              << (t->Vertical() ? p.y + d : p.y) << " 3\n";
        } else {
            zb::GameObject* estoque = engine.Find("EstoquePuxador");
            zb::GameObject* local = t->LocalPuxadores.size() == 2 ? t->LocalPuxadores[j.ladoDireito ? 1 : 0] : nullptr;
            if (!estoque || !local) return "";
            zb::Vec3 de = estoque->transform().position(), ate = local->transform().position();
            s << "press " << de.x << ' ' << de.y << '\n';
            for (int k = 1; k <= 6; ++k)
                s << "drag " << de.x + (ate.x - de.x) * k / 6 << ' ' << de.y + (ate.y - de.y) * k / 6 << '\n';
            for (int k = 0; k < 6; ++k) s << "drag " << ate.x << ' ' << ate.y << '\n';
            s << "release " << ate.x << ' ' << ate.y << '\n';
        }
        s << "frames 120\n";
    }
    s << "frames 300\n";
    return s.str();
}

void BM_RunnerStepsLevel(benchmark::State& state) {
    zb::Log::SetQuiet(true);
    zb::EngineConfig config;
    config.contentRoot = Content();
    config.headless = true;
    zb::Engine engine(config);
    // Pointer positions in pixels are read back through the level's camera, as on a screen.
    engine.ScreenToWorld = [](zb::Vec2 tela) {
        zb::Camera* camera = zb::Camera::main();
        return camera ? camera->ScreenToWorld(tela) : tela;
    };
    auto& fisica = engine.AddSystem<zb::PhysicsWorld>();
    std::string erro;
    fisica.LoadSettings(Content() / "physics.json", erro);
    zb::level::RegisterLevelBuilder(engine);
    auto solucoes = zb::app::LerArquivoSolucoes(std::filesystem::path(ZUBIRU_SOURCE_DIR) / "tests/levels/solutions.json", erro);
    if (!solucoes || !solucoes->contains(kPesada)) {
        state.SkipWithError("no solution of the level in tests/levels/solutions.json");
        return;
    }
    std::int64_t quadros = 0;
    for (auto _ : state) {
        if (!engine.LoadSceneNow(kPesada)) state.SkipWithError("the level does not load");
        std::vector<zb::app::ScriptLine> linhas;
        if (!zb::app::ParseScript(Roteiro(engine, solucoes->at(kPesada)), linhas, erro)) state.SkipWithError("bad script");
        std::uint64_t antes = engine.frameCount();
        if (!zb::app::RunScript(engine, linhas, erro)) state.SkipWithError("the script does not run");
        quadros += static_cast<std::int64_t>(engine.frameCount() - antes);
        ControleDeJogo* jogo = ControleDeJogo::instance.get();
        if (!jogo || !jogo->JogoAcabou() || jogo->Base() != EstadoFase::Ganhou || jogo->QtdInimigos() > 0) state.SkipWithError("the solution does not win");
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(quadros), benchmark::Counter::kIsRate);
    zb::Log::SetQuiet(false);
}
BENCHMARK(BM_RunnerStepsLevel)->Unit(benchmark::kMillisecond);

}  // namespace
