// The SDL2_mixer device, on SDL's dummy driver (it mixes in real time without speakers): sources
// play through mixer channels, a finished play never stops another source's sound, and without
// a device the game says so once and goes on silent.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdlib>
#include <fstream>

#include "platform/sdl/SdlAudio.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

// How long a test waits for the dummy driver to run a short clip out, at most.
constexpr Uint32 kPatienceMs = 3000;

// Unlike the headless tests, these run against a real mixer in real time, so a test waits on the
// clock and not on frames. The device is shared by the whole process, so each test installs its
// own and TearDown removes it.
class SdlAudioTest : public ::testing::Test {
protected:
    test::Recorder recorder;
    test::TempDir content;
    std::unique_ptr<test::Headless> game;

    void SetUp() override {
        std::filesystem::create_directories(content.path() / "sounds");
        // Each clip gains 0.01 s of release: "curto" lasts 0.04 s, short enough to wait out, and
        // "longo" lasts 2 s, long enough to keep sounding through a test's checks.
        Write("curto", {{"sampleRate", 22050}, {"voices", {{{"wave", "square"}, {"freq", 300}, {"duration", 0.03}}}}});
        Write("longo", {{"voices", {{{"wave", "sine"}, {"freq", 220}, {"duration", 1.99}}}}});
        game = std::make_unique<test::Headless>(content.path());
    }
    // Runs while the game and its sources still exist, as the members are destroyed later.
    // Clearing the variable keeps the driver choice from leaking into the next test.
    void TearDown() override {
        ShutdownSdlAudio();
        unsetenv("SDL_AUDIODRIVER");
    }
    void Write(const std::string& name, const json& description) {
        std::ofstream(content.path() / "sounds" / (name + ".json")) << description.dump();
    }
    // The game owns the source, so the reference is good only while the object lives. Clip and
    // loop are set before any Play.
    AudioSource& Source(const std::string& name, const std::string& clip, bool loop = false) {
        GameObject& o = game->engine().CreateObject(name);
        auto* s = o.AddComponent<AudioSource>();
        s->clip = clip;
        s->loop = loop;
        return *s;
    }
    static bool WaitUntilSilent(const AudioSource& s) {
        // The ticks are unsigned, so the difference stays right even if the counter wraps. Running
        // out of patience returns false instead of hanging the test.
        Uint32 start = SDL_GetTicks();
        while (s.isPlaying() && SDL_GetTicks() - start < kPatienceMs) SDL_Delay(5);
        return !s.isPlaying();
    }
    static bool InstallDummy() {
        // Must come before the install, since SDL reads the variable when it starts its audio
        // driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return InstallSdlAudio();
    }
};

TEST_F(SdlAudioTest, SourcesPlayStopAndRestartOnMixerChannels) {
    ASSERT_TRUE(InstallDummy()) << SDL_GetError();
    ASSERT_NE(AudioDevice::Current(), nullptr);
    AudioDevice& device = *AudioDevice::Current();
    EXPECT_NEAR(device.Length("longo"), 2.0, 1e-3);
    EXPECT_NEAR(device.Length("curto"), 0.04, 1e-3) << "a 22050 Hz clip keeps its length at the device's rate";

    AudioSource& longo = Source("Longo", "longo");
    longo.Play();
    EXPECT_TRUE(longo.isPlaying());
    longo.Play();
    EXPECT_TRUE(longo.isPlaying()) << "a restart keeps it sounding";
    // Channel -1 asks for the number of all playing channels, so a restart that left the old play
    // running would give 2.
    EXPECT_EQ(Mix_Playing(-1), 1) << "the restart replaced the old play";
    longo.SetMute(true);
    EXPECT_TRUE(longo.isPlaying()) << "muted is volume 0, still playing";
    longo.Stop();
    EXPECT_FALSE(longo.isPlaying());
    EXPECT_EQ(Mix_Playing(-1), 0);

    AudioSource& curto = Source("Curto", "curto");
    curto.Play();
    EXPECT_TRUE(WaitUntilSilent(curto)) << "a short clip runs out";
}

TEST_F(SdlAudioTest, AFinishedPlayNeverTouchesTheSoundThatReusedItsChannel) {
    ASSERT_TRUE(InstallDummy()) << SDL_GetError();
    AudioSource& curto = Source("Curto", "curto");
    AudioSource& longo = Source("Longo", "longo");
    curto.Play();
    ASSERT_TRUE(WaitUntilSilent(curto));
    longo.Play();  // takes the first free effect channel: the one the short clip had
    EXPECT_FALSE(curto.isPlaying());
    // Both calls come from a source whose play is over. If it still held on to its old channel,
    // they would silence the long clip.
    curto.Stop();
    curto.SetMute(true);
    EXPECT_TRUE(longo.isPlaying());
    // Passing -1 returns the number of channels without changing it.
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
        if (Mix_Playing(ch)) {
            // A volume of -1 only queries. A mute that reached this channel would read 0 here.
            EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME) << "the other source stays audible";
        }
}

TEST_F(SdlAudioTest, MusicHasItsOwnChannelAndBusyChannelsGrow) {
    ASSERT_TRUE(InstallDummy()) << SDL_GetError();
    AudioSource& musica = Source("Musica", "longo", true);
    // Set before Play, so that the play is already known to be music when it gets its channel.
    musica.music = true;
    musica.Play();
    EXPECT_EQ(Mix_Playing(0), 1) << "music plays on channel 0";
    std::vector<AudioSource*> effects;
    // The effects loop, so none can end and free its channel while the others start. All 24 must
    // sound at once, which with the music makes 25.
    for (int i = 0; i < 24; ++i) {
        effects.push_back(&Source("Fx" + std::to_string(i), "longo", true));
        effects.back()->Play();
    }
    for (AudioSource* fx : effects) EXPECT_TRUE(fx->isPlaying()) << fx->gameObject().name;
    EXPECT_TRUE(musica.isPlaying()) << "effects never take the music's channel";
    EXPECT_EQ(Mix_Playing(-1), 25);
}

TEST_F(SdlAudioTest, NoDeviceMeansOneLogLineAndSilentSources) {
    // A device that opened and closed first, so the line below is news in this run.
    ASSERT_TRUE(InstallDummy()) << SDL_GetError();
    ShutdownSdlAudio();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(InstallSdlAudio());
    // The second failure must not log again, which is why the count below is 1.
    EXPECT_FALSE(InstallSdlAudio());
    EXPECT_EQ(AudioDevice::Current(), nullptr);
    int told = 0;
    // The comparison adds 0 or 1 per line, so this counts the lines that contain the message.
    for (auto& line : recorder.lines) told += line.find("no audio device: the game runs silent") != std::string::npos;
    EXPECT_EQ(told, 1);

    AudioSource& longo = Source("Longo", "longo");
    longo.Play();
    // With no device the source goes by the length of its clip, and no frame has run since Play.
    EXPECT_TRUE(longo.isPlaying());
    EXPECT_EQ(recorder.Of("sound").size(), 1u);
}

TEST_F(SdlAudioTest, MissingClipOnADeviceIsSilenceWithOneError) {
    ASSERT_TRUE(InstallDummy()) << SDL_GetError();
    AudioSource& s = Source("Sumido", "sumido");
    s.Play();
    // A second play of the missing clip stays silent too and adds no second error.
    s.Play();
    EXPECT_FALSE(s.isPlaying());
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("sumido.json"), std::string::npos);
}

}  // namespace
