// The audio controller as the event stream hears it: the two switches and their keys, the music
// at a level start, the silence after every scene load, and sounds played from content.
#include <gtest/gtest.h>

#include "audio/ControleDeAudio.h"
#include "platform/audio/synth/SoundLibrary.h"
#include "platform/storage/PreferenceStore.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

using test::Obj;

json Scene() {
    json children = json::array();
    json sons = json::array();
    // The child objects and the SonsGame paths are built in GameSom order, so entry i of the list
    // is the source of sound i. Each source's id is the sound's name, which is what the expected
    // events are compared with.
    for (int i = 0; i < kQtdGameSons; ++i) {
        std::string nome = NomeGameSom(static_cast<GameSom>(i));
        children.push_back(Obj(nome, {{{"type", "AudioSource"}, {"id", nome}}}));
        sons.push_back("Audio/" + nome);
    }
    children.push_back(Obj("FX", {{{"type", "AudioSource"}}}));
    children.push_back(Obj("Musica", {{{"type", "AudioSource"}, {"id", "music"}}}));
    // sonsBtn has three entries, so the valid button ids are 0 to 2. The coin button passes "7" to
    // Tocar, and the click must still play SomMoeda.
    return {{"objects",
             {Obj("Audio",
                  {{{"type", "ControleDeAudio"},
                    {"sonsBtn", {"", "", ""}},
                    {"sonsFX", "Audio/FX"},
                    {"Musica", "Audio/Musica"},
                    {"SonsGame", sons}}},
                  children),
              Obj("Moeda", {{{"type", "TocarSomMoeda"}},
                            {{"type", "Button"},
                             {"onClick", {{{"target", "Moeda"}, {"method", "Tocar"}, {"argument", "7"}}}}}})}}};
}

class ControleDeAudioTest : public ::testing::Test {
protected:
    // The keys are deleted before the load so that the controller starts with no stored switch.
    // The events are cleared last, so each test sees just the sounds it causes itself.
    void SetUp() override {
        Prefs::DeleteAll();
        game.engine().SetBuildList({"Menu", "MenuFases", "Fase1"});
        // Answers any scene name with one empty object, so a test can load another scene that
        // brings no audio controller of its own.
        game.engine().AddSceneSource([](const std::string&, std::string&) -> std::optional<json> {
            return json{{"objects", {Obj("Vazio")}}};
        });
        ASSERT_TRUE(game.Load(Scene(), "Menu", 0));
        game.Frames(1);
        audio = ControleDeAudio::instance.get();
        ASSERT_NE(audio, nullptr);
        recorder.events.clear();
    }
    // The preferences outlive the fixture, so they are also deleted here to keep a stored switch
    // out of later tests.
    void TearDown() override { Prefs::DeleteAll(); }
    /// The sound events as "source action".
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (auto& e : recorder.Of("sound"))
            out.push_back(e["source"].get<std::string>() + " " + e["action"].get<std::string>());
        return out;
    }
    std::vector<std::string> AllGameSounds(const std::string& action) const {
        std::vector<std::string> out;
        for (int i = 0; i < kQtdGameSons; ++i) out.push_back(std::string(NomeGameSom(static_cast<GameSom>(i))) + " " + action);
        return out;
    }

    // Declared before the game, so it is built first and destroyed last and exists for the game's
    // whole life.
    test::Recorder recorder;
    test::Headless game;
    ControleDeAudio* audio = nullptr;
};

}  // namespace

TEST_F(ControleDeAudioTest, SoundSwitchClicksThenMutesAndStoresItsKey) {
    audio->LigaDesligaSonsFX();
    std::vector<std::string> expected = {"button1 play", "button1 mute"};
    for (auto& s : AllGameSounds("mute")) expected.push_back(s);
    EXPECT_EQ(Sounds(), expected) << "click first, then every mute flag in the same call";
    // The key stores "off": 1 means muted and 0 means audible, the reverse of what a switch called
    // "sons" suggests.
    EXPECT_EQ(Prefs::GetInt("sons", -1), 1);
    for (AudioSource* fonte : audio->SonsGame) EXPECT_TRUE(fonte->mute());

    recorder.events.clear();
    audio->LigaDesligaSonsFX();
    EXPECT_EQ(Prefs::GetInt("sons", -1), 0);
    EXPECT_FALSE(audio->sonsFX->mute());
    for (AudioSource* fonte : audio->SonsGame) EXPECT_FALSE(fonte->mute());
}

TEST_F(ControleDeAudioTest, AnyNonZeroKeyCountsAsOffAndTheNextFlipStoresZero) {
    // Flipping tests for zero and does not compute 1 - value, which would store -6 for 7 and 4 for
    // -3.
    Prefs::SetInt("sons", 7);
    Prefs::SetInt("musica", -3);
    audio->LigaDesligaSonsFX();
    audio->LigaDesligaMusica();
    EXPECT_EQ(Prefs::GetInt("sons", -1), 0);
    EXPECT_EQ(Prefs::GetInt("musica", -1), 0);
}

TEST_F(ControleDeAudioTest, MusicSwitchChangesNothingAudibleUntilALevelStarts) {
    // A missing key counts as on, so the first flip stores 1. The click is the single event until
    // VefiricarMusica reads the key.
    audio->LigaDesligaMusica();
    EXPECT_EQ(Prefs::GetInt("musica", -1), 1);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"button1 play"});
    audio->VefiricarMusica();  // what a level does when it starts
    EXPECT_EQ(Sounds().back(), "music stop");
}

TEST_F(ControleDeAudioTest, LevelStartPlaysTheMusicUnlessSwitchedOff) {
    // nullopt stands for a missing key, which must act like 0. The 2 shows that the check is for
    // non-zero and not for exactly 1.
    const std::pair<std::optional<int>, std::string> cases[] = {
        {std::nullopt, "music play"}, {0, "music play"}, {1, "music stop"}, {2, "music stop"}};
    for (auto& [chave, esperado] : cases) {
        SCOPED_TRACE(chave ? std::to_string(*chave) : "no key");
        Prefs::DeleteAll();
        if (chave) Prefs::SetInt("musica", *chave);
        recorder.events.clear();
        audio->VefiricarMusica();
        EXPECT_EQ(Sounds(), std::vector<std::string>{esperado});
    }
}

TEST_F(ControleDeAudioTest, StoredSoundSwitchIsRestoredOnlyWhenPresent) {
    audio->VefiricarSons();
    // Unlike the music check, which plays when the key is missing, this one must send no event at
    // all.
    EXPECT_TRUE(Sounds().empty()) << "no key: the sources keep their state";
    Prefs::SetInt("sons", 1);
    audio->VefiricarSons();
    EXPECT_TRUE(audio->sonsFX->mute());
    for (AudioSource* fonte : audio->SonsGame) EXPECT_TRUE(fonte->mute());
}

TEST_F(ControleDeAudioTest, SceneLoadStopsEveryGameSoundButNotTheMusic) {
    audio->VefiricarMusica();
    audio->TocarGameSons(GameSom::Contador);
    audio->TocarGameSons(GameSom::vitoria);
    // Drops the play events, so the list compared below holds what the scene load itself caused.
    recorder.events.clear();
    SceneManager::LoadScene("MenuFases");
    game.Frames(1);
    EXPECT_EQ(ControleDeAudio::instance.get(), audio) << "the controller survives the load";
    // Every game sound gets a stop, including those that were not playing. The exact comparison
    // also rules out a "music stop".
    EXPECT_EQ(Sounds(), AllGameSounds("stop"));
    EXPECT_TRUE(audio->Musica->isPlaying() || audio->Musica->clip.empty());
}

TEST_F(ControleDeAudioTest, ASecondControllerInALaterSceneRemovesItself) {
    // Declines every name but Fase1, whose scene carries a second controller. The instance must
    // still be the first one afterwards.
    game.engine().AddSceneSource([](const std::string& name, std::string&) -> std::optional<json> {
        if (name != "Fase1") return std::nullopt;
        return Scene();
    });
    SceneManager::LoadScene("Fase1");
    game.Frames(1);
    EXPECT_EQ(ControleDeAudio::instance.get(), audio);
}

TEST_F(ControleDeAudioTest, GameSoundsPlayRestartAndStopByTheirIds) {
    // Playing a sound twice gives two play events with no stop between them.
    audio->TocarGameSons(GameSom::FerroArrastando);
    audio->TocarGameSons(GameSom::FerroArrastando);
    audio->ParaGameSons(GameSom::FerroArrastando);
    audio->TocarSonsBtn(kSomRecusa);
    audio->TocarSonsBtn(kSomPainel);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"FerroArrastando play", "FerroArrastando play",
                                                  "FerroArrastando stop", "button2 play", "button0 play"}));
}

TEST_F(ControleDeAudioTest, IdsOutsideTheListsPlayNothingAndAreLogged) {
    // These are the values just past each end of the lists: kQtdGameSons and -1 for game sounds, 3
    // and -1 for the three buttons. Each of the four calls must log one error.
    audio->TocarGameSons(static_cast<GameSom>(kQtdGameSons));
    audio->ParaGameSons(static_cast<GameSom>(-1));
    audio->TocarSonsBtn(3);
    audio->TocarSonsBtn(-1);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(recorder.errors.size(), 4u);
}

TEST_F(ControleDeAudioTest, ContentPlaysTheCoinSoundThroughTocarSomMoeda) {
    // The click travels through the button's onClick entry to Tocar on the same object, so this
    // covers the content wiring as well as the sound.
    game.engine().Find("Moeda")->SendClick();
    EXPECT_EQ(Sounds(), std::vector<std::string>{"SomMoeda play"});
}

TEST(GameSomClips, EveryGameSoundHasAClipThatSynthesizes) {
    test::Recorder recorder;
    SoundLibrary library;
    // The library is used without an engine here, so the test has to tell it where the content is
    // before asking for clips.
    library.SetContentRoot(test::ContentRoot());
    for (int i = 0; i < kQtdGameSons; ++i) {
        std::string nome = NomeGameSom(static_cast<GameSom>(i));
        EXPECT_TRUE(library.IsLoaded(nome)) << nome;
        EXPECT_FALSE(library.Get(nome).samples.empty()) << nome;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();
}
