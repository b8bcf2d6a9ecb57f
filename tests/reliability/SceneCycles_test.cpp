// Loading and leaving every scene of the build again and again: what the heap holds after the
// first round (caches filled) is what it holds after the last one, and under the leak checker
// nothing is left unreachable.
//
// The suite runs two rounds. tests/reliability/run-leakcheck runs a hundred under the sanitizer
// build with leak detection on (ZUBIRU_SCENE_ROUNDS sets the count).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include <malloc.h>

// The sanitizer runtime's queries, present when the binary runs under AddressSanitizer (this
// file itself may be built without instrumentation): weak, so a plain build links without them.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

#include "app/Game.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Renderer.h"
#include "support/Headless.h"

using namespace zb;

namespace {

std::size_t HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    // Large blocks (images, sound buffers) are mapped on their own and counted apart.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

int Rounds() {
    const char* text = std::getenv("ZUBIRU_SCENE_ROUNDS");
    int rounds = text ? std::atoi(text) : 0;
    return rounds >= 2 ? rounds : 2;
}

/// Keeps the log off the terminal and counts its errors. Unlike test::Recorder it keeps no
/// lines or events, which would themselves grow with every round.
class QuietLog {
public:
    QuietLog() {
        Log::SetQuiet(true);
        Log::SetListener([this](std::string_view text, bool error) {
            if (error && errors++ == 0) first = text;
        });
    }
    ~QuietLog() {
        Log::SetListener({});
        Log::SetQuiet(false);
    }
    int errors = 0;
    std::string first;
};

TEST(SceneRounds, EveryLoadAndLeaveGivesBackWhatItTook) {
    test::TempDir data;
    QuietLog quiet;
    const int rounds = Rounds();
    std::size_t afterFirst = 0;
    std::size_t afterLast = 0;
    {
        app::GameOptions options;
        options.dataDir = data.path();
        options.clock = "2026-12-23T10:00:00Z";
        options.offline = true;
        options.settings = data.path() / "no-settings.json";
        app::Game game;
        std::string error;
        ASSERT_TRUE(game.Start(options, error)) << error;
        Renderer* screen = CreateHeadlessScreen(game.engine(), error);
        ASSERT_NE(screen, nullptr) << error;
        screen->SetDrawEveryFrame(false);
        ASSERT_TRUE(game.OpenFirstScene());
        const std::vector<std::string> scenes = game.engine().buildList();
        ASSERT_GE(scenes.size(), 3u);
        for (int round = 1; round <= rounds; ++round) {
            for (const std::string& scene : scenes) {
                ASSERT_TRUE(game.engine().LoadSceneNow(scene)) << scene << ": " << game.engine().lastLoadError();
                // The first round also draws each scene once, so every texture, text and sprite
                // cache is filled before the heap is measured.
                screen->SetDrawEveryFrame(round == 1);
                game.engine().RunFrames(round == 1 ? 2 : 5);
                screen->SetDrawEveryFrame(false);
            }
            // Leaving the last scene for the menu closes the round where the game starts.
            ASSERT_TRUE(game.engine().LoadSceneNow(scenes.front()));
            game.engine().RunFrames(2);
            if (round == 1) afterFirst = HeapInUse();
        }
        afterLast = HeapInUse();
        EXPECT_EQ(game.engine().loadErrorCount(), 0);
    }
    // A round allocates and frees tens of megabytes; what stays must not grow with the rounds.
    constexpr std::size_t kSlack = 256 * 1024;
    EXPECT_LE(afterLast, afterFirst + kSlack) << "heap after round 1: " << afterFirst << " bytes, after round "
                                              << rounds << ": " << afterLast << " bytes";
    // Nothing unreachable after the game is gone (a no-op when leak detection is off).
    if (__lsan_do_recoverable_leak_check) {
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    }
}

}  // namespace
