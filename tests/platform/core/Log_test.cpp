#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, ListenerSeesPlainAndErrorLinesInOrder) {
    std::vector<std::pair<std::string, bool>> seen;
    zb::Log::SetQuiet(true);
    zb::Log::SetListener([&](std::string_view text, bool error) { seen.emplace_back(std::string(text), error); });
    zb::Log::Info("first");
    zb::Log::Error("second");
    zb::Log::SetListener({});
    zb::Log::SetQuiet(false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, bool>{"first", false}));
    EXPECT_EQ(seen[1], (std::pair<std::string, bool>{"second", true}));
}
