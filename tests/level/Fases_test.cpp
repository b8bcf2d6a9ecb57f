// The shipped levels played headless with real swipes: the winning sequence wins, a wrong move
// loses, along the level controller's timelines.
#include <gtest/gtest.h>

#include "level/LevelFixture.h"
#include "level/MoverTrail.h"
#include "locks/TravaNew.h"

using namespace zb;

namespace {
// `rec` is declared before `game`, so it is constructed first and destroyed last; keep that order.
struct Jogo {
    test::Recorder rec;
    test::LevelGame game;
    // EXPECT and not ASSERT, because ASSERT returns from the function and can't be used in a
    // constructor. A failed load is therefore reported, but the test body still runs.
    explicit Jogo(const std::string& fase) { EXPECT_TRUE(game.Open(fase)) << game.engine().lastLoadError(); game.Frames(2); }
    // Looks the lock up by name, so n = 1 is "Trava1". The result is used without a null check, so
    // n must be a lock that the level has.
    TravaNew* Trava(int n) { return game.Path("Trava" + std::to_string(n))->GetComponent<TravaNew>(); }
    Vec2 Em(int n) { return Trava(n)->transform().position().xy(); }
    /// Pulls lock n toward its handle by `dist` world units.
    void Puxar(int n, float dist = 1.5f) {
        TravaNew* t = Trava(n);
        // The swipe runs along the lock's own axis, and `direita` gives its sign. A horizontal
        // lock with `direita` false and a dist of 1.5 is swiped from (x, y) to (x - 1.5, y).
        Vec2 eixo = t->Horizontal() ? Vec2{1, 0} : Vec2{0, 1};
        float sinal = t->direita ? 1.0f : -1.0f;
        game.Swipe(Em(n), Em(n) + eixo * (dist * sinal));
    }
    /// Drags the spare handle from the stock onto lock n's right or left slot and lets it go there.
    void Soltar(int n, bool direito) {
        Vec2 de = game.Path("EstoquePuxador")->transform().position().xy();
        // Index 1 of LocalPuxadores is the right slot, index 0 the left.
        Vec2 ate = Trava(n)->LocalPuxadores[direito ? 1 : 0]->transform().position().xy();
        test::Headless& h = game.headless();
        h.Press(test::LevelGame::ToScreen(de));
        // Moves in eight equal steps, s = 2 being a quarter of the way. Without the cast, s / 8
        // would be integer division and stay at 0 until the last step.
        for (int s = 1; s <= 8; ++s) h.Drag(test::LevelGame::ToScreen(de + (ate - de) * (static_cast<float>(s) / 8)));
        for (int f = 0; f < 4; ++f) h.Drag(test::LevelGame::ToScreen(ate));
        h.Release(test::LevelGame::ToScreen(ate));
        game.engine().input().buttonUp = false;
    }
    /// Frames until the level is over and its end sequence has begun, at most `segundos`.
    void Esperar(double segundos) {
        // Counts 60 frames to a second, so 12 seconds is at most 720 frames. Running out of frames
        // is silent; callers must check JogoAcabou themselves.
        for (int i = 0; i < static_cast<int>(segundos * 60) && !game.jogo()->JogoAcabou(); ++i) game.Frames(1);
    }
};
}  // namespace

TEST(Fases, Fase1PullingTheLockLetsTheGasReachTheEnemyAndWins) {
    Jogo j("Fase1");
    // ASSERT here, since the lines below dereference the controller.
    ASSERT_NE(j.game.jogo(), nullptr);
    j.game.Frames(30);
    EXPECT_EQ(j.game.Path("Gas1")->transform().position(), Vec3(0, 1.25f, 0)) << "the closed lock holds the gas";
    // The handle has to be on the lock before the pull; the check below makes sure it is no longer
    // Travado.
    j.Soltar(1, false);
    ASSERT_FALSE(j.Trava(1)->Travado) << "the spare handle went onto the lock";
    j.Puxar(1);
    j.game.Frames(60);
    EXPECT_TRUE(j.Trava(1)->Destruiu);
    EXPECT_FALSE(j.Trava(1)->PosPuxador->gameObject().activeSelf());
    j.Esperar(12);
    EXPECT_EQ(j.game.jogo()->QtdInimigos(), 0);
    EXPECT_EQ(j.game.jogo()->QtdHerois(), 1);
    EXPECT_TRUE(j.game.jogo()->JogoAcabou());
    EXPECT_EQ(j.game.jogo()->Base(), EstadoFase::Ganhou);
}

TEST(Fases, Fase1LosesWhenTheTimeRunsOut) {
    Jogo j("Fase1");
    // Nothing is pulled, so the enemy is still there at the end and the cause can only be the
    // clock.
    j.game.Seconds(41);
    EXPECT_TRUE(j.game.jogo()->JogoAcabou());
    EXPECT_EQ(j.game.jogo()->Causa(), CausaDerrota::Tempo);
    EXPECT_EQ(j.game.jogo()->QtdInimigos(), 1);
}

namespace {
/// Frames until `pronto` holds, at most `segundos` of game time; true when it came.
template <class F>
bool Ate(Jogo& j, double segundos, F pronto) {
    // The condition is tested before each frame and once more after the last, so one that comes
    // true on the final frame still counts.
    for (int i = 0; i < static_cast<int>(segundos * 60); ++i) {
        if (pronto()) return true;
        j.game.Frames(1);
    }
    return pronto();
}
}  // namespace

TEST(Fases, Fase2UprightLockOneStepThenTheFirstLockWinsAfterTwoAndAHalfSeconds) {
    Jogo j("Fase2");
    j.Puxar(1);  // blocked by the upright lock's bar
    j.game.Frames(20);
    EXPECT_FALSE(j.Trava(1)->Destruiu);
    EXPECT_TRUE(j.Trava(1)->mostraFaisca);
    // A single step of 1.0 leaves the lock in place but clears the first lock's way; the next test
    // takes the second step that destroys it.
    j.Puxar(2, 1.0f);
    j.game.Frames(20);
    EXPECT_FALSE(j.Trava(2)->Destruiu) << "one step still closes the branch";
    j.Puxar(1);
    ASSERT_TRUE(Ate(j, 10, [&] { return j.game.jogo()->QtdInimigos() == 0; }));
    EXPECT_EQ(j.game.jogo()->QtdHerois(), 1);
    // Brackets the wait between the last enemy and the decision: not over after 2.4 seconds, over
    // by 2.6.
    j.game.Seconds(2.4);
    EXPECT_FALSE(j.game.jogo()->JogoAcabou());
    j.game.Seconds(0.2);
    EXPECT_TRUE(j.game.jogo()->JogoAcabou());
    EXPECT_EQ(j.game.jogo()->Base(), EstadoFase::Ganhou);
    EXPECT_EQ(j.game.jogo()->QtdHerois(), 1) << "the branch gas is still held";
}

TEST(Fases, Fase2OpeningTheUprightLockFirstLetsTheBranchReachTheHero) {
    Jogo j("Fase2");
    j.Puxar(2, 1.0f);
    j.game.Frames(20);
    j.Puxar(2, 1.0f);
    j.game.Frames(40);
    EXPECT_TRUE(j.Trava(2)->Destruiu);
    j.Puxar(1);
    ASSERT_TRUE(Ate(j, 10, [&] { return j.game.jogo()->QtdInimigos() == 0; }));
    // The limit of 2.4 seconds stays inside that wait, so the hero's count reaches zero before the
    // decision and turns a win into a loss.
    ASSERT_TRUE(Ate(j, 2.4, [&] { return j.game.jogo()->QtdHerois() == 0; })) << "the hero is reached within the end check's wait";
    ASSERT_TRUE(Ate(j, 3, [&] { return j.game.jogo()->JogoAcabou(); }));
    j.game.Frames(1);
    EXPECT_EQ(j.game.jogo()->QtdHerois(), 0);
}

TEST(Fases, Fase3TheSpareHandleOnTheLeftLockWinsOnTheRightOneLeaksAtOnce) {
    {
        Jogo j("Fase3");
        j.Soltar(1, false);
        ASSERT_FALSE(j.Trava(1)->Travado);
        j.Puxar(1);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->JogoAcabou(); }));
        EXPECT_EQ(j.game.jogo()->Base(), EstadoFase::Ganhou);
        EXPECT_EQ(j.game.jogo()->QtdInimigos(), 0);
    }
    {
        // A new game, because the first block has already spent the handle and finished its level.
        Jogo j("Fase3");
        j.Soltar(2, true);
        ASSERT_FALSE(j.Trava(2)->Travado);
        // Tries the handle a second time with the stock at zero; lock 1 must stay Travado.
        j.Soltar(1, false);
        EXPECT_TRUE(j.Trava(1)->Travado) << "the only spare handle is spent";
        j.Puxar(2);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->JogoAcabou(); }));
        EXPECT_EQ(j.game.jogo()->Causa(), CausaDerrota::Vazamento) << "a leak loses at once, with gas over the screen";
        EXPECT_TRUE(j.game.Path("Vazamento1/Gas")->activeSelf());
        // The enemy was never reached, so the end came from the leak and not from a count at zero.
        EXPECT_EQ(j.game.jogo()->QtdInimigos(), 1);
    }
}

TEST(Fases, Fase4TheJunctionFeedsBothEnemiesTheRightLockFeedsTheHero) {
    {
        Jogo j("Fase4");
        j.Puxar(1);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->QtdInimigos() == 0; }));
        EXPECT_TRUE(j.game.Path("Caminho1/CanoEmY/Gas2")->activeSelf());
        // Just longer than the wait of about 2.5 seconds that follows the last enemy.
        j.game.Seconds(2.6);
        EXPECT_TRUE(j.game.jogo()->JogoAcabou());
        EXPECT_EQ(j.game.jogo()->QtdHerois(), 1);
    }
    {
        Jogo j("Fase4");
        j.Puxar(2);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->QtdHerois() == 0; }));
        j.game.Seconds(2.6);
        EXPECT_TRUE(j.game.jogo()->JogoAcabou());
        // Neither enemy was touched: one hero at zero is enough to end the level.
        EXPECT_EQ(j.game.jogo()->QtdInimigos(), 2);
    }
}

TEST(Fases, Fase5OneStepOfTheDoubleLockWinsASecondStepFreesTheHerosPipeTooThePlainLockLeaks) {
    {
        Jogo j("Fase5");
        j.Puxar(1);
        j.game.Frames(40);
        // The lock is still there after one step, yet the gas gets past it to the enemy.
        EXPECT_FALSE(j.Trava(1)->Destruiu);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->JogoAcabou(); }));
        EXPECT_EQ(j.game.jogo()->QtdInimigos(), 0);
        EXPECT_EQ(j.game.jogo()->QtdHerois(), 1);
    }
    {
        Jogo j("Fase5");
        j.Puxar(1);
        j.game.Frames(30);
        // The second step comes 30 frames after the first, before the level has been decided.
        j.Puxar(1);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->QtdHerois() == 0; }));
        ASSERT_TRUE(Ate(j, 4, [&] { return j.game.jogo()->JogoAcabou(); }));
        EXPECT_EQ(j.game.jogo()->QtdHerois(), 0);
    }
    {
        // The plain lock on the left is the tempting one: its pipe is cracked.
        Jogo j("Fase5");
        j.Puxar(2);
        ASSERT_TRUE(Ate(j, 12, [&] { return j.game.jogo()->JogoAcabou(); }));
        EXPECT_EQ(j.game.jogo()->Causa(), CausaDerrota::Vazamento);
        // Both counts are still at one, so the end check had nothing to act on and the leak alone
        // ended the level.
        EXPECT_EQ(j.game.jogo()->QtdInimigos(), 1);
        EXPECT_EQ(j.game.jogo()->QtdHerois(), 1);
    }
}
