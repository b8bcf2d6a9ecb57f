// The shipped levels played headless with real swipes: the winning sequence wins, a wrong move
// loses, along the level controller's timelines.
#include <gtest/gtest.h>

#include "level/LevelFixture.h"
#include "level/MoverTrail.h"
#include "locks/TravaNew.h"

using namespace zb;

namespace {
struct Jogo {
    test::Recorder rec;
    test::LevelGame game;
    explicit Jogo(const std::string& fase) { EXPECT_TRUE(game.Open(fase)) << game.engine().lastLoadError(); game.Frames(2); }
    TravaNew* Trava(int n) { return game.Path("Trava" + std::to_string(n))->GetComponent<TravaNew>(); }
    Vec2 Em(int n) { return Trava(n)->transform().position().xy(); }
    /// Pulls lock n toward its handle by `dist` world units.
    void Puxar(int n, float dist = 1.5f) {
        TravaNew* t = Trava(n);
        Vec2 eixo = t->Horizontal() ? Vec2{1, 0} : Vec2{0, 1};
        float sinal = t->direita ? 1.0f : -1.0f;
        game.Swipe(Em(n), Em(n) + eixo * (dist * sinal));
    }
    /// Frames until the level is over and its end sequence has begun, at most `segundos`.
    void Esperar(double segundos) {
        for (int i = 0; i < static_cast<int>(segundos * 60) && !game.jogo()->JogoAcabou; ++i) game.Frames(1);
    }
};
}  // namespace

TEST(Fases, Fase1PullingTheLockLetsTheGasReachTheEnemyAndWins) {
    Jogo j("Fase1");
    ASSERT_NE(j.game.jogo(), nullptr);
    j.game.Frames(30);
    EXPECT_EQ(j.game.Path("Gas1")->transform().position(), Vec3(0, 1.25f, 0)) << "the closed lock holds the gas";
    j.Puxar(1);
    j.game.Frames(60);
    EXPECT_TRUE(j.Trava(1)->Destruiu);
    EXPECT_FALSE(j.Trava(1)->PosPuxador->gameObject().activeSelf());
    j.Esperar(12);
    EXPECT_EQ(j.game.jogo()->QtdInimigos, 0);
    EXPECT_EQ(j.game.jogo()->QtdHerois, 1);
    EXPECT_TRUE(j.game.jogo()->JogoAcabou);
    EXPECT_FALSE(j.game.jogo()->perdeu);
}

TEST(Fases, Fase1LosesWhenTheTimeRunsOut) {
    Jogo j("Fase1");
    j.game.Seconds(41);
    EXPECT_TRUE(j.game.jogo()->JogoAcabou);
    EXPECT_TRUE(j.game.jogo()->perdeu);
    EXPECT_EQ(j.game.jogo()->QtdInimigos, 1);
}
