// The level's interface as the player sees it: the counters, the end panel in its win and loss
// forms with the rewards counting into the totals, the bonus video, pause and the three ways out
// of a level, on the level UI template that every level uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "level/ControleDeUI.h"
#include "platform/core/Random.h"
#include "platform/services/RewardedVideo.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

// Also the number of the last level, which the case with no next scene relies on.
constexpr int kFases = 7;
// The paths below are built from this one while the program starts. Constants in one source file
// are initialised from top to bottom, so this has to stay above them.
const std::string kFim = "CanvasLevel/RefPainelFimDeJogo/PainelFimDeJogo";
const std::string kPausa = "CanvasLevel/RefPainelPause/PainelPause";
const std::string kSeloMoeda = kFim + "/PainelMoedaGanha";
const std::string kSeloDiamante = kFim + "/PainelDiamanteGanha";
const std::string kTotalMoedas = kFim + "/GrupoMoedas/TxtQtdMoedas";
const std::string kTotalDiamantes = kFim + "/GrupoDiamantes/TxtQtdDiamantes";
const std::string kBtnAds = kFim + "/btnAds";
const std::string kTxtBonus = kBtnAds + "/TxtQtdMoedaBonus";
constexpr double kFrame = 1.0 / 60;

using test::Obj;


// One hero and one enemy around the CanvasLevel template, so the paths above are resolved in the
// real interface and not in a copy made for the test. The controller starts with 2 handles, the
// number the counter is expected to show.
json Level(int tempo) {
    json hero = Obj("Hero", json::array(), {Obj("Corpo", {{{"type", "Animator"}}, {{"type", "SpriteRenderer"}}})});
    hero["tag"] = "Hero";
    json camera = Obj("Main Camera", {{{"type", "Camera"}, {"orthographicSize", 8}}});
    camera["tag"] = "MainCamera";
    json inimigo = Obj("Inimigo");
    inimigo["tag"] = "Inimigo";
    return {{"objects",
             {test::Persistentes(), camera, Obj("FundoDeTela", {{{"type", "SpriteRenderer"}}}), hero, inimigo,
              Obj("ControleDeJogo", {{{"type", "ControleDeJogo"}, {"tempo", tempo}, {"QtdPuxadores", 2}}}),
              {{"template", "CanvasLevel"}, {"name", "CanvasLevel"}}}}};
}

class ControleDeUITest : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        Random::Seed(3);
        std::vector<std::string> build = {"Menu", "MenuFases"};
        for (int n = 1; n <= kFases; ++n) build.push_back("Fase" + std::to_string(n));
        game.engine().SetBuildList(build);
        // Every scene this test may go to is a plain level.
        game.engine().AddSceneSource([this](const std::string&, std::string&) { return std::optional<json>(Level(tempo)); });
        video = std::make_shared<ScriptedRewardedVideo>();
        RewardedVideo::Install(video);
    }
    void TearDown() override {
        RewardedVideo::Install(nullptr);
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }
    // The controllers belong to the loaded scene, so the three pointers are fetched again at each
    // call, after the frame that sets the level up. An ASSERT_ that fails here leaves this
    // function but not the test that called it.
    void Open(int fase) {
        ASSERT_TRUE(game.engine().LoadSceneNow("Fase" + std::to_string(fase)));
        game.Frames(1);
        jogo = ControleDeJogo::instance.get();
        ui = ControleDeUI::instance.get();
        dados = SalvarDados::instance.get();
        ASSERT_TRUE(jogo && ui && dados);
    }
    /// Ends the level as won with `segundos` left on the timer; returns the game time at which
    /// the reward was computed.
    double Win(int segundos) {
        // The countdown is stopped first, so no tick can change the value set on the next line.
        // The reward is worked out from that value when the wait after the last enemy ends: 12 s
        // left of 40 pay 24 coins.
        jogo->ParaTempo();
        jogo->tempoAtual = static_cast<float>(segundos);
        while (jogo->QtdInimigos() > 0) jogo->AlcancarInimigo();
        // At most 600 frames, 10 s at 60 a second, against a wait of 2.5 s. The loop stops at the
        // first frame on which the level counts as over, and that frame's time is the `t0` the
        // tests measure from.
        for (int i = 0; i < 600 && !jogo->JogoAcabou(); ++i) game.Frames(1);
        EXPECT_TRUE(jogo->JogoAcabou());
        return game.engine().time();
    }
    GameObject* At(const std::string& path) { return game.engine().FindByPath(path); }
    Text* TextAt(const std::string& path) {
        GameObject* o = At(path);
        return o ? o->GetComponent<Text>() : nullptr;
    }
    // A missing object fails the test, but a hidden one is passed over, as a player cannot press
    // it. Tests use this to click hidden buttons and check that nothing follows.
    void Click(const std::string& path) {
        GameObject* o = At(path);
        ASSERT_NE(o, nullptr) << path;
        if (o->activeInHierarchy()) o->SendClick();
    }
    /// (time, text) of every text shown by `path`.
    std::vector<std::pair<double, std::string>> Texts(const std::string& path, double from = -1) const {
        // `from` is exclusive, so passing the reward's time leaves out whatever was written at set
        // up or on that very frame. The default of -1 lies before any game time and keeps
        // everything.
        std::vector<std::pair<double, std::string>> out;
        for (auto& e : recorder.Of("text"))
            if (e["object"] == path && e["time"].get<double>() > from)
                out.emplace_back(e["time"].get<double>(), e["text"].get<std::string>());
        return out;
    }
    std::vector<double> Anims(const std::string& path, const std::string& state) const {
        std::vector<double> out;
        for (auto& e : recorder.Of("anim"))
            if (e["object"] == path && e["state"] == state) out.push_back(e["time"]);
        return out;
    }
    std::vector<double> Panel(const std::string& path, bool shown) const {
        std::vector<double> out;
        for (auto& e : recorder.Of("panel"))
            if (e["object"] == path && e["shown"] == shown) out.push_back(e["time"]);
        return out;
    }
    // Here `from` is inclusive, unlike in Texts().
    int Sounds(const std::string& source, const std::string& action, double from = -1) const {
        int n = 0;
        for (auto& e : recorder.Of("sound"))
            if (e["source"] == source && e["action"] == action && e["time"].get<double>() >= from) ++n;
        return n;
    }
    static void Save(const std::string& file, std::int32_t v) {
        auto bytes = nrbf::WriteInt32(v);
        ASSERT_TRUE(DataFolder::WriteAtomic(file, bytes));
    }
    // Returns -999 for a missing file and -998 for one that holds no readable number. The table of
    // exits uses -999 to state that no battery file was created.
    std::int32_t Stored(const std::string& file) {
        auto bytes = DataFolder::Read(file);
        return bytes ? nrbf::ReadInt32(*bytes, nullptr).value_or(-998) : -999;
    }
    /// Expects a count `texts` to run from `first` to `last` by one each 0.05 s, starting at `t0`.
    void ExpectCount(const std::vector<std::pair<double, std::string>>& texts, int first, int last, double t0) {
        // Both ends are included: 23 down to 0 is 24 texts, and so is 101 up to 124.
        int step = first <= last ? 1 : -1;
        size_t n = static_cast<size_t>(std::abs(last - first) + 1);
        ASSERT_EQ(texts.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(texts[i].second, std::to_string(first + step * static_cast<int>(i)));
            // Each time is measured from `t0`, so drift cannot build up unseen. The tolerance of
            // 1.5 frames is 0.025 s, half a step, which means a count running a whole step late
            // fails.
            EXPECT_NEAR(texts[i].first, t0 + 0.05 * static_cast<double>(i), 1.5 * kFrame) << "step " << i;
        }
    }

    // Declared before `game`, so it exists before the game is built and is destroyed after it.
    test::Recorder recorder;
    test::TempDir data;
    test::Headless game;
    std::shared_ptr<ScriptedRewardedVideo> video;
    int tempo = 40;
    ControleDeJogo* jogo = nullptr;
    ControleDeUI* ui = nullptr;
    SalvarDados* dados = nullptr;
};

}  // namespace

TEST_F(ControleDeUITest, SetUpShowsLevelHandlesTotalsAndHidesThePanels) {
    // Saved before Open(), because the totals are put on the panel while the level is set up.
    Save("/Moedas", 321);
    Save("/Diamante", 9);
    Open(4);
    EXPECT_EQ(TextAt("CanvasLevel/TxtNivel")->text(), "Level 4");
    EXPECT_EQ(ui->TxtQtdPuxadores->text(), "2");
    EXPECT_EQ(TextAt(kTotalMoedas)->text(), "321");
    EXPECT_EQ(TextAt(kTotalDiamantes)->text(), "9");
    for (const std::string& p : {kFim, kPausa, kSeloMoeda, kSeloDiamante}) EXPECT_FALSE(At(p)->activeSelf()) << p;
    EXPECT_EQ(jogo->ImgTempo, At("CanvasLevel/ImgTempo")->GetComponent<Image>()) << "the level controller finds the timer";
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();

    jogo->UsarPuxador();
    ui->UpdateTxtPuxador();
    EXPECT_EQ(ui->TxtQtdPuxadores->text(), "1");
}

TEST_F(ControleDeUITest, WinRewardsCountThreeSecondsAfterTheRewardInStepsOfFiftyMilliseconds) {
    struct Case {
        const char* nome;
        bool ganhaAntes;
    };
    for (Case c : {Case{"first win", false}, Case{"repeated win", true}}) {
        SCOPED_TRACE(c.nome);
        recorder.events.clear();
        Save("/Moedas", 100);
        Save("/Diamante", 7);
        // State 2 marks the level as already won: the coins are paid again but the diamonds are
        // not. State 1 is an open level, whose first win adds 5 to the 7 stored.
        Save("/Fase2", c.ganhaAntes ? 2 : 1);
        Open(2);
        double t0 = Win(12);  // 12 s left in a 40 s level: 24 coins
        game.Seconds(6);

        EXPECT_EQ(Stored("/Moedas"), 124);
        EXPECT_EQ(Stored("/Diamante"), c.ganhaAntes ? 7 : 12);
        ASSERT_FALSE(Texts(kSeloMoeda + "/TxtGanho").empty());
        // The badge shows the full 24 on the frame of the reward and then stands for 3 s. That
        // first text is dropped so the rest can be checked as one even count from 23 to 0.
        EXPECT_EQ(Texts(kSeloMoeda + "/TxtGanho").front(), std::make_pair(t0, std::string("24")));
        auto badge = Texts(kSeloMoeda + "/TxtGanho");
        badge.erase(badge.begin());
        ExpectCount(badge, 23, 0, t0 + 3);
        // The badge runs down while the total runs up, in the same steps and from the same moment,
        // so 23 on the badge goes with 101 in the total.
        ExpectCount(Texts(kTotalMoedas, t0), 101, 124, t0 + 3);
        ASSERT_EQ(Anims(kSeloMoeda, "AnimaMoedaWin").size(), 1u);
        EXPECT_NEAR(Anims(kSeloMoeda, "AnimaMoedaWin")[0], t0 + 3, kFrame);
        ASSERT_FALSE(Anims(kSeloMoeda, "New State").empty());
        // The animation ends one step after the badge reaches 0: 24 steps of 0.05 s make 1.2 s.
        // The last event is taken because this state may also have been played earlier.
        EXPECT_NEAR(Anims(kSeloMoeda, "New State").back(), t0 + 3 + 24 * 0.05, 1.5 * kFrame);
        // The badge chimes a coin at each swing while it counts down (1.2 s of 0.3 s swings).
        int moedas = Sounds("SomMoeda", "play", t0);
        // 1.2 s of 0.3 s swings give 4 chimes; one more or less is allowed for where the ends
        // fall.
        EXPECT_GE(moedas, 3);
        EXPECT_LE(moedas, 5);

        if (c.ganhaAntes) {
            EXPECT_FALSE(At(kSeloDiamante)->activeSelf());
            EXPECT_TRUE(Texts(kSeloDiamante + "/TxtGanho").empty());
            EXPECT_TRUE(Texts(kTotalDiamantes, t0).empty());
        } else {
            EXPECT_TRUE(At(kSeloDiamante)->activeSelf());
            auto d = Texts(kSeloDiamante + "/TxtGanho");
            ASSERT_FALSE(d.empty());
            EXPECT_EQ(d.front().second, "5");
            d.erase(d.begin());
            ExpectCount(d, 4, 0, t0 + 3);
            ExpectCount(Texts(kTotalDiamantes, t0), 8, 12, t0 + 3);
            EXPECT_EQ(Anims(kSeloDiamante, "AnimaDiamanteWin").size(), 1u);
        }
    }
}

TEST_F(ControleDeUITest, EndPanelWinAndLossForms) {
    struct Case {
        const char* nome;
        bool ganha;
        bool videoPronto;
    };
    // The video is ready in the loss case too, so there the hidden button can only be put down to
    // the loss.
    for (Case c : {Case{"win, video ready", true, true}, Case{"win, no video", true, false}, Case{"loss", false, true}}) {
        SCOPED_TRACE(c.nome);
        recorder.events.clear();
        video->ready = c.videoPronto;
        Open(3);
        double t0 = 0;
        if (c.ganha) {
            t0 = Win(10);
        } else {
            while (jogo->QtdHerois() > 0) jogo->AlcancarHeroi();
            game.Frames(1);
        }
        // After a win the time runs from the reward: 1.6 s is just past the panel's 1.5 s and well
        // before the counting at 3 s. A loss is timed from the moment the hero is reached, so 6 s
        // also cover the wait for the decision.
        game.Seconds(c.ganha ? 1.6 : 6);
        ASSERT_TRUE(At(kFim)->activeSelf());
        Text* titulo = TextAt(kFim + "/TxtFimDeJogo");
        if (c.ganha) {
            EXPECT_NEAR(Panel(kFim, true).at(0), t0 + 1.5, kFrame);
            EXPECT_EQ(titulo->text(), "Very Good");
            EXPECT_EQ(titulo->color, (Color{5 / 255.0f, 1, 100 / 255.0f, 1}));
            EXPECT_TRUE(At(kFim + "/Botoes/BtnProxima")->activeSelf());
            EXPECT_EQ(At(kBtnAds)->activeSelf(), c.videoPronto);
            if (c.videoPronto) {
                // 10 s left in a 40 s level pay 20 coins, and the video offers the same amount
                // again.
                EXPECT_EQ(TextAt(kTxtBonus)->text(), "20 Bonus");
            }
        } else {
            EXPECT_EQ(titulo->text(), "You Lose");
            EXPECT_EQ(titulo->color, (Color{1, 50 / 255.0f, 0, 1}));
            EXPECT_FALSE(At(kFim + "/Botoes/BtnProxima")->activeSelf());
            EXPECT_FALSE(At(kBtnAds)->activeSelf());
            EXPECT_FALSE(At(kSeloMoeda)->activeSelf());
        }
    }
}

TEST_F(ControleDeUITest, BonusVideoPaysOnlyWhenFinishedAndOnlyOnce) {
    Save("/Moedas", 100);
    Open(2);
    Win(12);
    game.Seconds(5);  // the win's count is over: the total shows 124
    ASSERT_TRUE(At(kBtnAds)->activeSelf());
    Button* botao = At(kBtnAds)->GetComponent<Button>();

    // Neither result may pay or use up the offer. The button stays visible and clickable, which
    // the finished video further down depends on. The 3 s leave time for a wrong payment to
    // appear.
    for (ShowResult r : {ShowResult::Skipped, ShowResult::Failed}) {
        SCOPED_TRACE(ShowResultName(r));
        video->results.push_back(r);
        Click(kBtnAds);
        game.Seconds(3);
        EXPECT_EQ(Stored("/Moedas"), 124);
        EXPECT_TRUE(botao->interactable);
        EXPECT_TRUE(At(kBtnAds)->activeSelf());
    }

    // Two presses before the video's result comes back show one video.
    recorder.events.clear();
    video->results.push_back(ShowResult::Finished);
    int shows = video->shows;
    // The result comes back on a later frame, so the second press arrives while the first video is
    // still open.
    Click(kBtnAds);
    Click(kBtnAds);
    EXPECT_EQ(video->shows, shows + 1);
    game.Frames(1);
    double t0 = game.engine().time();
    // The win's 24 coins once more, on top of 124. The store already holds the new total here, a
    // second before the figures on the panel start to move.
    EXPECT_EQ(Stored("/Moedas"), 148);
    EXPECT_FALSE(botao->interactable);
    Click(kBtnAds);
    EXPECT_EQ(video->shows, shows + 1) << "a button that is not clickable shows no video";

    game.Seconds(4);
    auto bonus = Texts(kTxtBonus);
    // The text already stood at 24, so the count writes 23 down to 0. Its steps are compared with
    // its own first text, and the start is checked separately below.
    ASSERT_EQ(bonus.size(), 24u);
    for (size_t i = 0; i < bonus.size(); ++i) {
        EXPECT_EQ(bonus[i].second, std::to_string(23 - static_cast<int>(i)) + " Bonus");
        EXPECT_NEAR(bonus[i].first - bonus[0].first, 0.05 * static_cast<double>(i), 1.5 * kFrame);
    }
    EXPECT_NEAR(bonus[0].first, t0 + 1, 1.5 * kFrame);
    // No starting time is needed, as the events were cleared before the presses. The total starts
    // on the same step as the bonus text, since both belong to one count.
    ExpectCount(Texts(kTotalMoedas), 125, 148, bonus[0].first);
    EXPECT_EQ(Anims(kBtnAds + "/Brilho", "AnimaMoedaAdsWin").size(), 1u);
    ASSERT_EQ(Panel(kBtnAds, false).size(), 1u);
    EXPECT_NEAR(Panel(kBtnAds, false)[0], bonus.back().first + 1, 1.5 * kFrame) << "hidden 1 s after reaching 0";
    EXPECT_TRUE(std::any_of(recorder.lines.begin(), recorder.lines.end(),
                            [](const std::string& l) { return l == "rewarded video: Finished"; }));
}

TEST_F(ControleDeUITest, PauseFreezesTheLevelAndResumeRestartsTheWarningOnlyInItsLastTenSeconds) {
    struct Case {
        int tempo;
        bool aviso;
    };
    // 10 and 11 sit on either side of the limit: with exactly 10 s left the warning starts again,
    // with 11 it does not.
    for (Case c : {Case{10, true}, Case{11, false}, Case{40, false}}) {
        SCOPED_TRACE("timer " + std::to_string(c.tempo));
        // Has to come before Open(), which builds the scene with this value.
        tempo = c.tempo;
        Open(2);
        Click("CanvasLevel/BtnPausa");
        game.Frames(1);
        EXPECT_TRUE(At(kPausa)->activeSelf());
        EXPECT_TRUE(jogo->Pausado());
        EXPECT_EQ(game.engine().timeScale(), 0);
        double parado = game.engine().time();
        // Two seconds of frames, enough for the timer to lose a second or two if the pause did not
        // hold it.
        game.Frames(120);
        EXPECT_EQ(game.engine().time(), parado) << "no game time passes while paused";
        EXPECT_EQ(jogo->tempoAtual, static_cast<float>(c.tempo));

        // Counted before resuming, because a level that starts at 10 s has already played the
        // warning once during set up.
        int avisos = Sounds("Contador", "play");
        Click(kPausa + "/BtnContinuar");
        EXPECT_EQ(Sounds("Contador", "play") - avisos, c.aviso ? 1 : 0);
        EXPECT_FALSE(At(kPausa)->activeSelf());
        EXPECT_FALSE(jogo->Pausado());
        EXPECT_EQ(game.engine().timeScale(), 1);
        recorder.events.clear();
    }
}

TEST_F(ControleDeUITest, PauseIsRefusedOnceTheLevelIsOverAndResumeStaysSilentBeforeTheCountdown) {
    Open(1);  // the first level waits for its tutorial to start the countdown: the timer reads 0
    Click("CanvasLevel/BtnPausa");
    Click(kPausa + "/BtnContinuar");
    // A timer that reads 0 is within the last ten seconds by value alone, so resuming also has to
    // take into account that the countdown has not started.
    EXPECT_EQ(Sounds("Contador", "play"), 0);

    Win(5);
    int cliques = Sounds("button1", "play");
    Click("CanvasLevel/BtnPausa");
    EXPECT_FALSE(At(kPausa)->activeSelf());
    EXPECT_FALSE(jogo->Pausado());
    EXPECT_EQ(game.engine().timeScale(), 1);
    EXPECT_EQ(Sounds("button1", "play"), cliques) << "no click sound for a refused pause";
}

TEST_F(ControleDeUITest, LeavingTheLevel) {
    // One way out of a level. An empty `cena` means that the press leaves the player in the same
    // scene.
    struct Case {
        const char* nome;
        int fase;
        int pilhas;  // -1: no battery file
        std::string botao;
        std::string cena;  // scene open after the frame
        int pilhasDepois;
        int cliques;  // click sounds for two presses in the same frame
    };
    // A retry costs one battery, 4 becoming 3, and with none left it is refused without a sound.
    // Going on or back to the map costs nothing. Once a press starts a scene change the second one
    // is ignored, so there is one click sound; on the last level nothing loads, so both presses
    // sound.
    const Case cases[] = {
        {"retry with one battery", 3, 1, kFim + "/Botoes/BtnRecarregar", "Fase3", 0, 1},
        {"retry from the pause panel", 3, 4, kPausa + "/BtnRecarregar", "Fase3", 3, 1},
        {"retry without batteries", 3, 0, kFim + "/Botoes/BtnRecarregar", "", 0, 0},
        {"retry without a battery file", 3, -1, kFim + "/Botoes/BtnRecarregar", "", -999, 0},
        {"next level", 3, 2, kFim + "/Botoes/BtnProxima", "Fase4", 2, 1},
        {"next level on the last level", kFases, 2, kFim + "/Botoes/BtnProxima", "", 2, 2},
        {"menu", 3, 2, kFim + "/Botoes/BtnMenu", "MenuFases", 2, 1},
        {"menu from the pause panel", 3, 2, kPausa + "/BtnMenu", "MenuFases", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        recorder.events.clear();
        // The folder is shared by all cases, so the count left by the previous one has to go. With
        // -1 nothing is written in its place.
        DataFolder::Remove("/Energia");
        if (c.pilhas >= 0) Save("/Energia", c.pilhas);
        Open(c.fase);
        std::string antes = game.engine().activeScene().name;
        // The buttons sit on hidden panels; show the one that holds the button, frozen as a
        // pause would leave it.
        At(c.botao.rfind(kPausa, 0) == 0 ? kPausa : kFim)->SetActive(true);
        game.engine().SetTimeScale(0);
        Click(c.botao);
        Click(c.botao);  // a second press in the same frame changes nothing more
        EXPECT_EQ(Sounds("button1", "play"), c.cliques);
        EXPECT_EQ(Stored("/Energia"), c.pilhasDepois);
        // A press that sounds must also set time running again, or the next scene would open
        // frozen. A refused retry leaves the scale at 0, which is why the end of the loop restores
        // it.
        if (c.cliques) {
            EXPECT_EQ(game.engine().timeScale(), 1);
        }
        bool musicaParou = Sounds("music", "stop") > 0;
        // The music stops on the way to the map and plays on through a retry or the next level.
        EXPECT_EQ(musicaParou, c.cena == "MenuFases");
        // The presses only ask for the new scene; it is the active one after this frame. A retry
        // opens a scene of the same name, so there the battery count and the click sound are what
        // show that it went through.
        game.Frames(1);
        EXPECT_EQ(game.engine().activeScene().name, c.cena.empty() ? antes : c.cena);
        game.engine().SetTimeScale(1);
    }
}

TEST_F(ControleDeUITest, TotalsCountUpToWhatTheStoreHoldsNearTheLargestTotal) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* nome;
        std::int32_t moedas, diamantes;
    };
    // The first case is cut off at the limit: 24 coins do not fit in the 10 left, nor 5 diamonds
    // in the 2 left. The second has no room at all, and the third pays in full, 1000 becoming
    // 1024.
    for (Case c : {Case{"both totals 10 short of the largest", kMax - 10, kMax - 2},
                   Case{"coins at the largest total", kMax, kMax}, Case{"far from it", 1000, 3}}) {
        SCOPED_TRACE(c.nome);
        recorder.events.clear();
        // The same video object serves all the cases, and each expects exactly one show.
        video->shows = 0;
        Save("/Moedas", c.moedas);
        Save("/Diamante", c.diamantes);
        Save("/Fase2", 1);
        Open(2);
        double t0 = Win(12);  // 24 coins and the first win's 5 diamonds
        game.Seconds(6);
        // The last figure shown is the stored one, and no figure shown ever passed it.
        for (auto [arquivo, caminho] : {std::pair{"/Moedas", kTotalMoedas}, std::pair{"/Diamante", kTotalDiamantes}}) {
            SCOPED_TRACE(arquivo);
            // Held in 64 bits, like the figures parsed below, so a shown number beyond the 32-bit
            // limit is caught by the comparison instead of overflowing.
            const std::int64_t guardado = Stored(arquivo);
            auto textos = Texts(caminho, t0);
            if (textos.empty()) {
                EXPECT_EQ(TextAt(caminho)->text(), std::to_string(guardado)) << "nothing to count: the total stood";
                continue;
            }
            EXPECT_EQ(textos.back().second, std::to_string(guardado));
            for (auto& [t, texto] : textos) EXPECT_LE(std::stoll(texto), guardado) << "at " << t;
        }
        // The sum is made in 64 bits because a start near the limit plus 24 would overflow 32
        // bits. After min() it fits again.
        EXPECT_EQ(Stored("/Moedas"), static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{c.moedas} + 24, kMax)));

        // The bonus video near the largest total counts from the figure shown, never below it.
        recorder.events.clear();
        const std::int64_t antes = Stored("/Moedas");
        video->results.push_back(ShowResult::Finished);
        Click(kBtnAds);
        game.Seconds(4);
        ASSERT_EQ(video->shows, 1);
        EXPECT_EQ(TextAt(kTotalMoedas)->text(), std::to_string(Stored("/Moedas")));
        // At the largest total the bonus adds nothing and nothing is counted.
        EXPECT_EQ(Texts(kTotalMoedas).empty(), Stored("/Moedas") == antes);
        for (auto& [t, texto] : Texts(kTotalMoedas)) EXPECT_GT(std::stoll(texto), antes) << "at " << t;
    }
}

TEST_F(ControleDeUITest, AWinThatPaysNoCoinsOffersNoBonusVideo) {
    struct Case {
        const char* nome;
        int segundos;
        bool oferecido;
    };
    // 0 and 1 s are the two sides of the limit. The level counts as won in both, but no seconds
    // left pay no coins, so there is nothing for a video to repeat.
    for (Case c : {Case{"nothing left on the timer", 0, false}, Case{"one second left", 1, true}}) {
        SCOPED_TRACE(c.nome);
        recorder.events.clear();
        video->ready = true;
        Open(3);
        Win(c.segundos);
        game.Seconds(2);
        ASSERT_TRUE(At(kFim)->activeSelf());
        EXPECT_EQ(At(kBtnAds)->activeSelf(), c.oferecido);
        EXPECT_EQ(ui->moedaBonus > 0, c.oferecido);
        int shows = video->shows;
        // In the case with no offer the button is hidden, so Click() does nothing and the number
        // of shows must stay the same.
        Click(kBtnAds);
        EXPECT_EQ(video->shows, shows + (c.oferecido ? 1 : 0));
    }
}

TEST_F(ControleDeUITest, EscapePausesAndResumesAndOnTheEndPanelGoesBackToTheMap) {
    Open(2);
    game.Key("Escape");
    EXPECT_TRUE(At(kPausa)->activeSelf());
    EXPECT_TRUE(jogo->Pausado());
    EXPECT_EQ(game.engine().timeScale(), 0);
    game.Key("Escape");
    EXPECT_FALSE(At(kPausa)->activeSelf());
    EXPECT_FALSE(jogo->Pausado());
    EXPECT_EQ(game.engine().timeScale(), 1);

    // Won, before the end panel shows: pause is refused as from its button.
    Win(12);
    // The level is over but its panel is not up yet, so Escape has nothing to go back from and
    // must not open the pause panel either.
    game.Key("Escape");
    EXPECT_FALSE(At(kPausa)->activeSelf());
    game.Seconds(2);
    ASSERT_TRUE(At(kFim)->activeSelf());

    // With the bonus video on screen Escape waits; then it is the end panel's menu button.
    struct VideoNaTela : RewardedVideo {
        // Keeps the callback instead of answering, so the video stays on screen until the test
        // calls it. ScriptedRewardedVideo brings its result back by itself and leaves no such gap.
        std::function<void(ShowResult)> resultado;
        bool IsReady(std::string_view) override { return true; }
        void Show(std::string_view, std::function<void(ShowResult)> r) override { resultado = std::move(r); }
    };
    auto tela = std::make_shared<VideoNaTela>();
    RewardedVideo::Install(tela);
    ASSERT_TRUE(At(kBtnAds)->activeSelf());
    Click(kBtnAds);
    ASSERT_TRUE(tela->resultado);
    game.Key("Escape");
    game.Frames(1);
    EXPECT_EQ(game.engine().activeScene().name, "Fase2");
    // Skipped closes the video without a reward. The frame after it lets the interface take in the
    // result before Escape is pressed again.
    tela->resultado(ShowResult::Skipped);
    game.Frames(1);
    game.Key("Escape");
    game.Frames(1);
    EXPECT_EQ(game.engine().activeScene().name, "MenuFases");
}
