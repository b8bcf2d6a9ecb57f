/*
 * Loads sound descriptions from a temporary content folder through SoundLibrary and checks what a
 * caller gets back for good, faulty and refused names. Lookups go by name below the sounds folder,
 * without the .json ending, and a failed lookup still returns a usable empty clip. The fixture
 * supplies the library, the folder and the error lines collected so far. The last test uses the
 * shipped example sounds instead and measures their rendered samples.
 */
#include "platform/audio/synth/SoundLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "support/LibraryFixture.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class SoundLibraryTest : public test::LibraryFixture<SoundLibrary> {
protected:
    SoundLibraryTest() : LibraryFixture("sounds") {}
};

const char* kBeep = R"({"voices": [{"wave": "sine", "freq": 440, "duration": 0.1, "envelope": {"release": 0}}]})";

TEST_F(SoundLibraryTest, LoadsByNameAndKeepsTheClip) {
    Write("sounds/beep.json", kBeep);
    Write("sounds/ui/beep.json", kBeep);
    // With no sampleRate in the text the clip gets 44100, and the release of 0 adds no tail, so
    // 0.1 s gives 4410 samples.
    const PcmClip& first = library_.Get("beep");
    EXPECT_EQ(first.sampleRate, 44100);
    EXPECT_EQ(first.samples.size(), 4410u);
    // No Get came before this for "ui/beep", so the question itself has to load the file.
    EXPECT_TRUE(library_.IsLoaded("ui/beep"));

    // With the file gone, a second Get can succeed only from memory; the equal address shows that
    // the clip was not built anew.
    fs::remove(root_ / "sounds" / "beep.json");
    EXPECT_EQ(&library_.Get("beep"), &first);
    EXPECT_TRUE(errors_.empty());

    // After Clear the name has to be read from disk again, where the file no longer exists. The
    // reference `first` is not used past this point.
    library_.Clear();
    EXPECT_TRUE(library_.Get("beep").samples.empty());
}

TEST_F(SoundLibraryTest, FaultsGiveSilenceAndOneErrorLineNamingTheFile) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* reason;
    };
    const Case cases[] = {
        {"missing", nullptr, "cannot open"},
        {"broken", "{\"voices\": [", "not valid JSON"},
        {"wrong", R"({"voices": [{"wave": "sine", "freq": 440}]})", "voice 0 (sine): needs 'duration'"},
    };
    for (const Case& c : cases) {
        if (c.text) Write(fs::path("sounds") / (std::string(c.name) + ".json"), c.text);
        // Clearing per case makes the count below cover one name: Get and IsLoaded together may
        // add one line, so a failed load must not be reported twice.
        errors_.clear();
        const PcmClip& clip = library_.Get(c.name);
        EXPECT_TRUE(clip.samples.empty()) << c.name;
        EXPECT_FALSE(clip.loop) << c.name;
        EXPECT_FALSE(library_.IsLoaded(c.name)) << c.name;
        ASSERT_EQ(errors_.size(), 1u) << c.name;
        EXPECT_NE(errors_[0].find((root_ / "sounds" / (std::string(c.name) + ".json")).string()), std::string::npos)
            << errors_[0];
        EXPECT_NE(errors_[0].find(c.reason), std::string::npos) << errors_[0];
    }
}

TEST_F(SoundLibraryTest, NamesThatLeaveTheSoundsFolderAreRefused) {
    Write("outside.json", kBeep);
    // "x/../../outside" enters x, returns to sounds and then leaves it, which would reach the
    // outside.json written above. Following the path would therefore give samples.
    for (const char* name : {"../outside", "x/../../outside", "/tmp/outside", "a\\b", ""}) {
        EXPECT_TRUE(library_.Get(name).samples.empty()) << name;
    }
    EXPECT_EQ(errors_.size(), 5u);
}

TEST(SoundLibraryContent, ExampleSoundsRenderWithoutErrorsOrClipping) {
    int errors = 0;
    Log::SetQuiet(true);
    Log::SetListener([&](std::string_view, bool error) { errors += error ? 1 : 0; });
    SoundLibrary library;
    library.SetContentRoot(fs::path(ZUBIRU_SOURCE_DIR) / "content");
    for (const char* name : {"example_click", "example_coin", "example_music"}) {
        ASSERT_TRUE(library.IsLoaded(name)) << name;
        const PcmClip& clip = library.Get(name);
        int peak = 0;
        // Widening to int before abs keeps -32768 representable as 32768.
        for (std::int16_t s : clip.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 3000) << name;   // audible
        EXPECT_LT(peak, 32767) << name;  // and never pressed against full scale
    }
    const PcmClip& music = library.Get("example_music");
    EXPECT_TRUE(music.loop);
    // Eight bars of four beats at 132 beats per minute.
    EXPECT_EQ(music.samples.size(), static_cast<std::size_t>(std::llround(32 * 60.0 / 132 * 44100)));
    EXPECT_FALSE(library.Get("example_click").loop);
    Log::SetListener({});
    Log::SetQuiet(false);
    EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace zb
