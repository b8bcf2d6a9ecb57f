// Reading content files: deep nesting, oversized files and files that are no files are refused
// with a reason, never a crash or a wait; every shipped content file reads, with room to spare.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "platform/core/ContentJson.h"
#include "support/Headless.h"

using namespace zb;

namespace {

/// `n` arrays, one inside the other, written as `open` and `close` around a 1.
std::string Nested(int n, const std::string& open = "[", const std::string& close = "]") {
    std::string text;
    // One allocation covers the brackets and the single digit; Nested(2) gives "[[1]]". The cast
    // comes before the product so that it is worked out in size_t.
    text.reserve(static_cast<std::size_t>(n) * (open.size() + close.size()) + 1);
    for (int i = 0; i < n; ++i) text += open;
    text += "1";
    for (int i = 0; i < n; ++i) text += close;
    return text;
}

/// The nesting depth of a JSON text, counted here from its brackets (strings skipped).
int DepthOf(const std::string& text) {
    // Works without the parser, so the limits are checked against a second count. It does not
    // check that brackets match, which is fine for text that has already been read as JSON.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the character after a backslash; otherwise an escaped quote would end the
            // string early and brackets inside it would be counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The level is raised before it is compared, so "[{" already counts as 2.
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

TEST(ContentJson, NestingIsRefusedAboveItsBoundAndAcceptedUpToIt) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const std::string objectOpen = "{\"a\":", objectClose = "}";
    // The text that is never closed must fail for its depth and not as broken JSON, so the bound
    // has to act before the end is reached. The mixed case has 40 pairs, 80 levels in all, which
    // shows that arrays and objects share one count.
    std::vector<Case> cases = {
        {"arrays at the bound", Nested(kMaxContentDepth), true},
        {"arrays one over the bound", Nested(kMaxContentDepth + 1), false},
        {"objects at the bound", Nested(kMaxContentDepth, objectOpen, objectClose), true},
        {"objects one over the bound", Nested(kMaxContentDepth + 1, objectOpen, objectClose), false},
        {"200,000 brackets", Nested(200000), false},
        {"200,000 brackets, never closed", std::string(200000, '['), false},
        {"deep value after a shallow one", "{\"name\": \"x\", \"//\": " + Nested(100000) + "}", false},
        {"mixed arrays and objects", Nested(40, "[" + objectOpen, objectClose + "]"), false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto value = ParseContentJson(c.text, error);
        EXPECT_EQ(value.has_value(), c.accepted) << c.what << ": " << error;
        if (c.accepted) {
            // Success must leave the error text untouched, not just return a value.
            EXPECT_TRUE(error.empty()) << c.what;
        } else {
            EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(ContentJson, BrokenTextAndCommentsAreReadAsAsked) {
    std::string error;
    EXPECT_FALSE(ParseContentJson("{\"a\": [1, 2", error));
    EXPECT_EQ(error, "not valid JSON");
    const std::string commented = "{\n  // a comment\n  \"a\": 1\n}";
    error.clear();
    // Comments are refused unless the caller asks for them; the same text is read with the option
    // set below.
    EXPECT_FALSE(ParseContentJson(commented, error));
    EXPECT_EQ(error, "not valid JSON");
    error.clear();
    auto read = ParseContentJson(commented, error, {.comments = true});
    ASSERT_TRUE(read) << error;
    EXPECT_EQ((*read)["a"], 1);
}

TEST(ContentJson, FilesThatAreNoPlainFilesOrTooLargeAreRefusedWithoutReading) {
    test::TempDir dir;
    const auto fifo = dir.path() / "Menu.json";
    // Opening a FIFO for reading blocks until something opens it for writing, so the kind of file
    // has to be found out before it is opened.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = dir.path() / "Big.json";
    {
        // Sparse: one byte over the bound costs no disk.
        std::ofstream out(big);
    }
    // Runs after the block above has closed the stream, so the empty file exists and can be
    // extended to its new size.
    std::filesystem::resize_file(big, kMaxContentBytes + 1);
    const auto atBound = dir.path() / "AtBound.json";
    {
        std::ofstream out(atBound);
        // The two brackets and the blanks between them add up to exactly kMaxContentBytes, the
        // largest size still accepted. The block closes the stream, which writes out everything
        // before the file is read.
        out << "[" << std::string(kMaxContentBytes - 2, ' ') << "]";
    }
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string reason;  // empty: read
    };
    std::vector<Case> cases = {
        {"a FIFO (opening it would wait for a writer)", fifo, "not a regular file"},
        {"a folder", dir.path(), "not a regular file"},
        {"one byte over the bound", big, "larger than 4 MiB"},
        {"a device that never ends", "/dev/zero", "not a regular file"},
        {"a missing file", dir.path() / "Absent.json", std::string(kNoSuchContentFile)},
        {"a file at the bound", atBound, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        auto value = ReadContentJson(c.file, error);
        if (c.reason.empty()) {
            ASSERT_TRUE(value) << c.what << ": " << error;
            EXPECT_TRUE(value->is_array()) << c.what;
        } else {
            EXPECT_FALSE(value) << c.what;
            EXPECT_EQ(error, c.reason) << c.what;
        }
    }
}

TEST(ContentJson, EveryShippedContentFileReadsWithHalfTheBoundsToSpare) {
    // Files whose whole path matches, such as levels/Fase3.json, may hold comments; other content
    // files must be strict JSON.
    const std::regex levelFile(R"(.*/levels/Fase\d+\.json)");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::ContentRoot())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        ++files;
        const std::string name = entry.path().string();
        const bool level = std::regex_match(name, levelFile);
        std::string error;
        EXPECT_TRUE(ReadContentJson(entry.path(), error, {.comments = level})) << name << ": " << error;
        std::ifstream in(entry.path());
        // Reads the raw text a second time, because depth and size are measured on the file itself
        // and not on the parsed value.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_LE(DepthOf(text), kMaxContentDepth / 2) << name;
        // The size is held to a sixteenth of the bound, 256 KiB out of 4 MiB, and the depth above
        // to half, 32 levels out of 64.
        EXPECT_LE(text.size(), kMaxContentBytes / 16) << name;
    }
    // A wrong or empty content folder would otherwise pass without checking anything.
    EXPECT_GT(files, 0);
}
