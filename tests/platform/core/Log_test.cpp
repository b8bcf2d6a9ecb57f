/*
 * Checks what a log listener receives and how text is escaped into one line; listener and quiet
 * flag belong to zb::Log itself, so the first test resets both before an ASSERT can return early.
 */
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
    // The lambda refers to `seen`, so it is detached before `seen` goes out of scope.
    zb::Log::SetListener({});
    zb::Log::SetQuiet(false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, bool>{"first", false}));
    EXPECT_EQ(seen[1], (std::pair<std::string, bool>{"second", true}));
}

TEST(Log, EscapedKeepsOutsideTextOnOneInertLine) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string shown;
    };
    // The explicit length 6 keeps the bytes after the embedded NUL. Cutting at 3 adds the dots
    // beyond the limit.
    const Case cases[] = {
        {"house", 200, "house"},
        {"evil\nerror: forged line", 200, "evil\\nerror: forged line"},
        {"\x1b[31mred\x1b[0m", 200, "\\x1b[31mred\\x1b[0m"},
        {std::string("a\0b\r\t\x7f", 6), 200, "a\\x00b\\r\\t\\x7f"},
        {"back\\slash", 200, "back\\\\slash"},
        {"Zé ünïcode", 200, "Zé ünïcode"},
        {"abcdef", 3, "abc..."},
    };
    for (const Case& c : cases) EXPECT_EQ(zb::Log::Escaped(c.text, c.max), c.shown) << c.shown;
}
