// The sliding lock on its real template: set-up, swipes, steps, contacts, sparks and fade-out.
#include <gtest/gtest.h>

#include <algorithm>

#include "level/LevelFixture.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"

using namespace zb;
using nlohmann::json;

namespace {
/// One lock over a vertical pipe at the origin, the gas above it, and optional extra pipes.
json Nivel(json trava, json canos = json::array()) {
    // The pipe runs straight down through the lock at the origin, while hero and enemy stand three
    // units to either side of it and two below its end.
    json d = json::parse(R"({
      "name": "FaseTrava",
      "paths": [{"start": [0, 0.25], "pieces": [{"cano": "reto", "to": [0, -4]}]}],
      "hero": {"at": [-3, -6]}, "enemies": [{"at": [3, -6]}]
    })");
    d["locks"] = json::array({trava});
    d["pipes"] = canos;
    return d;
}

// Loads a one-lock level and runs one frame, so a test starts with the lock already set up. The
// checks are EXPECT because the ASSERT macros of gtest cannot be used in a constructor. The
// recorder is declared before the game and therefore outlives it.
struct Cena {
    test::Recorder rec;
    test::LevelGame game;
    TravaNew* t = nullptr;
    explicit Cena(json trava, json canos = json::array()) {
        std::string error;
        auto scene = level::BuildLevel(Nivel(std::move(trava), std::move(canos)), test::ContentRoot(), error);
        EXPECT_TRUE(scene) << error;
        EXPECT_TRUE(game.Load(*scene, "FaseTrava")) << game.engine().lastLoadError();
        t = game.Path("Trava1")->GetComponent<TravaNew>();
        game.Frames(1);
    }
    /// A swipe in screen pixels from the lock's own place (y measured downward, as the screen).
    void SwipePixels(float dx, float dy) {
        // The lock's world place is turned into pixels first, so dx and dy are compared with the
        // lock's pixel threshold without any scaling. The drag comes in two halves and the release
        // repeats the last point.
        Vec2 p = test::LevelGame::ToScreen(t->transform().position().xy());
        game.headless().Press(p);
        game.headless().Drag({p.x + dx * 0.5f, p.y + dy * 0.5f});
        game.headless().Drag({p.x + dx, p.y + dy});
        game.headless().Release({p.x + dx, p.y + dy});
        // Cleared by hand, so that the frames a test runs next do not start with a button-up still
        // pending.
        game.engine().input().buttonUp = false;
    }
    // Sparks are found as root objects by name, not under the lock, so the count covers the whole
    // scene.
    int Faiscas() {
        std::vector<GameObject*> raizes = game.engine().Roots();
        return static_cast<int>(std::count_if(raizes.begin(), raizes.end(), [](GameObject* o) { return o->name == "Faiscas"; }));
    }
};
}  // namespace

// The expected step is the length divided by the guides, sometimes times 1.3. A single guide takes
// the factor (1 * 1.3 / 1 = 1.3) and several guides on a simple lock do not (1.5 / 3 = 0.5). A
// double lock takes it just above length 1.2: 1.2 / 2 = 0.6, but 1.21 * 1.3 / 2 = 0.7865.
TEST(TravaNew, StepLengthFollowsTheStepFactor) {
    struct Caso {
        float escala;
        int guias;
        bool dupla;
        float tamanho;
        float move;
    } casos[] = {
        {1, 1, false, 1, 1.3f}, {1.5f, 3, false, 1.5f, 0.5f}, {1.2f, 2, true, 1.2f, 0.6f}, {1.21f, 2, true, 1.21f, 1.21f * 1.3f / 2},
        {2, 4, false, 2, 0.5f},
    };
    for (const Caso& c : casos)
        EXPECT_FLOAT_EQ(TravaNew::CalcularMove(c.escala, c.guias, c.dupla, c.tamanho), c.move) << c.escala << " " << c.guias;
}

// The limit is strict, so 15 pixels do nothing and 15.01 start a step. Only the part along the bar
// counts: (-10, -80) is a long swipe, but its 10 pixels along this horizontal lock are too few.
TEST(TravaNew, OnlyASwipeLongerThanFifteenPixelsAlongTheAxisStartsAStep) {
    struct Caso {
        float dx, dy;
        bool passo;
    } casos[] = {{-15, 0, false}, {-15.01f, 0, true}, {15.5f, 0, true}, {0, -80, false}, {-10, -80, false}};
    for (const Caso& c : casos) {
        // A new scene per row, since a started step would change the result of the next one.
        Cena cena(json::parse(R"({"at": [0, 0], "handle": "left"})"));
        cena.SwipePixels(c.dx, c.dy);
        // A started step may still be running, may have cleared the bar or may have stopped after
        // moving, so one of the three signs is enough.
        EXPECT_EQ(cena.t->podeMover || cena.t->Destruiu || cena.t->PosPuxador->position().x != 0, c.passo) << c.dx << " " << c.dy;
    }
}

TEST(TravaNew, VerticalLockReadsUpwardSwipesAsUp) {
    Cena cena(json::parse(R"({"at": [0, 0], "angle": 90, "handle": "right", "tamanhoFerro": 3, "QtdGuias": 3})"));
    // Screen y grows downward, so -60 must come out as a positive move in the world. The step is 3
    // / 3 = 1 long, which leaves room for the carrier to pass 0.2.
    cena.SwipePixels(0, -60);  // up the screen
    cena.game.Frames(3);
    EXPECT_GT(cena.t->PosPuxador->position().y, 0.2f);
}

// A lock without a handle starts locked. The 100-pixel swipe is far over the limit, so it is the
// lock that refuses it, and the zero distance shows that nothing is kept for later.
TEST(TravaNew, LockedLockIgnoresSwipesAndForgetsThePress) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "none"})"));
    EXPECT_TRUE(cena.t->Travado);
    cena.SwipePixels(-100, 0);
    EXPECT_FALSE(cena.t->podeMover);
    EXPECT_EQ(cena.t->distance, Vec3());
    // False places the left handle: the lock opens for swipes and the arc at index 1, the right
    // one, stays hidden.
    cena.t->ColocarArcoTrava(false);
    EXPECT_TRUE(cena.t->ArcoColocado);
    EXPECT_FALSE(cena.t->Travado);
    EXPECT_FALSE(cena.t->ArcosPuxadores[1]->activeSelf());
    // With a left handle the back of the bar is on the right, so the back marker goes to +0.17
    // from the guide at 0.
    EXPECT_EQ(cena.t->posLimiteTras->transform().localPosition, Vec3(0.17f, 0, 0));
}

TEST(TravaNew, ArcHintShowsBothHandlesOfAHandlelessLockWhileAHandleIsDragged) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "none"})"));
    // The drag is announced to the game, not to the lock, which picks it up in its next frame. The
    // same holds for the end of the drag, hence the frame after each call.
    cena.game.jogo()->ArrastarPuxador(true);
    cena.game.Frames(1);
    for (GameObject* a : cena.t->ArcosPuxadores) {
        EXPECT_TRUE(a->activeSelf());
        EXPECT_EQ(a->GetComponent<SpriteRenderer>()->color, (Color{1, 1, 1, 0.5f}));
    }
    cena.game.jogo()->ArrastarPuxador(false);
    cena.game.Frames(1);
    for (GameObject* a : cena.t->ArcosPuxadores) EXPECT_FALSE(a->activeSelf());
}

TEST(TravaNew, StepOvershootsByPartOfAFrameAndTheReferenceTakesTheOvershoot) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "left", "tamanhoFerro": 3, "QtdGuias": 3})"));
    cena.t->vel = 0.3f;  // move is 1: the step ends after four frames, at 1.2
    cena.SwipePixels(-60, 0);
    // Two frames more than the step needs, to show that the carrier rests after the fourth.
    cena.game.Frames(6);
    EXPECT_FALSE(cena.t->podeMover);
    EXPECT_NEAR(cena.t->PosPuxador->position().x, -1.2f, 1e-5);
    // The next step is measured from -1.2, not from the ideal -1, so an overshoot is carried on
    // instead of being taken back.
    EXPECT_NEAR(cena.t->posInicial.x, -1.2f, 1e-5);
    EXPECT_EQ(cena.t->distance, Vec3());
    EXPECT_EQ(cena.t->FerroPuxado->layer, TravaNew::kCamadaParado);
}

TEST(TravaNew, BlockedPullMakesSparksOnceUntilTheCarrierMovesAgain) {
    // A pipe right in front of the left handle.
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "left"})"), json::parse(R"([{"from": [-1, 2], "to": [-1, -2]}])"));
    cena.SwipePixels(-60, 0);
    cena.game.Frames(10);
    EXPECT_FALSE(cena.t->podeMover);
    // Kept to compare with the place after two more pulls against the same pipe.
    float parou = cena.t->PosPuxador->position().x;
    EXPECT_LT(parou, 0) << "the carrier moves until the front point touches the pipe";
    for (int i = 0; i < 2; ++i) {
        cena.SwipePixels(-60, 0);
        cena.game.Frames(2);
        EXPECT_FALSE(cena.t->podeMover);
    }
    // After three pulls there is a single spark object. The flag checked next stays set while the
    // carrier cannot move, which is what holds back further sparks.
    EXPECT_EQ(cena.Faiscas(), 1);
    EXPECT_TRUE(cena.t->mostraFaisca);
    EXPECT_EQ(cena.t->PosPuxador->position().x, parou) << "blocked again, it does not move";
    // Zero although the carrier did move a little: the reference is renewed by a finished step,
    // not by a stopped one.
    EXPECT_EQ(cena.t->posInicial.x, 0) << "a blocked step keeps its reference";
    EXPECT_FALSE(cena.t->Destruiu);
}

// A left-handled lock swiped to the right is pushed, not pulled. Here the middle point stops it,
// and such a contact must leave the scene without sparks.
TEST(TravaNew, PushBlockedByTheMiddlePointAloneMakesNoSparks) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "left"})"));
    cena.SwipePixels(60, 0);
    cena.game.Frames(5);
    EXPECT_FALSE(cena.t->podeMover);
    EXPECT_TRUE(cena.t->tocouMeio);
    EXPECT_EQ(cena.Faiscas(), 0);
    EXPECT_LE(cena.t->PosPuxador->position().x, 0.1f + 1e-5f) << "at most one frame of movement before the block";
}

TEST(TravaNew, ClearedBarFadesInTwentyStepsAndSwitchesTheCarrierOffWhilePausedStepsRunOn) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "left"})"));
    // Stopping the clock separates the two motions: the step advances by frames, the fade by
    // scaled time.
    cena.game.engine().SetTimeScale(0);
    cena.SwipePixels(-60, 0);
    cena.game.Frames(10);
    EXPECT_TRUE(cena.t->Destruiu) << "the step runs on while the clock is stopped";
    EXPECT_TRUE(cena.t->PosPuxador->gameObject().activeSelf());
    float a = cena.t->FerroPuxado->GetComponent<SpriteRenderer>()->color.a;
    cena.game.Frames(30);
    EXPECT_EQ(cena.t->FerroPuxado->GetComponent<SpriteRenderer>()->color.a, a) << "the fade waits for the clock";
    cena.game.engine().SetTimeScale(1);
    // The counts are exact: after 19 running frames the carrier is still on, and the twentieth
    // switches it off. An extra frame before this line with the clock running would break the
    // test.
    cena.game.Frames(19);
    EXPECT_TRUE(cena.t->PosPuxador->gameObject().activeSelf());
    cena.game.Frames(1);
    EXPECT_FALSE(cena.t->PosPuxador->gameObject().activeSelf());
    EXPECT_TRUE(cena.t->podeMover) << "a hidden lock stays stepping and takes no further swipe";
}

TEST(TravaNew, GameOverStopsARunningStepWhereItIs) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "left", "tamanhoFerro": 3, "QtdGuias": 3})"));
    cena.SwipePixels(-60, 0);
    // Two frames leave the step of length 1 unfinished, so there is movement left to stop.
    cena.game.Frames(2);
    cena.game.jogo()->VazarGasTela();
    float x = cena.t->PosPuxador->position().x;
    cena.game.Frames(10);
    EXPECT_EQ(cena.t->PosPuxador->position().x, x);
    // The step is frozen rather than ended, so its flag remains set.
    EXPECT_TRUE(cena.t->podeMover);
}

// The coordinate along the bar becomes whole and the other is kept: at angle 0, (2.5, 1.3) gives
// (2, 1.3). Halves do not go away from zero, as 2.5 gives 2, while -3.5 gives -4. The turn swaps 0
// and 90 and leaves 180 and 270 alone. The snap uses the angle from before the turn, since y stays
// 1.3 in the first row.
TEST(TravaNew, LayoutStepSnapsTurnsAndPlacesTheParts) {
    struct Caso {
        float angulo;
        Vec3 antes;
        Vec3 depois;
        float rodado;
    } casos[] = {
        {0, {2.5f, 1.3f, 0}, {2, 1.3f, 0}, 90}, {180, {-3.5f, 1.3f, 0}, {-4, 1.3f, 0}, 180},
        {90, {1.3f, 2.5f, 0}, {1.3f, 2, 0}, 0}, {270, {1.3f, -0.6f, 0}, {1.3f, -1, 0}, 270},
    };
    for (const Caso& c : casos) {
        Cena cena(json::parse(R"({"at": [0, 0], "handle": "left"})"));
        // The layout step runs in frames while the game is not playing, so this comes before the
        // frame that is tested.
        cena.game.engine().SetPlaying(false);
        cena.t->transform().localPosition = c.antes;
        cena.t->transform().localEulerAngles = {0, 0, c.angulo};
        cena.t->tamanhoFerro = 2;
        cena.t->PosFerro = -1;
        cena.t->rodar = true;
        cena.game.Frames(1);
        EXPECT_EQ(cena.t->transform().localPosition, c.depois) << c.angulo;
        EXPECT_EQ(cena.t->transform().localEulerAngles.z, c.rodado) << c.angulo;
        EXPECT_FALSE(cena.t->rodar);
        EXPECT_EQ(cena.t->FerroPuxado->transform().localScale, Vec3(2, 1, 1));
        EXPECT_FLOAT_EQ(cena.t->posArcos[0]->localPosition.x, -2 * TravaNew::kDistanciaArco);
        EXPECT_EQ(cena.t->PosPuxador->localPosition, Vec3(-1, 0, 0));
    }
}

// The layout step must change nothing on a lock the builder has placed. The places are read before
// the non-playing frame and compared exactly afterwards, so builder and layout step have to use
// the same arithmetic.
TEST(TravaNew, LockAsTheLevelBuilderPlacesItIsWhereTheLayoutStepPutsIt) {
    const char* travas[] = {
        R"({"at": [2.5, 1.3], "handle": "left", "tamanhoFerro": 2, "PosFerro": -1})",
        R"({"at": [1.3, 2.5], "angle": 90, "handle": "right", "tamanhoFerro": 0.5, "PosFerro": 1.5})",
        R"({"at": [-3.5, 0.7], "angle": 180, "tamanhoFerro": 3, "QtdGuias": 3})",
        R"({"at": [0.4, -0.6], "angle": 270, "handle": "left", "PosCerta": false, "PosFerro": 0.25})",
    };
    for (const char* trava : travas) {
        SCOPED_TRACE(trava);
        Cena cena(json::parse(trava));
        TravaNew& t = *cena.t;
        const Vec3 lugar = t.transform().localPosition, escala = t.FerroPuxado->transform().localScale;
        const Vec3 arco0 = t.posArcos[0]->localPosition, arco1 = t.posArcos[1]->localPosition;
        const Vec3 carro = t.PosPuxador->localPosition;
        cena.game.engine().SetPlaying(false);
        cena.game.Frames(1);
        EXPECT_EQ(t.transform().localPosition, lugar);
        EXPECT_EQ(t.FerroPuxado->transform().localScale, escala);
        EXPECT_EQ(t.posArcos[0]->localPosition, arco0);
        EXPECT_EQ(t.posArcos[1]->localPosition, arco1);
        EXPECT_EQ(t.PosPuxador->localPosition, carro);
        // The handle's slot moves with both the carrier and its arc, so its x is the sum of the
        // two.
        EXPECT_EQ(t.LocalPuxadores[0]->transform().localPosition.x, carro.x + arco0.x);
    }
}

// On a double lock the back marker is counted from the second guide, 1.5 + 0.17 = 1.67, instead of
// 0.17 on a single one. The step is 3 * 1.3 = 3.9, as the length is over 1.2.
TEST(TravaNew, DoubleLockLeftHandleSetsTheBackMarkerAtTheSecondGuide) {
    Cena cena(json::parse(R"({"at": [0, 0], "handle": "left", "tamanhoFerro": 3, "PosFerro": 1, "double": [1.5, 0]})"));
    EXPECT_TRUE(cena.t->DuasTravas);
    EXPECT_FLOAT_EQ(cena.t->posLimiteTras->transform().localPosition.x, 1.5f + 0.17f);
    EXPECT_EQ(cena.t->posGuias[1], Vec3(1.5f, 0, 0));
    EXPECT_FLOAT_EQ(cena.t->move, 3 * 1.3f);
}
