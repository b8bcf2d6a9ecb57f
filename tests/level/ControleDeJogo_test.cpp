// The level controller as the player sees it: the timer's texts, the warning, the end of a level
// by win, hero reached, leak or time out, with their timelines, and the rewards in the save files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "platform/core/Random.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "support/GameEvents.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

// Must match the nesting Level() builds. The recorder's events are compared with this path as an
// exact string, so a renamed object would leave Texts() empty.
constexpr const char* kTxtTempo = "Canvas/ImgTempo/TxtTempo";
constexpr const char* kCorpo = "Hero/Corpo";
constexpr double kFrame = 1.0 / 60;
// Two clearly different colours, so the set-up test can tell by plain equality which one was
// drawn.
const std::vector<Color> kCores = {{0.2f, 0.4f, 0.6f, 1}, {0.9f, 0.8f, 0.1f, 1}};

using test::Obj;


// Builds a level scene whose timer starts at `tempo` seconds, with `inimigos` tagged enemies. The
// order of the objects matters to one test: the persistent controllers come first and the level
// controller last, and that test moves the last object to index 1.
json Level(int tempo, int inimigos = 1) {
    // The body starts at sorting order 3, which gives the defeat check its starting point: the
    // time out test expects 13 at the end.
    json hero = Obj("Hero", json::array(),
                    {Obj("Corpo", {{{"type", "Animator"}}, {{"type", "SpriteRenderer"}, {"sortingOrder", 3}}})});
    hero["tag"] = "Hero";
    json camera = Obj("Main Camera", {{{"type", "Camera"}, {"orthographicSize", 8}}});
    camera["tag"] = "MainCamera";
    json objects = {test::Persistentes({.coresFundo = kCores}), camera, Obj("FundoDeTela", {{{"type", "SpriteRenderer"}}}), hero};
    for (int i = 0; i < inimigos; ++i) {
        json inimigo = Obj("Inimigo" + std::to_string(i));
        inimigo["tag"] = "Inimigo";
        objects.push_back(inimigo);
    }
    objects.push_back(Obj("Canvas", {{{"type", "Canvas"}}},
                          {Obj("ImgTempo", {{{"type", "Image"}}},
                               {Obj("TxtTempo", {{{"type", "Text"}}, {{"type", "Animator"}}})})}));
    // Confetes and GasTela name templates that SetUp() writes into the content folder. Tests later
    // look for the created objects under the same names.
    objects.push_back(Obj("Controle", {{{"type", "ControleDeJogo"},
                                        {"tempo", tempo},
                                        {"QtdPuxadores", 2},
                                        {"Confetes", "Confetes"},
                                        {"GasTela", "GasTela"}}}));
    return {{"objects", objects}};
}

class ControleDeJogoTest : public ::testing::Test {
protected:
    // Tests that loop over cases call this again by hand after replacing `game`, because the build
    // list belongs to the engine. It points at the same data folder each time and does not empty
    // it, so saves from an earlier pass stay unless the test removes or overwrites them.
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        Random::Seed(7);
        WriteContent("templates/Confetes.json", Obj("Confetes"));
        json gas = Obj("GasTela");
        // The leak test expects the gas at exactly this position, which shows that the template's
        // own position is kept.
        gas["position"] = {0, 0, -1};
        WriteContent("templates/GasTela.json", gas);
        std::vector<std::string> build = {"Menu", "MenuFases"};
        // Menu and MenuFases take build indexes 0 and 1, so level n sits at n + 1: Fase1 at 2,
        // Fase7 at 8. Open() passes the same sum to Load().
        for (int n = 1; n <= 7; ++n) build.push_back("Fase" + std::to_string(n));
        game->engine().SetBuildList(build);
    }
    // The game goes first, while the data root still points at this test's folder. Resetting the
    // root earlier would let the game's teardown run against another folder.
    void TearDown() override {
        game.reset();
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }
    void WriteContent(const std::string& file, const json& j) { content.Write(file, j.dump()); }
    /// Opens level `fase` and runs its first frame; returns the game time of that frame.
    double Open(int fase, int tempo, int inimigos = 1) {
        // ASSERT_ macros need a function that returns void, so this one uses EXPECT_: a failed
        // load is reported, but the test goes on.
        EXPECT_TRUE(game->Load(Level(tempo, inimigos), "Fase" + std::to_string(fase), fase + 1));
        game->Frames(1);
        jogo = ControleDeJogo::instance.get();
        EXPECT_NE(jogo, nullptr);
        return game->engine().time();
    }
    std::vector<json> Events(const std::string& kind, const std::string& key, const std::string& value) const {
        std::vector<json> out;
        // value() gives a default for an event that lacks the key, where at() would throw.
        for (auto& e : recorder.Of(kind))
            if (e.value(key, "") == value) out.push_back(e);
        return out;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (auto& e : Events("text", "object", kTxtTempo)) out.push_back(e["text"]);
        return out;
    }
    /// Times of the animation states played on `object`.
    std::vector<double> AnimTimes(const std::string& object, const std::string& state) const {
        std::vector<double> out;
        for (auto& e : Events("anim", "object", object))
            if (e["state"] == state) out.push_back(e["time"]);
        return out;
    }
    std::vector<double> SoundTimes(const std::string& source, const std::string& action) const {
        std::vector<double> out;
        for (auto& e : Events("sound", "source", source))
            if (e["action"] == action) out.push_back(e["time"]);
        return out;
    }
    /// Runs frames until the timer shows `text`; returns the game time of that frame.
    double RunUntilText(const std::string& text) {
        // The limit is 7200 frames, 120 s at 60 frames a second, so a text that never comes fails
        // the test instead of hanging it. The latest text is looked at before each frame, so a
        // text already on screen returns without advancing time.
        for (int i = 0; i < 60 * 120; ++i) {
            auto texts = Texts();
            if (!texts.empty() && texts.back() == text) return game->engine().time();
            game->Frames(1);
        }
        ADD_FAILURE() << "the timer never showed " << text;
        return 0;
    }
    // Two sentinels keep the failures apart: -999 means there is no file, -998 means the file is
    // there but no number could be read from it. Neither can pass for a stored 0.
    std::int32_t Stored(const std::string& file) {
        auto bytes = DataFolder::Read(file);
        if (!bytes) return -999;
        return nrbf::ReadInt32(*bytes, nullptr).value_or(-998);
    }
    bool Logged(const std::string& line) const {
        return std::find(recorder.lines.begin(), recorder.lines.end(), line) != recorder.lines.end();
    }

    // The order of these members matters. `game` is built from content.path(), so `content` has to
    // be declared before it, and because members are destroyed in reverse order the recorder and
    // both folders outlive the game.
    test::Recorder recorder;
    test::TempDir content;
    test::TempDir data;
    std::unique_ptr<test::Headless> game = std::make_unique<test::Headless>(content.path());
    // Not owned. Open() sets it again for each level; after `game` is replaced, the earlier value
    // must not be used.
    ControleDeJogo* jogo = nullptr;
};

}  // namespace

TEST_F(ControleDeJogoTest, SetUpFindsCountsColoursAndScalesTheLevel) {
    Open(2, 40, 3);
    EXPECT_EQ(jogo->QtdHerois(), 1);
    EXPECT_EQ(jogo->QtdInimigos(), 3);
    EXPECT_EQ(jogo->QtdPuxadores(), 2);
    EXPECT_EQ(jogo->hero, game->engine().Find("Hero"));
    EXPECT_EQ(jogo->HeroAnim, game->engine().FindByPath(kCorpo)->GetComponent<Animator>());
    EXPECT_EQ(jogo->TxtTempo, game->engine().FindByPath(kTxtTempo)->GetComponent<Text>());
    EXPECT_EQ(jogo->FundoTela->transform().localScale, (Vec3{2, 2, 0}));
    EXPECT_TRUE(jogo->FundoTela->enabled);
    EXPECT_FALSE(jogo->JogoAcabou());

    bool seen[2] = {false, false};
    // With an even draw, the chance that 50 draws miss one of two colours is 2 in 2^50, and the
    // fixed seed makes the outcome repeat. The assertion comes before the indexing because a
    // colour equal to neither would otherwise be counted as the first.
    for (int i = 0; i < 50; ++i) {
        jogo->CorDeFundo();
        Color c = jogo->cam->backgroundColor;
        ASSERT_TRUE(c == kCores[0] || c == kCores[1]);
        seen[c == kCores[1]] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "every colour of the list can be drawn";
}

TEST_F(ControleDeJogoTest, SetUpFindsObjectsThatComeAfterTheControllerInTheScene) {
    json scene = Level(40);
    auto& objects = scene["objects"];
    // This has to be a copy: back() returns a reference into the array, and the erase below would
    // leave it dangling.
    json controle = objects.back();
    objects.erase(objects.size() - 1);
    objects.insert(objects.begin() + 1, controle);  // right after the persistent controllers
    // Open() would build its own scene in the usual order, so the changed one is loaded directly.
    // Index 3 is Fase2 in the build list.
    ASSERT_TRUE(game->Load(scene, "Fase2", 3));
    game->Frames(1);
    jogo = ControleDeJogo::instance.get();
    ASSERT_NE(jogo, nullptr);
    EXPECT_NE(jogo->hero, nullptr);
    EXPECT_NE(jogo->TxtTempo, nullptr);
    EXPECT_NE(jogo->cam, nullptr);
    EXPECT_EQ(jogo->QtdInimigos(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"40"});
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(ControleDeJogoTest, CountdownShowsMinutesThenSecondsAndLosesOnZero) {
    struct Case {
        int tempo;
        std::vector<std::pair<size_t, std::string>> shown;  // index of the text, text
    };
    // Text i shows tempo - i seconds, in minutes form from 60 up. From 90, text 30 is 60 s,
    // "1:00", and text 31 is 59 s, a plain "59".
    const Case cases[] = {
        {40, {{0, "40"}, {1, "39"}, {29, "11"}, {30, "10"}, {39, "1"}, {40, "0"}}},
        {90, {{0, "1:30"}, {1, "1:29"}, {30, "1:00"}, {31, "59"}, {90, "0"}}},
        {65, {{0, "1:05"}, {4, "1:01"}, {5, "1:00"}, {6, "59"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tempo " + std::to_string(c.tempo));
        // The recorder outlives each game, so without this the exact counts below would include
        // the events of the previous case.
        recorder.events.clear();
        game = std::make_unique<test::Headless>(content.path());
        SetUp();
        double inicio = Open(3, c.tempo);
        // Two seconds past zero, so that a tick below 0 would add a text and break the count of
        // tempo + 1.
        game->Seconds(c.tempo + 2);

        auto texts = Texts();
        ASSERT_EQ(texts.size(), static_cast<size_t>(c.tempo + 1));
        for (auto& [i, text] : c.shown) EXPECT_EQ(texts[i], text) << "text " << i;

        // The warning: one sound, red text and its animation from the tick that shows 10 on.
        auto avisos = SoundTimes("Contador", "play");
        ASSERT_EQ(avisos.size(), 1u);
        // The tick that shows 10 comes tempo - 10 seconds after the start: 30 s for 40, 80 s for
        // 90, 55 s for 65.
        EXPECT_NEAR(avisos[0] - inicio, c.tempo - 10, 2 * kFrame);
        auto anims = AnimTimes(kTxtTempo, "AnimaTempoAcabando");
        // One for each tick from 10 down to 0, both included, which makes 11.
        EXPECT_EQ(anims.size(), 11u);
        EXPECT_EQ(jogo->TxtTempo->color, Color::Red());

        // Time out: the hero is sad at once, the defeat sound 1.5 s later.
        auto triste = AnimTimes(kCorpo, "ZubiruTriste");
        ASSERT_EQ(triste.size(), 1u);
        EXPECT_NEAR(triste[0] - inicio, c.tempo, 2 * kFrame);
        EXPECT_TRUE(jogo->JogoAcabou());
        EXPECT_EQ(jogo->Causa(), CausaDerrota::Tempo);
        EXPECT_EQ(jogo->ImgTempo->fillAmount, 0.0f);
        game->Seconds(1.5);
        auto derrota = SoundTimes("Derrota", "play");
        ASSERT_EQ(derrota.size(), 1u);
        EXPECT_NEAR(derrota[0] - triste[0], 1.5, 2 * kFrame);
        EXPECT_EQ(jogo->HeroAnim->gameObject().GetComponent<SpriteRenderer>()->sortingOrder, 13);
        EXPECT_TRUE(AnimTimes(kCorpo, "ZubiruComemoraçao").empty());
    }
}

TEST_F(ControleDeJogoTest, CountdownFromTenOrLessWarnsAtOnceAndAgainOnItsFirstTick) {
    double inicio = Open(2, 8);
    EXPECT_EQ(Texts(), std::vector<std::string>{"8"});
    EXPECT_EQ(jogo->TxtTempo->color, Color::Red());
    // Four seconds cover the ticks for 7, 6, 5 and 4. The sound plays at set up and at the tick
    // for 7; the later ticks must not start it again.
    game->Seconds(4);
    auto avisos = SoundTimes("Contador", "play");
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_NEAR(avisos[0], inicio, kFrame);
    EXPECT_NEAR(avisos[1] - inicio, 1, 2 * kFrame);
}

TEST_F(ControleDeJogoTest, TimerStandsStillInLevel1UntilTheTutorialStartsIt) {
    Open(1, 30);
    game->Seconds(3);
    EXPECT_EQ(Texts(), std::vector<std::string>{"30"});
    jogo->IniciarContagem();
    // One tick plus 0.02 s, a little over one frame, so the tick surely falls inside. The second
    // "30" below is written when the countdown starts, the "29" by its first tick.
    game->Seconds(1.02);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"30", "30", "29"}));
}

TEST_F(ControleDeJogoTest, WinInLevel1BeforeTheCountdownPaysNoCoins) {
    Open(1, 40);
    while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
    // Longer than the 2.5 s wait between the last enemy and the decision. Stored() returning 0 for
    // the coins means the file was written with 0; a missing file would give -999.
    game->Seconds(3);
    EXPECT_EQ(AnimTimes(kCorpo, "ZubiruComemoraçao").size(), 1u);
    EXPECT_EQ(Stored("Moedas"), 0);
    EXPECT_EQ(Stored("Diamante"), 5);
}

TEST_F(ControleDeJogoTest, WinWith12SecondsLeftPaysTwoOrThreeCoinsASecondAndUnlocks) {
    // Starting time and expected coins, both with 12 s left: 12 x 2 = 24 from a 40 s level, 12 x 3
    // = 36 from a 30 s one.
    const std::pair<int, int> cases[] = {{40, 24}, {30, 36}};
    for (auto [tempo, moedas] : cases) {
        SCOPED_TRACE("tempo " + std::to_string(tempo));
        recorder.events.clear();
        recorder.lines.clear();
        game = std::make_unique<test::Headless>(content.path());
        SetUp();
        // The data folder is shared by both passes. Left in place, the first pass's 24 coins would
        // raise the second total to 60, and a level already won would pay no diamonds.
        for (const char* f : {"Moedas", "Diamante", "Fase2", "Fase3"}) DataFolder::Remove(f);
        Open(2, tempo);
        double evento = RunUntilText("12");
        const int progressos = test::ProgressosMudados();
        while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();  // the gas reached the last enemy
        game->Frames(1);
        // The win is not settled yet: for 2.5 s the state stays open, and a hero reached or a leak
        // can still turn it into a loss.
        EXPECT_EQ(jogo->Estado(), EstadoFase::Decidindo);
        EXPECT_EQ(jogo->contagemId(), 0u) << "the countdown stopped";
        EXPECT_FALSE(SoundTimes("Contador", "stop").empty());
        game->Seconds(5);

        EXPECT_EQ(Texts().back(), "12") << "the countdown stopped";
        auto comemora = AnimTimes(kCorpo, "ZubiruComemoraçao");
        ASSERT_EQ(comemora.size(), 1u);
        EXPECT_NEAR(comemora[0] - evento, 2.5, 3 * kFrame);
        EXPECT_TRUE(Logged("O Jogo Acabou"));
        EXPECT_EQ(Stored("Moedas"), moedas);
        EXPECT_EQ(Stored("Diamante"), 5);
        EXPECT_EQ(Stored("Fase2"), 2);
        EXPECT_EQ(Stored("Fase3"), 1);
        EXPECT_EQ(test::ProgressosMudados() - progressos, 1) << "the cloud profile hears of the win once";

        auto vitoria = SoundTimes("vitoria", "play");
        auto aplausos = SoundTimes("SomAplausos", "play");
        ASSERT_EQ(vitoria.size(), 1u);
        ASSERT_EQ(aplausos.size(), 1u);
        // The 2.5 s wait, then 1.5 s of celebration before the sounds.
        EXPECT_NEAR(vitoria[0] - evento, 4.0, 3 * kFrame);
        EXPECT_EQ(aplausos[0], vitoria[0]);
        GameObject* confetes = game->engine().Find("Confetes");
        ASSERT_NE(confetes, nullptr);
        // The template sets no position, so this one comes from the controller, unlike that of the
        // gas.
        EXPECT_EQ(confetes->transform().position(), (Vec3{0, 5, 0}));
        EXPECT_TRUE(AnimTimes(kCorpo, "ZubiruTriste").empty());
    }
}

TEST_F(ControleDeJogoTest, SecondWinPaysCoinsButNoDiamondsAndKeepsTheNextLevel) {
    for (int proxima : {1, 2}) {
        SCOPED_TRACE("next level state " + std::to_string(proxima));
        recorder.events.clear();
        game = std::make_unique<test::Headless>(content.path());
        SetUp();
        // These files go in after SetUp() has set the data root and before Open(). State 2 marks a
        // level as won and 1 as open, so level 4 counts as a repeated win: the coins become 100 +
        // 35 x 2 = 170 and the 7 diamonds stay. The next level must not fall from 2 back to 1.
        DataFolder::WriteAtomic("Moedas", nrbf::WriteInt32(100));
        DataFolder::WriteAtomic("Diamante", nrbf::WriteInt32(7));
        DataFolder::WriteAtomic("Fase4", nrbf::WriteInt32(2));
        DataFolder::WriteAtomic("Fase5", nrbf::WriteInt32(proxima));
        Open(4, 40);
        RunUntilText("35");
        while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
        game->Seconds(3);
        EXPECT_EQ(Stored("Moedas"), 170);
        EXPECT_EQ(Stored("Diamante"), 7);
        EXPECT_EQ(Stored("Fase4"), 2);
        EXPECT_EQ(Stored("Fase5"), proxima);
    }
}

TEST_F(ControleDeJogoTest, WinningTheLastLevelStillOpensTheNumberAfterIt) {
    Open(7, 40);
    while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
    game->Seconds(3);
    EXPECT_EQ(Stored("Fase7"), 2);
    // The build list ends at Fase7, so this state is stored for a number that has no scene there.
    EXPECT_EQ(Stored("Fase8"), 1);
}

TEST_F(ControleDeJogoTest, HeroReachedWithinTheWaitTurnsTheWinIntoALoss) {
    Open(2, 40);
    const int progressos = test::ProgressosMudados();
    while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
    game->Frames(1);
    double evento = game->engine().time();
    game->Seconds(1);
    while (jogo->QtdHerois() > 0) jogo->AlcancarHeroi();
    game->Seconds(4);
    auto triste = AnimTimes(kCorpo, "ZubiruTriste");
    ASSERT_EQ(triste.size(), 1u);
    // Measured from the last enemy, not from the hero reached a second later: the second event
    // changes the verdict without restarting the 2.5 s wait.
    EXPECT_NEAR(triste[0] - evento, 2.5, 3 * kFrame);
    EXPECT_TRUE(AnimTimes(kCorpo, "ZubiruComemoraçao").empty());
    // Each test starts with an empty data folder, so a missing file proves that the loss wrote
    // nothing there.
    EXPECT_FALSE(DataFolder::Exists("Moedas"));
    EXPECT_FALSE(DataFolder::Exists("Fase2"));
    auto derrota = SoundTimes("Derrota", "play");
    ASSERT_EQ(derrota.size(), 1u);
    EXPECT_NEAR(derrota[0] - evento, 4.0, 3 * kFrame);
    EXPECT_EQ(jogo->Causa(), CausaDerrota::Heroi);
    EXPECT_EQ(test::ProgressosMudados(), progressos) << "a loss tells the cloud profile nothing";
}

TEST_F(ControleDeJogoTest, LeakDuringTheWaitLosesAtOnceAndTheWaitStartsNothing) {
    Open(2, 40);
    while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
    game->Seconds(1);
    double vazou = game->engine().time();
    jogo->VazarGasTela();
    GameObject* gas = game->engine().Find("GasTela");
    ASSERT_NE(gas, nullptr) << "the gas covers the screen at once";
    EXPECT_EQ(gas->transform().position(), (Vec3{0, 0, -1}));
    EXPECT_EQ(jogo->Causa(), CausaDerrota::Vazamento);
    EXPECT_TRUE(jogo->JogoAcabou());
    game->Seconds(5);
    auto triste = AnimTimes(kCorpo, "ZubiruTriste");
    // The exact count carries the proof here. The interrupted wait would have ended 2.5 s after
    // the win began, which is also 1.5 s after the leak, so a wait still running would show up as
    // an extra animation and not as a different time.
    ASSERT_EQ(triste.size(), 1u);
    EXPECT_NEAR(triste[0] - vazou, 1.5, 3 * kFrame);
    auto derrota = SoundTimes("Derrota", "play");
    ASSERT_EQ(derrota.size(), 1u);
    EXPECT_NEAR(derrota[0] - vazou, 3.0, 3 * kFrame);
    EXPECT_TRUE(AnimTimes(kCorpo, "ZubiruComemoraçao").empty());
    EXPECT_TRUE(Logged("O Jogo Acabou"));
    EXPECT_FALSE(DataFolder::Exists("Moedas"));
}

TEST_F(ControleDeJogoTest, LeakAfterTheEndChangesNothing) {
    // After a win began, and after the time ran out.
    for (bool ganhou : {true, false}) {
        SCOPED_TRACE(ganhou ? "after a win" : "after the time out");
        recorder.events.clear();
        game = std::make_unique<test::Headless>(content.path());
        SetUp();
        Open(2, ganhou ? 40 : 3);
        if (ganhou) while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
        // Past both endings, the win decided at 2.5 s and the time out at 3 s, but before the
        // closing sound of either. The 4 s after the leak let that sound play, so the single
        // defeat sound of the time out is its own.
        game->Seconds(3.5);
        ASSERT_TRUE(jogo->JogoAcabou());
        EstadoFase antes = jogo->Estado();
        CausaDerrota causaAntes = jogo->Causa();
        jogo->VazarGasTela();
        game->Seconds(4);
        EXPECT_EQ(game->engine().Find("GasTela"), nullptr);
        EXPECT_EQ(jogo->Estado(), antes);
        EXPECT_EQ(jogo->Causa(), causaAntes);
        EXPECT_NE(jogo->Causa(), CausaDerrota::Vazamento);
        EXPECT_EQ(AnimTimes(kCorpo, "ZubiruTriste").size(), ganhou ? 0u : 1u);
        EXPECT_EQ(SoundTimes("Derrota", "play").size(), ganhou ? 0u : 1u);
    }
}

TEST_F(ControleDeJogoTest, PauseFreezesTheCountdown) {
    Open(2, 40);
    // Stops just after a tick, so the 1.02 s run after the pause reaches exactly one more. The 300
    // frames between them would be 5 s of play if time were running.
    game->Seconds(2.02);
    ASSERT_EQ(Texts().back(), "38");
    Time::SetTimeScale(0);
    game->Frames(300);
    EXPECT_EQ(Texts().back(), "38");
    Time::SetTimeScale(1);
    game->Seconds(1.02);
    EXPECT_EQ(Texts().back(), "37");
}

TEST_F(ControleDeJogoTest, DamagedCoinFileIsSetAsideAndTheWinStillPaysAndUnlocks) {
    std::vector<std::uint8_t> lixo(54, 0x5A);
    for (const char* f : {"Diamante", "Fase2", "Fase3"}) DataFolder::Remove(f);
    ASSERT_TRUE(DataFolder::WriteAtomic("Moedas", lixo));
    Open(2, 40);
    RunUntilText("12");
    while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
    game->Seconds(5);
    EXPECT_EQ(Stored("Moedas"), 24) << "the win's coins stored alone";
    EXPECT_EQ(Stored("Diamante"), 5);
    EXPECT_EQ(Stored("Fase2"), 2);
    EXPECT_EQ(Stored("Fase3"), 1);
    EXPECT_EQ(SoundTimes("vitoria", "play").size(), 1u);
    std::vector<std::vector<std::uint8_t>> guardados;
    // The whole folder is compared, so it must hold exactly one file, with the same bytes. If the
    // folder was never created, the iterator throws and the test fails.
    for (const auto& e : std::filesystem::directory_iterator(DataFolder::Root() / DataFolder::kSetAsideFolder)) {
        std::ifstream in(e.path(), std::ios::binary);
        guardados.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(guardados, std::vector<std::vector<std::uint8_t>>{lixo}) << "the damaged bytes are kept";
}
