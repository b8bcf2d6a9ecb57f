// The tools that read a content folder (`run`, `levels check`, `playthrough`) given hostile
// content: each ends with a load error naming the file and the field, never a crash or a hang.
// The game's own binary is run as a command line would, on a copy of the shipped content with one
// file replaced.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "support/Headless.h"

using namespace zb;

namespace {

struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;  // its output and error streams together
};

Result Zubiru(const std::string& args) {
    std::string command = "exec " + std::string(ZUBIRU_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    Result r;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) r.out.append(buf.data(), n);
    int status = pclose(pipe);
    r.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return r;
}

/// A copy of the shipped content in `dir`/content whose file `file` holds `text`.
std::filesystem::path ContentWith(const test::TempDir& dir, const std::string& file, const std::string& text) {
    const auto root = dir.path() / "content";
    std::filesystem::copy(test::ContentRoot(), root, std::filesystem::copy_options::recursive);
    std::ofstream(root / file, std::ios::trunc) << text;
    return root;
}

/// The options of a headless run in `dir`: an empty settings file (no service configured) and a
/// fresh data folder.
std::string RunOptions(const test::TempDir& dir) {
    std::ofstream(dir.path() / "settings.json") << "{}";
    return " --settings " + (dir.path() / "settings.json").string() + " --data-dir " + (dir.path() / "dados").string();
}

std::string Brackets(int n) { return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']'); }

/// Level 12 of the shipped content with its force zone resized.
std::string Fase12WithZone(const std::string& size) {
    std::ifstream in(test::ContentRoot() / "levels" / "Fase12.json");
    nlohmann::json d = nlohmann::json::parse(in, nullptr, true, true);
    d["forces"][0]["size"] = nlohmann::json::parse(size);
    return d.dump();
}

}  // namespace

TEST(HostileContent, RunOfAMenuSceneOfOneHundredThousandNestedChildrenEndsWithALoadError) {
    test::TempDir dir;
    std::string menu = "{\"objects\": [";
    for (int i = 0; i < 100000; ++i) menu += "{\"name\": \"N\", \"children\": [";
    menu += "{\"name\": \"Leaf\"}";
    for (int i = 0; i < 100000; ++i) menu += "]}";
    menu += "]}";
    const auto content = ContentWith(dir, "scenes/Menu.json", menu);
    std::ofstream(dir.path() / "script.txt") << "frames 3\n";
    Result r = Zubiru("run --script " + (dir.path() / "script.txt").string() + " --content " + content.string() +
                      RunOptions(dir));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("scenes/Menu.json: nested deeper than 64 levels"), std::string::npos) << r.out;
}

TEST(HostileContent, LevelCheckOfBadLevelsReportsEachAndEnds) {
    struct Case {
        const char* what;
        const char* level;
        std::string text;
        const char* mentions;
    };
    std::vector<Case> cases = {
        {"200,000-deep brackets", "1", "{\"paths\": " + Brackets(200000) + "}", "levels/Fase1.json: nested deeper than 64 levels"},
        {"a force zone of a million units a side", "12", Fase12WithZone("[1e6, 1e6]"), "force zone 1 size: lies beyond 1000 world units"},
        {"a force zone no int can count", "12", Fase12WithZone("[1e30, 1]"), "force zone 1 size: lies beyond 1000 world units"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto content = ContentWith(dir, std::string("levels/Fase") + c.level + ".json", c.text);
        Result r = Zubiru(std::string("levels check ") + c.level + " --content " + content.string());
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("1 not proven winnable"), std::string::npos) << c.what << ": " << r.out;
    }
}

TEST(HostileContent, PlaythroughStopsAtALevelFileTooDeepToRead) {
    test::TempDir dir;
    const auto content = ContentWith(dir, "levels/Fase1.json", "{\"paths\": " + Brackets(200000) + "}");
    // With the known solutions, so that no level is solved first.
    const auto solutions = std::filesystem::path(ZUBIRU_SOURCE_DIR) / "tests/levels/solutions.json";
    Result r = Zubiru("playthrough --clock 2026-12-23T10:00:00Z --solutions " + solutions.string() + " --content " +
                      content.string() + RunOptions(dir));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("levels/Fase1.json: nested deeper than 64 levels"), std::string::npos) << r.out;
}
