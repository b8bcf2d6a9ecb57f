// Sound sources without a device (headless runs): every play, stop and mute change is an event,
// isPlaying follows the clip's length, and a missing clip is silence with one clear error.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/AudioSource.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

// One scene with four sources covers a plain, a looping, a muted and a missing clip. Time passes
// only through the frames a test runs, so no test waits for real sound.
class AudioSourceTest : public ::testing::Test {
protected:
    test::Recorder recorder;
    test::TempDir content;
    std::unique_ptr<test::Headless> game;

    void SetUp() override {
        ASSERT_EQ(AudioDevice::Current(), nullptr) << "headless runs have no device";
        std::filesystem::create_directories(content.path() / "sounds");
        // 0.49 s of tone and 0.01 s of release: half a second.
        std::ofstream(content.path() / "sounds" / "bip.json")
            << json{{"voices", {{{"wave", "sine"}, {"freq", 440}, {"duration", 0.49}}}}}.dump();
        game = std::make_unique<test::Headless>(content.path());
        json sources = json::array();
        // Each tuple is name, clip, loop and mute. The id is the name plus "Id", which Actions
        // filters by. No file is written for "sumido", so that source has a clip name with nothing
        // behind it.
        for (auto [name, clip, loop, mute] : {std::tuple{"Bip", "bip", false, false}, std::tuple{"Musica", "bip", true, false},
                                              std::tuple{"Mudo", "bip", false, true}, std::tuple{"Sumido", "sumido", false, false}})
            sources.push_back({{"name", name},
                               {"components",
                                {{{"type", "AudioSource"}, {"clip", clip}, {"loop", loop}, {"mute", mute}, {"id", std::string(name) + "Id"}}}}});
        ASSERT_TRUE(game->Load({{"objects", sources}}));
        game->Frames(1);
    }
    AudioSource& source(const std::string& name) { return *game->engine().FindByPath(name)->GetComponent<AudioSource>(); }
    // Keeps the order of the recorded events and leaves out the other sources, so a test can
    // compare one source's whole history.
    std::vector<std::string> Actions(const std::string& id) {
        std::vector<std::string> out;
        for (auto& e : recorder.Of("sound"))
            if (e["source"] == id) out.push_back(e["action"]);
        return out;
    }
};

TEST_F(AudioSourceTest, PlayRestartsAPlayingSourceAndStopEndsIt) {
    AudioSource& bip = source("Bip");
    bip.Play();
    game->Frames(15);
    EXPECT_TRUE(bip.isPlaying());
    bip.Play();  // restart: the clip's half second counts from here
    game->Frames(24);
    EXPECT_TRUE(bip.isPlaying()) << "0.4 s after the restart, 0.65 s after the first play";
    // 24 + 8 frames are 0.53 s since the restart, just past the half second of the clip.
    game->Frames(8);
    EXPECT_FALSE(bip.isPlaying()) << "the clip ran out";
    bip.Play();
    bip.Stop();
    EXPECT_FALSE(bip.isPlaying());
    // Three plays but one stop: a clip that runs out by itself records no event.
    EXPECT_EQ(Actions("BipId"), (std::vector<std::string>{"play", "play", "play", "stop"}));
}

TEST_F(AudioSourceTest, LoopingSourcePlaysUntilStopped) {
    AudioSource& musica = source("Musica");
    musica.Play();
    // Six times the length of the clip, so a source that ignored its loop flag would have ended
    // long before.
    game->Seconds(3);
    EXPECT_TRUE(musica.isPlaying());
    musica.Stop();
    EXPECT_FALSE(musica.isPlaying());
}

TEST_F(AudioSourceTest, MuteIsAFlagThatKeepsTheSourcePlayingAndReportsOnlyChanges) {
    AudioSource& mudo = source("Mudo");
    EXPECT_TRUE(mudo.mute()) << "the scene's mute flag";
    mudo.Play();
    EXPECT_TRUE(mudo.isPlaying());
    // The source is already muted by the scene, so this call reports nothing. Of the two calls
    // below, only the first changes the flag.
    mudo.SetMute(true);
    mudo.SetMute(false);
    mudo.SetMute(false);
    EXPECT_TRUE(mudo.isPlaying());
    EXPECT_EQ(Actions("MudoId"), (std::vector<std::string>{"play", "unmute"}));
}

TEST_F(AudioSourceTest, MissingClipIsOneErrorNamingTheFileAndSilence) {
    AudioSource& sumido = source("Sumido");
    sumido.Play();
    // The second play must neither log the missing file again nor go unrecorded.
    sumido.Play();
    EXPECT_FALSE(sumido.isPlaying()) << "silence has no length";
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("sounds/sumido.json"), std::string::npos) << recorder.errors[0];
    EXPECT_EQ(Actions("SumidoId"), (std::vector<std::string>{"play", "play"})) << "the game still sees its plays";
}

TEST_F(AudioSourceTest, SwitchingTheObjectOffStopsTheSound) {
    AudioSource& musica = source("Musica");
    musica.Play();
    // No frame runs between this and the check, so the stop has to happen within SetActive itself.
    // The clip loops, so it cannot have ended on its own.
    musica.gameObject().SetActive(false);
    EXPECT_FALSE(musica.isPlaying());
}

}  // namespace
