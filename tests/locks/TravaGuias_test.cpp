// Locks whose bar travels in three steps: each pull moves the carrier one step toward the handle and
// leaves the lock ready, the gas stays held while the bar still crosses the pipe, and the pull that
// takes the far end past the guide fades the lock out and lets the gas reach the enemy.
#include <gtest/gtest.h>

#include <cmath>

#include "level/LevelFixture.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"

using namespace zb;
using nlohmann::json;

namespace {
struct Caso {
    const char* nome;
    const char* trava;     // the lock's description
    const char* caminho;   // the one gas path, through the lock
    Vec2 inimigo;          // just past the end of the path
};

const Caso kCasos[] = {
    {"horizontal, left handle", R"({"at": [0, 0], "handle": "left", "tamanhoFerro": 3, "PosFerro": 0.8, "QtdGuias": 3})",
     R"({"start": [0, 0.25], "pieces": [{"cano": "reto", "to": [0, -4]}]})", {0, -4.2f}},
    {"horizontal, right handle", R"({"at": [0, 0], "handle": "right", "tamanhoFerro": 3, "PosFerro": -0.8, "QtdGuias": 3})",
     R"({"start": [0, 0.25], "pieces": [{"cano": "reto", "to": [0, -4]}]})", {0, -4.2f}},
    {"upright, upper handle", R"({"at": [0, 0], "angle": 90, "handle": "right", "tamanhoFerro": 3, "PosFerro": -0.8, "QtdGuias": 3})",
     R"({"start": [-0.25, 0], "pieces": [{"cano": "reto", "to": [-3.5, 0]}]})", {-3.7f, 0}},
    {"double lock, right handle", R"({"at": [-1, 0], "handle": "right", "tamanhoFerro": 3, "PosFerro": 0.5, "QtdGuias": 3, "double": [1, 0]})",
     R"({"start": [0, 0.25], "pieces": [{"cano": "reto", "to": [0, -4]}]})", {0, -4.2f}},
};

json Nivel(const Caso& c) {
    json d = json::parse(R"({"name": "FaseTresGuias", "hero": {"at": [3, -6]}})");
    d["paths"] = json::array({json::parse(c.caminho)});
    d["locks"] = json::array({json::parse(c.trava)});
    d["enemies"] = json::array({{{"at", {c.inimigo.x, c.inimigo.y}}}});
    return d;
}

/// The carrier's place along the lock's own axis, world units (up or right counts positive).
float AoLongo(const TravaNew& t) {
    Vec3 p = t.PosPuxador->position();
    return t.Horizontal() ? p.x : p.y;
}
}  // namespace

TEST(TravaGuias, ThreeStepsEachLeaveTheLockReadyAndTheThirdOpensIt) {
    for (const Caso& c : kCasos) {
        SCOPED_TRACE(c.nome);
        test::Recorder rec;
        test::LevelGame game;
        std::string error;
        auto scene = level::BuildLevel(Nivel(c), test::ContentRoot(), error);
        ASSERT_TRUE(scene) << error;
        ASSERT_TRUE(game.Load(*scene, "FaseTresGuias")) << game.engine().lastLoadError();
        game.Frames(2);
        TravaNew* t = game.Path("Trava1")->GetComponent<TravaNew>();
        ASSERT_NE(t, nullptr);
        ASSERT_FALSE(t->Travado);
        EXPECT_FLOAT_EQ(t->move, 1.0f) << "three steps of a bar of length 3";
        GameObject* gas = game.Path("Gas1");
        ASSERT_NE(gas, nullptr);
        const Vec3 gasInicio = gas->transform().position();

        // The pull runs toward the placed handle: right or up for a right handle.
        const Vec2 eixo = t->Horizontal() ? Vec2{1, 0} : Vec2{0, 1};
        const float sinal = t->direita ? 1.0f : -1.0f;
        auto puxar = [&] {
            Vec2 p = t->transform().position().xy();
            game.Swipe(p, p + eixo * (1.0f * sinal), 4);
            game.Frames(40);
        };

        float antes = AoLongo(*t);
        for (int passo = 1; passo <= 2; ++passo) {
            SCOPED_TRACE("pull " + std::to_string(passo));
            puxar();
            float depois = AoLongo(*t);
            EXPECT_NEAR((depois - antes) * sinal, t->move, t->vel + 1e-4f) << "one step, with at most one frame's overshoot";
            EXPECT_FALSE(t->podeMover) << "the step ended and the lock is ready";
            EXPECT_FALSE(t->Destruiu);
            EXPECT_TRUE(t->PosPuxador->gameObject().activeSelf());
            EXPECT_EQ(gas->transform().position(), gasInicio) << "the bar still crosses the pipe";
            antes = depois;
        }
        puxar();
        EXPECT_TRUE(t->Destruiu) << "the third pull clears the guide";
        EXPECT_FALSE(t->PosPuxador->gameObject().activeSelf()) << "and the lock has faded out";
        for (int i = 0; i < 60 * 12 && !game.jogo()->JogoAcabou(); ++i) game.Frames(1);
        EXPECT_EQ(game.jogo()->QtdInimigos(), 0) << "the gas reached the enemy";
        EXPECT_EQ(game.jogo()->Base(), EstadoFase::Ganhou);
        EXPECT_EQ(game.jogo()->QtdHerois(), 1);
    }
}
