// Random pointer input through the shipped levels that hold spare handles, in the started game:
// presses on the stock with or without a spare handle left, drags with several touches, releases
// outside the window, presses and clicks on the interface's buttons whether they show or not, and
// during the end sequences. A spare handle is spent only by a drop that places a handle, and a
// battery only by a retry that reopens the level.
#include <gtest/gtest.h>

#include <random>

#include "app/Game.h"
#include "level/ControleDeJogo.h"
#include "locks/TravaNew.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Widgets.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"

using namespace zb;

namespace {
constexpr int kQuadros = 20000;

struct Visita {
    std::string cena;
    std::vector<TravaNew*> travas;
    std::vector<bool> travadaNoInicio;
    int puxadores = 0;
    ControleDeJogo* jogo = nullptr;
    zb::Weak<ControleDeJogo> vivo;  // cleared when the level's scene goes
};

Visita Observar(Engine& e) {
    Visita v;
    v.cena = e.activeScene().name;
    v.jogo = ControleDeJogo::instance.get();
    v.vivo = v.jogo;
    if (!v.jogo) return v;
    v.puxadores = v.jogo->QtdPuxadores();
    for (GameObject* raiz : e.Roots())
        for (TravaNew* t : raiz->GetComponentsInChildren<TravaNew>(true)) {
            v.travas.push_back(t);
            v.travadaNoInicio.push_back(t->Travado);
        }
    return v;
}
}  // namespace

TEST(PuxadorNivel, RandomPointerInputThroughRealLevelsNeverSpendsTwice) {
    test::TempDir data;
    test::Recorder rec;
    app::GameOptions options;
    options.dataDir = data.path();
    options.clock = "2026-12-23T10:00:00Z";
    options.offline = true;
    options.settings = data.path() / "no-settings.json";
    app::Game game;
    std::string error;
    ASSERT_TRUE(game.Start(options, error)) << error;
    Renderer* screen = CreateHeadlessScreen(game.engine(), error);  // the interface's hit tests
    ASSERT_NE(screen, nullptr) << error;
    screen->SetDrawEveryFrame(false);
    ASSERT_TRUE(game.OpenFirstScene());
    Engine& e = game.engine();
    const std::vector<std::string> niveis = {"Fase1", "Fase3"};
    int proximo = 0;
    auto abrir = [&] {
        ASSERT_TRUE(e.LoadSceneNow(niveis[static_cast<size_t>(proximo++ % 2)])) << e.lastLoadError();
    };
    abrir();
    e.RunFrames(2);
    Visita v = Observar(e);
    ASSERT_NE(v.jogo, nullptr);
    ASSERT_GT(v.puxadores, 0) << v.cena << " holds spare handles";
    // Offline, the start-up reports its missing sign-in and cloud services; only later errors count.
    rec.errors.clear();

    SalvarDados* dados = SalvarDados::instance.get();
    ASSERT_NE(dados, nullptr);
    int pilhas = dados->LoadQtdPilhas();
    std::mt19937 rng(7);
    auto uniforme = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto chance = [&](float p) { return uniforme(0, 1) < p; };
    auto& in = e.input();
    const Vec2 tela{static_cast<float>(e.config().screenWidth), static_cast<float>(e.config().screenHeight)};
    int quadros = 0, cenas = 0, quedas = 0, retentativas = 0, fins = 0;

    // A place worth pressing: the stock, a slot, a lock, a button (shown or not) or anywhere.
    auto alvo = [&]() -> Vec2 {
        Camera* cam = Camera::main();
        auto mundo = [&](Vec3 p) { return cam ? cam->WorldToScreen(p.xy()) : p.xy(); };
        float r = uniforme(0, 1);
        if (r < 0.25f) {
            if (GameObject* estoque = e.Find("EstoquePuxador")) return mundo(estoque->transform().position());
        } else if (r < 0.5f && !v.travas.empty()) {
            TravaNew* t = v.travas[static_cast<size_t>(uniforme(0, static_cast<float>(v.travas.size()) - 0.01f))];
            GameObject* local = t->LocalPuxadores[chance(0.5f) ? 1 : 0];
            return mundo(chance(0.6f) ? local->transform().position() : t->transform().position());
        } else if (r < 0.7f) {
            std::vector<Button*> botoes;
            for (Component* c : e.components())
                if (auto* b = dynamic_cast<Button*>(c)) botoes.push_back(b);
            if (!botoes.empty()) {
                Button* b = botoes[static_cast<size_t>(uniforme(0, static_cast<float>(botoes.size()) - 0.01f))];
                Vec3 p = b->gameObject().transform().position();
                // Interface positions are reference pixels from the middle, y up.
                return {tela.x * 0.5f + p.x * tela.y / 1920.0f, tela.y * 0.5f - p.y * tela.y / 1920.0f};
            }
        }
        return {uniforme(-100, tela.x + 100), uniforme(-100, tela.y + 100)};
    };
    auto quadro = [&] {
        e.Step(1.0 / 60.0);
        ++quadros;
        // A scene change: only a retry of the same level costs a battery.
        if (!v.vivo) {
            std::string antes = v.cena;
            ++cenas;
            int restam = dados->LoadQtdPilhas();
            if (e.activeScene().name == antes) {
                ++retentativas;
                EXPECT_EQ(restam, pilhas - 1) << "a retry spends one battery, frame " << quadros;
            } else {
                EXPECT_EQ(restam, pilhas) << "leaving for " << e.activeScene().name << " is free, frame " << quadros;
            }
            pilhas = restam;
            if (e.activeScene().name != niveis[0] && e.activeScene().name != niveis[1]) {
                abrir();
            }
            v = Observar(e);
            return;
        }
        if (!v.jogo) return;
        int abertas = 0;
        for (size_t i = 0; i < v.travas.size(); ++i) abertas += v.travadaNoInicio[i] && !v.travas[i]->Travado;
        ASSERT_GE(v.jogo->QtdPuxadores(), 0) << "frame " << quadros;
        ASSERT_EQ(v.jogo->QtdPuxadores(), v.puxadores - abertas) << "one spare handle per placed handle, frame " << quadros;
        quedas = std::max(quedas, abertas);
        ASSERT_EQ(dados->LoadQtdPilhas(), pilhas) << "no battery spent inside a level, frame " << quadros;
    };

    while (quadros < kQuadros && !HasFatalFailure()) {
        bool fim = v.jogo && v.jogo->JogoAcabou();
        fins += fim;
        Vec2 inicio = alvo(), destino = alvo();
        in.pointer = inicio;
        in.buttonDown = in.buttonHeld = true;
        in.touchCount = 1;
        quadro();
        int passos = static_cast<int>(uniforme(1, 25));
        int espera = static_cast<int>(uniforme(0, 8));
        for (int s = 1; s <= passos + espera && quadros < kQuadros && !HasFatalFailure(); ++s) {
            float k = std::min(1.0f, static_cast<float>(s) / static_cast<float>(passos));
            in.pointer = inicio + (destino - inicio) * k;
            in.buttonHeld = true;
            in.touchCount = chance(0.1f) ? 2 + static_cast<int>(uniforme(0, 2)) : 1;
            in.buttonDown = chance(0.02f);
            quadro();
        }
        if (chance(0.1f)) in.pointer = {tela.x + 500, -300};  // released outside the window
        in.buttonHeld = false;
        in.buttonUp = true;
        in.touchCount = 0;
        quadro();
        // Now and then a click straight on a button that shows, twice in a row.
        if (chance(0.08f)) {
            std::vector<GameObject*> botoes;
            for (Component* c : e.components())
                if (auto* b = dynamic_cast<Button*>(c); b && b->gameObject().activeInHierarchy()) botoes.push_back(&b->gameObject());
            if (!botoes.empty()) {
                GameObject* b = botoes[static_cast<size_t>(uniforme(0, static_cast<float>(botoes.size()) - 0.01f))];
                b->SendClick();
                b->SendClick();
                quadro();
            }
        }
        for (int f = static_cast<int>(uniforme(0, fim ? 40 : 4)); f > 0 && quadros < kQuadros; --f) quadro();
    }
    EXPECT_GT(quedas, 0) << "the random input did place spare handles";
    EXPECT_GT(cenas, 3) << "levels were left and opened again";
    EXPECT_GT(fins, 0) << "input reached the end sequences";
    RecordProperty("retries", retentativas);
    for (const std::string& erro : rec.errors) ADD_FAILURE() << erro;
}
