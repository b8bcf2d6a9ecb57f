// The cloud profile end to end, as a player lives it: tools/cloud-dev/scripted-run plays two
// headless runs of the real game against firebase-server and the sign-in stand-ins. The first
// signs in on a fresh device, wins levels 2 and 3 and buys a skin; the second starts the game
// again on the same data folder, wipes the device, signs in and restores. The levels and the skin
// come back, and none of the keys and tokens of the session shows anywhere in the game's output
// or in the files it keeps on the device.
//
// It needs Node.js and firebase-server, so it runs with the other cloud tests (tests/cloud/run,
// which sets ZUBIRU_FIREBASE_URL) and is skipped elsewhere.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Headless.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path GameBinary() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    return fs::path(self).parent_path() / "zubiru";
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct Journey {
    int status = -1;
    std::vector<json> events;
    std::string output;  // everything the runs wrote, events and diagnostics
    std::string stored;  // every file the game left in its data folder
    std::vector<std::string> secrets;

    std::vector<json> Of(const std::string& kind) const {
        std::vector<json> out;
        for (const json& e : events)
            if (e.value("event", "") == kind) out.push_back(e);
        return out;
    }
};

Journey Play(const fs::path& work) {
    const fs::path driver = zb::test::ContentRoot().parent_path() / "tools" / "cloud-dev" / "scripted-run";
    const fs::path events = work / "events", errors = work / "errors", secrets = work / "secrets", data = work / "data";
    const std::string command = Quoted(driver) + " --game " + Quoted(GameBinary()) + " --data-dir " + Quoted(data) +
                                " --events " + Quoted(events) + " --secrets-file " + Quoted(secrets) + " > /dev/null 2> " +
                                Quoted(errors);
    Journey journey;
    const int raw = std::system(command.c_str());
    journey.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    journey.output = Read(events) + Read(errors);
    std::error_code none;
    for (const auto& file : fs::recursive_directory_iterator(data, none))
        if (file.is_regular_file()) journey.stored += Read(file.path());
    std::istringstream lines(Read(events));
    for (std::string line; std::getline(lines, line);) {
        json e = json::parse(line, nullptr, false);
        if (e.is_object()) journey.events.push_back(std::move(e));
    }
    std::istringstream kept(Read(secrets));
    for (std::string line; std::getline(kept, line);)
        if (!line.empty()) journey.secrets.push_back(line);
    return journey;
}

const json& Files(const json& state) { return state["save"]["files"]; }

int LevelState(const json& state, int n) { return Files(state).value("Fase" + std::to_string(n), 0); }

std::vector<int> BoughtSkins(const json& state) {
    std::vector<int> ids;
    for (const auto& [name, value] : Files(state).items())
        if (name.starts_with("DadosSkins") && value.value("Comprado", false)) ids.push_back(value.value("ID", 0));
    return ids;
}

}  // namespace

TEST(CloudJourney, RestartAndRestoreBringBackTheWonLevelsAndTheBoughtSkinWithoutLeakingATokenOrKey) {
    if (!std::getenv("ZUBIRU_FIREBASE_URL")) GTEST_SKIP() << "the cloud tests run with firebase-server (tests/cloud/run)";
    if (!fs::exists(GameBinary())) GTEST_SKIP() << "no game binary beside the test binary";
    zb::test::TempDir work;
    const Journey journey = Play(work.path());
    ASSERT_EQ(journey.status, 0) << journey.output.substr(journey.output.size() > 4000 ? journey.output.size() - 4000 : 0);

    // The states the two scripts print: after the sign-in, at the end of the first run; at the
    // restart, after the wipe, after the restore.
    const std::vector<json> states = journey.Of("state");
    ASSERT_EQ(states.size(), 5u);
    const json& played = states[1];
    const json& restarted = states[2];
    const json& wiped = states[3];
    const json& restored = states[4];

    EXPECT_EQ(LevelState(played, 2), 2);
    EXPECT_EQ(LevelState(played, 3), 2);
    EXPECT_EQ(LevelState(played, 4), 1);
    EXPECT_EQ(BoughtSkins(played), std::vector<int>{5});
    const int coins = Files(played).value("Moedas", 0);
    EXPECT_GT(coins, 0) << "the two wins paid coins";

    EXPECT_EQ(BoughtSkins(restarted), std::vector<int>{5}) << "the device kept its progress across the restart";
    EXPECT_EQ(LevelState(wiped, 2), 0);
    EXPECT_TRUE(BoughtSkins(wiped).empty());
    EXPECT_FALSE(Files(wiped).contains("Moedas"));

    // The profile records the first open level, so every level below it comes back won.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(LevelState(restored, n), 2) << "level " << n;
    EXPECT_EQ(LevelState(restored, 4), 1);
    EXPECT_EQ(LevelState(restored, 5), 0);
    EXPECT_EQ(Files(restored).value("Moedas", -1), coins);
    EXPECT_EQ(Files(restored).value("Diamante", -1), Files(played).value("Diamante", -2));
    ASSERT_EQ(BoughtSkins(restored), std::vector<int>{5});
    EXPECT_FALSE(Files(restored)["DadosSkins5"].value("Usando", true)) << "a restored skin is bought, not worn";

    int signIns = 0;
    for (const json& e : journey.Of("log")) {
        const std::string text = e.value("text", "");
        if (text.starts_with("User signed in successfully: Local Player (")) ++signIns;
        if (e.value("error", false)) {
            for (const char* cloud : {"Erro", "Cloud", "cloud", "Login cancelado", "Falha"})
                EXPECT_EQ(text.find(cloud), std::string::npos) << text;
        }
    }
    EXPECT_EQ(signIns, 2);

    // The client token and the API key, then the device code, access, id and refresh tokens the
    // stand-ins handed out in both runs.
    EXPECT_GE(journey.secrets.size(), 2u + 2 * 4);
    ASSERT_FALSE(journey.stored.empty()) << "the saves are in the data folder";
    for (const std::string& secret : journey.secrets) {
        EXPECT_EQ(journey.output.find(secret), std::string::npos) << secret;
        EXPECT_EQ(journey.stored.find(secret), std::string::npos) << "stored on the device: " << secret;
    }
}
