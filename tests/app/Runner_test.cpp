// The headless runner: script parsing, the command line's answers to wrong arguments, and a
// scripted run printing its events.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/Runner.h"
#include "support/Headless.h"

using namespace zb;

namespace {
// Outcome of one run of the binary: `status` is its exit code and `out` what it wrote to standard
// output.
struct Result {
    int status;
    std::string out;
};

// Runs the binary through the shell, so `args` is split at spaces and a path containing one would
// need quoting. Standard error is discarded, which leaves `out` with nothing but the output that
// Lines parses.
Result Zubiru(const std::string& args) {
    std::string command = std::string(ZUBIRU_BINARY) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    // pclose waits for the process and returns a wait status, from which WEXITSTATUS takes the
    // exit code.
    int status = pclose(pipe);
    return {WEXITSTATUS(status), out};
}

// Expects one JSON value per line; parse throws on anything else, a blank line included, and that
// fails the calling test. Empty output gives an empty list.
std::vector<nlohmann::json> Lines(const std::string& out) {
    std::vector<nlohmann::json> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) events.push_back(nlohmann::json::parse(line));
    return events;
}
}  // namespace

TEST(Script, MalformedLinesAreRefusedNamingTheLine) {
    struct Case {
        std::string text;
        std::string mentions;
    };
    std::vector<Case> cases = {
        {"jump 1 2", "line 1: unknown command 'jump'"},
        {"frames\n", "wrong number of arguments"},
        {"# comment\npress 1", "line 2: wrong number of arguments for press"},
        {"wait soon", "'soon' is not a number"},
        {"swipe 0 0 1", "wrong number of arguments for swipe"},
        {"frames -3", "a negative count"},
        {"press 1 nan", "not a number"},
    };
    for (auto& c : cases) {
        std::vector<app::ScriptLine> lines;
        std::string error;
        EXPECT_FALSE(app::ParseScript(c.text, lines, error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
    }
    std::vector<app::ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(app::ParseScript("scene Fase2\n\n# a comment\nclick Canvas/Painel Fim/Btn\nswipe 0 0 1 0 5\nstate\n", lines, error));
    // Six lines of text give four commands, since the blank line and the comment are dropped.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(app::StartingScene(lines), "Fase2");
    // The space in the object path does not split the argument.
    EXPECT_EQ(lines[1].args[0], "Canvas/Painel Fim/Btn");
    EXPECT_EQ(lines[2].args.size(), 5u);
}

TEST(CommandLine, WrongArgumentsGetOneLineAndStatusTwo) {
    for (std::string args : {"bogus", "run --frobnicate", "run", "play --clock", "save list --data-dir /tmp", "run --script"}) {
        EXPECT_EQ(Zubiru(args).status, 2) << args;
    }
    EXPECT_EQ(Zubiru("--help").status, 0);
    EXPECT_NE(Zubiru("--help").out.find("run --script FILE"), std::string::npos);
    EXPECT_EQ(Zubiru("run --help").status, 0);
}

TEST(HeadlessRun, PrintsTheEventsOfAScriptedRun) {
    test::TempDir content, data;
    std::filesystem::create_directories(content.path() / "scenes");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the binary starts.
    std::ofstream(content.path() / "scenes/build.json") << R"({"scenes": ["Start", "Next"]})";
    std::ofstream(content.path() / "scenes/Start.json") << R"({"objects": [{"name": "Painel", "active": false}]})";
    std::ofstream(content.path() / "scenes/Next.json") << R"({"objects": [{"name": "Other"}]})";
    std::ofstream(data.path() / "script.txt") << "frames 3\nscene Next\nwait 1\nstate\n";
    auto r = Zubiru("run --content " + content.path().string() + " --data-dir " + data.path().string() +
                 " --clock 2026-12-23T10:00:00Z --script " + (data.path() / "script.txt").string());
    ASSERT_EQ(r.status, 0) << r.out;
    auto events = Lines(r.out);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "scene");
    EXPECT_EQ(events[0]["name"], "Start");
    EXPECT_EQ(events[0]["index"], 0);
    EXPECT_EQ(events[1]["event"], "scene");
    EXPECT_EQ(events[1]["name"], "Next");
    // Three frames pass in Start, and Next opens on the fourth.
    EXPECT_EQ(events[1]["frame"], 4);
    EXPECT_EQ(events.back()["event"], "state");
    EXPECT_EQ(events.back()["scene"], "Next");
    // `wait 1` lasts 60 frames at 60 per second: 4 + 60 = 64.
    EXPECT_EQ(events.back()["frame"], 64);
    EXPECT_NEAR(events.back()["time"].get<double>(), 64.0 / 60.0, 1e-9);

    // A scene that cannot be built: the error is an event and the run fails.
    std::ofstream(content.path() / "scenes/Next.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
    r = Zubiru("run --content " + content.path().string() + " --data-dir " + data.path().string() + " --script " +
            (data.path() / "script.txt").string());
    // Start still loads, so the run fails at the script's `scene Next`, with 1 rather than the 2
    // of wrong arguments.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("unknown component type Nope"), std::string::npos);
    EXPECT_NE(r.out.find("\"error\":true"), std::string::npos);
}
