// The level actors and the gas head, in small scenes built in the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "level/AreaDeVel.h"
#include "level/Hero.h"
#include "level/Inimigos.h"
#include "level/LevelFixture.h"
#include "level/MoverTrail.h"
#include "level/VazamentoGas.h"
#include "platform/physics/Collider2D.h"

using namespace zb;
using nlohmann::json;

namespace {
// Builds one object of a scene description. Components and children default to empty arrays, so a
// plain holder needs only a name and a position. Tags and the active flag are not parameters;
// callers add those keys to the returned json.
json Obj(const std::string& name, json pos, json components = json::array(), json children = json::array()) {
    return {{"name", name}, {"position", pos}, {"components", components}, {"children", children}};
}
json Controle() { return Obj("ControleDeJogo", {0, 0, 0}, {{{"type", "ControleDeJogo"}}}); }
// Makes a small tagged trigger circle that a test can drag onto other objects. With a radius of
// 0.2, two of these overlap when their centres are less than 0.4 apart.
json Toque(const std::string& name, const std::string& tag, json pos) {
    json o = Obj(name, pos, {{{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.2}}});
    o["tag"] = tag;
    return o;
}
}  // namespace

// The counters must drop once per actor, not once per contact, so each actor is touched by both
// kinds of gas. The hero meets them one after the other, the enemy within the same two frames.
TEST(Atores, HeroAndEnemyCountOnceWhateverGasTouchesThem) {
    test::LevelGame game;
    json hero = Obj("Hero", {0, 0, 0}, {{{"type", "Hero"}}, {{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.5}}});
    hero["tag"] = "Hero";
    json inimigo = Obj("Inimigo", {5, 0, 0}, {{{"type", "Inimigos"}}, {{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.5}}});
    inimigo["tag"] = "Inimigo";
    // Both gas objects start far from the actors and from each other, so the first count is taken
    // before any contact.
    json bola = Toque("Bola", "MetaBalls", {20, 0, 0});
    json linha = Toque("Linha", "LinhaGas", {20, 5, 0});
    ASSERT_TRUE(game.Load({{"objects", {hero, inimigo, bola, linha, Controle()}}}));
    game.Frames(1);
    ASSERT_EQ(game.jogo()->QtdHerois(), 1);
    game.Path("Bola")->transform().SetPosition({0, 0, 0});
    game.Frames(2);
    // The ball is left on the hero, so the line arrives as a second, simultaneous contact. A count
    // per contact would give -1 here instead of 0.
    game.Path("Linha")->transform().SetPosition({0, 0.1f, 0});
    game.Frames(2);
    EXPECT_EQ(game.jogo()->QtdHerois(), 0) << "a gas body, then a gas line: counted once";
    game.Path("Linha")->transform().SetPosition({5, 0, 0});
    game.Path("Bola")->transform().SetPosition({5, 0.1f, 0});
    game.Frames(2);
    EXPECT_EQ(game.jogo()->QtdInimigos(), 0);
    EXPECT_TRUE(game.Path("Inimigo")->GetComponent<Inimigos>()->acabou);
}

TEST(Atores, LeakZoneReactsToGasLinesOnlyAndShowsItsEffect) {
    test::LevelGame game;
    json gas = Obj("Gas", {0, 0, 0});
    // The effect starts switched off, so finding it active later shows that the zone turned it on.
    gas["active"] = false;
    json zona = Obj("Vazamento", {0, 0, 0},
                    {{{"type", "VazamentoGas"}, {"GasTela", true}, {"Gas", "Vazamento/Gas"}},
                     {{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {1, 1}}}},
                    {gas});
    ASSERT_TRUE(game.Load({{"objects", {zona, Toque("Bola", "MetaBalls", {10, 0, 0}), Toque("Linha", "LinhaGas", {10, 5, 0}), Controle()}}}));
    game.Frames(1);
    // The wrong tag goes first, while the game is still running. After the line has ended the
    // game, this check could no longer tell the two tags apart.
    game.Path("Bola")->transform().SetPosition({0, 0, 0});
    game.Frames(2);
    EXPECT_FALSE(game.Path("Vazamento/Gas")->activeSelf()) << "gas bodies never leak";
    EXPECT_FALSE(game.jogo()->JogoAcabou());
    game.Path("Linha")->transform().SetPosition({0, 0, 0});
    game.Frames(2);
    EXPECT_TRUE(game.Path("Vazamento/Gas")->activeSelf());
    EXPECT_TRUE(game.jogo()->JogoAcabou());
    EXPECT_EQ(game.jogo()->Causa(), CausaDerrota::Vazamento);
}

// Entering maps 1 to -0.5 and -1 to 0.5; leaving maps 0.5 to -1 and -0.5 to 1. Each entry is
// undone by its exit, and a magnitude outside its own table, such as 2 or 0.25, passes through
// unchanged. The four values are exact in binary, so comparing floats for equality is sound here.
TEST(Atores, ForceZoneTurnsOnlyTheFourExactMagnitudes) {
    struct Caso {
        float antes;
        float entrar;
        float sair;
    } casos[] = {{1, -0.5f, 1}, {-1, 0.5f, -1}, {0.5f, 0.5f, -1}, {-0.5f, -0.5f, 1}, {2, 2, 2}, {0.25f, 0.25f, 0.25f}};
    for (const Caso& c : casos) {
        EXPECT_EQ(AreaDeVel::MagnitudeAoEntrar(c.antes), c.entrar) << c.antes;
        EXPECT_EQ(AreaDeVel::MagnitudeAoSair(c.antes), c.sair) << c.antes;
    }
    // A bar in and out of a real zone: 1 -> -0.5 -> 1; other tags leave it alone.
    test::LevelGame game;
    json zona = Obj("Zona", {0, 0, 0},
                    {{{"type", "AreaEffector2D"}, {"forceMagnitude", 1}},
                     {{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {1, 1}}},
                     {{"type", "AreaDeVel"}, {"AreaEffector", "Zona"}}});
    ASSERT_TRUE(game.Load({{"objects", {zona, Toque("Ferro", "Puxador", {10, 0, 0}), Toque("Linha", "LinhaGas", {10, 5, 0})}}}));
    auto* efeito = game.Path("Zona")->GetComponent<AreaEffector2D>();
    game.Frames(1);
    game.Path("Linha")->transform().SetPosition({0, 0, 0});
    game.Frames(2);
    EXPECT_EQ(efeito->forceMagnitude, 1);
    game.Path("Ferro")->transform().SetPosition({0, 0, 0});
    game.Frames(2);
    EXPECT_EQ(efeito->forceMagnitude, -0.5f);
    // The line is still inside the zone, so the return to 1 comes from the bar's exit alone.
    game.Path("Ferro")->transform().SetPosition({10, 0, 0});
    game.Frames(2);
    EXPECT_EQ(efeito->forceMagnitude, 1);
}

namespace {
/// A straight path of one way point at (3, 0) and a head at the origin.
json CenaDeCabeca(bool comPontos = true, int caminho = 2) {
    // The single way point sits 3 units along x, so a head moving 0.5 per frame needs six frames
    // to reach it.
    json ponto = Obj("PosLinha", {3, 0, 0});
    json cano = Obj("Cano", {0, 0, 0}, json::array(), comPontos ? json::array({ponto}) : json::array());
    // The number in caminho is used twice, in this field and in the name of the holder below, for
    // example Caminho2. The two must agree for the head to be paired with its path.
    json cabeca = Obj("Gas", {0, 0, 0},
                      {{{"type", "MoverTrail"}, {"tempo", 0.5}, {"caminho", caminho}, {"PodeMover", true}},
                       {{"type", "AudioSource"}, {"id", "SomGas"}},
                       {{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.2}}});
    cabeca["tag"] = "LinhaGas";
    return {{"objects", {Obj("Caminho" + std::to_string(caminho), {0, 0, 0}, json::array(), {cano}), cabeca, Controle(),
                         Toque("Ferro1", "Puxador", {0, 10, 0}), Toque("Ferro2", "Puxador", {0, 20, 0})}}};
}
// Keeps only the actions of the head's own audio source, in the order they were recorded, so other
// sounds in the scene cannot disturb the comparisons.
std::vector<std::string> Sons(const test::Recorder& rec) {
    std::vector<std::string> out;
    for (auto& e : rec.Of("sound"))
        if (e.value("source", "") == "SomGas") out.push_back(e.value("action", ""));
    return out;
}
}  // namespace

TEST(MoverTrail, MovesTempoPerFrameRestsOneFrameOnAWayPointAndStaysAtTheEnd) {
    test::LevelGame game;
    ASSERT_TRUE(game.Load(CenaDeCabeca()));
    Transform& t = game.Path("Gas")->transform();
    std::vector<float> xs;
    for (int i = 0; i < 9; ++i) {
        game.Frames(1);
        xs.push_back(t.position().x);
    }
    // Six steps of 0.5 reach x = 3, and the last three frames leave the head there. Multiples of
    // 0.5 are exact floats, so the whole list can be compared directly.
    EXPECT_EQ(xs, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3, 3, 3}));
    EXPECT_EQ(game.Path("Gas")->GetComponent<MoverTrail>()->p, 3) << "past the last way point the index keeps counting";
}

TEST(MoverTrail, TwoBarsHoldTheHeadAndTheFirstToLeaveFreesItPauseHoldsItAndTheHissFollows) {
    // Declared before the game, so it already exists when the scene loads and is destroyed only
    // after the game.
    test::Recorder rec;
    test::LevelGame game;
    ASSERT_TRUE(game.Load(CenaDeCabeca()));
    game.Frames(1);
    EXPECT_EQ(Sons(rec), (std::vector<std::string>{"play"})) << "a path other than 1 hisses from its first move";
    game.Path("Ferro1")->transform().SetPosition({0.5f, 0, 0});
    // The bars lie 0.1 apart, so both overlap the head where the first frame left it, at x = 0.5.
    game.Path("Ferro2")->transform().SetPosition({0.5f, 0.1f, 0});
    game.Frames(2);
    auto* m = game.Path("Gas")->GetComponent<MoverTrail>();
    EXPECT_FALSE(m->PodeMover);
    // The held position is read rather than assumed, so the next check asks only that the head
    // stays put.
    float x = game.Path("Gas")->transform().position().x;
    game.Frames(5);
    EXPECT_EQ(game.Path("Gas")->transform().position().x, x);
    EXPECT_EQ(Sons(rec), (std::vector<std::string>{"play", "stop"}));
    // Ferro2 stays where it is. The hold is therefore a plain flag and not a count of the bars in
    // contact.
    game.Path("Ferro1")->transform().SetPosition({0, 10, 0});
    game.Frames(1);
    EXPECT_TRUE(m->PodeMover) << "the first bar that leaves already frees the head";
    game.Frames(1);
    EXPECT_GT(game.Path("Gas")->transform().position().x, x);
    EXPECT_EQ(Sons(rec), (std::vector<std::string>{"play", "stop", "play"}));
    game.jogo()->Pausar();
    x = game.Path("Gas")->transform().position().x;
    game.Frames(3);
    EXPECT_EQ(game.Path("Gas")->transform().position().x, x);
    EXPECT_TRUE(m->PodeMover) << "the pause holds the head without touching PodeMover";
    game.jogo()->Retomar();
    // Ten frames are more than the six steps of the whole path, so the head has arrived by then.
    // The last action is still a play, with no stop after it.
    game.Frames(10);
    EXPECT_EQ(Sons(rec), (std::vector<std::string>{"play", "stop", "play", "stop", "play"}))
        << "at the end of its path the head keeps hissing";
}

TEST(MoverTrail, FirstPathHissesOnlyAfterItWasHeldOnce) {
    test::Recorder rec;
    test::LevelGame game;
    ASSERT_TRUE(game.Load(CenaDeCabeca(true, 1)));
    game.Frames(3);
    EXPECT_TRUE(Sons(rec).empty());
    // The pause records a stop although no play came before it, and resuming then gives this path
    // its first hiss.
    game.jogo()->Pausar();
    game.Frames(1);
    game.jogo()->Retomar();
    game.Frames(1);
    EXPECT_EQ(Sons(rec), (std::vector<std::string>{"stop", "play"}));
}

TEST(MoverTrail, HeadWithoutWayPointsStaysAndLogsAnError) {
    test::Recorder rec;
    test::LevelGame game;
    ASSERT_TRUE(game.Load(CenaDeCabeca(false)));
    // A head that moved at all would show it within these frames, at 0.5 per frame.
    game.Frames(10);
    EXPECT_EQ(game.Path("Gas")->transform().position(), Vec3(0, 0, 0));
    EXPECT_TRUE(std::any_of(rec.errors.begin(), rec.errors.end(),
                            [](const std::string& e) { return e.find("gas head Gas has no way points") != std::string::npos; }));
}

TEST(MoverTrail, BranchHeadUnderAJunctionGoesToItsPointFirst) {
    test::LevelGame game;
    ASSERT_TRUE(game.Open("Fase2")) << game.engine().lastLoadError();
    // This uses the real Fase2 content, so renaming or moving these objects there breaks the test.
    // The lookup must also find the head while it is inactive.
    GameObject* cabeca = game.engine().FindByPath("Caminho1/CanoEmY/Gas2");
    ASSERT_NE(cabeca, nullptr);
    EXPECT_FALSE(cabeca->activeSelf());
    // The way points are checked only after the head has been activated and has run one frame.
    cabeca->SetActive(true);
    game.Frames(1);
    auto* m = cabeca->GetComponent<MoverTrail>();
    // A fatal check, because the lines below index the list.
    ASSERT_EQ(m->Pontos.size(), 3u);
    EXPECT_EQ(m->Pontos[0]->gameObject().name, "PosLinha");
    EXPECT_EQ(m->Pontos[0]->position(), Vec3(-1, 0, 0));
    EXPECT_EQ(m->Pontos[1]->position(), Vec3(2, 0, 0));
}
