#pragma once
// A test suite that plays the game's binary once, on a fresh data folder, and keeps the run for
// all its tests: a whole scripted run is slow, and its tests only read what it printed.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/GameRun.h"
#include "support/Headless.h"

namespace zb::test {

/// `Suite` derives from OneRun<Suite> and says what to run in `static std::string CommandLine()`
/// (as RunGame takes it).
template <class Suite>
class OneRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempDir>();
        run_ = std::make_unique<GameRun>(RunGame(folder_->path(), Suite::CommandLine()));
    }
    static void TearDownTestSuite() {
        run_.reset();
        folder_.reset();
    }

    static const GameRun& run() { return *run_; }
    /// The events of one kind, in order.
    static std::vector<nlohmann::json> Of(const std::string& kind) { return run_->Of(kind); }
    /// Where the n-th event of `kind` (counted from 0) sits in the event list; the list's size
    /// when there are not that many.
    static std::size_t IndexOf(const std::string& kind, std::size_t n) {
        const auto& events = run_->events;
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].value("event", "") == kind && n-- == 0) return i;
        return events.size();
    }

private:
    static inline std::unique_ptr<TempDir> folder_;
    static inline std::unique_ptr<GameRun> run_;
};

}  // namespace zb::test
