// The cloud profile end to end, as a player lives it: tools/cloud-dev/scripted-run plays two
// headless runs of the real game against firebase-server and the sign-in stand-ins. The first
// signs in on a fresh device, wins levels 2 and 3 and buys a skin; the second starts the game
// again on the same data folder (still signed in), logs out, wipes the device, signs in and
// restores. The levels and the skin come back, and none of the keys and tokens of the session
// shows anywhere in the game's output or in the files it keeps on the device, but for the one
// private file that keeps the sign-in.
//
// A second journey runs the game three times against the test's own firebase-server, so that the
// profile can be read afterwards: a sign-in, a start that renews the session, overwrites and
// mirrors a win, and a start after the player was signed out everywhere, which writes nothing.
//
// It needs Node.js and firebase-server, so it runs with the other cloud tests (tests/cloud/run,
// which sets ZUBIRU_FIREBASE_URL) and is skipped elsewhere.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/Http.h"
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

// The game keeps its sign-in in the desktop's secret store when a session bus has one: these runs
// must not reach the one of the machine they run on, so they see no session bus.
std::string WithoutSessionBus(const fs::path& work) {
    return "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" + Quoted(work) + " ";
}

constexpr const char* kLoginFile = "login.json";

struct Journey {
    int status = -1;
    std::vector<json> events;
    std::string output;  // everything the runs wrote, events and diagnostics
    std::string stored;  // every file the game left in its data folder but the kept sign-in
    std::string login;   // the kept sign-in
    unsigned loginMode = 0;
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
    const std::string command = WithoutSessionBus(work) + Quoted(driver) + " --game " + Quoted(GameBinary()) + " --data-dir " + Quoted(data) +
                                " --events " + Quoted(events) + " --secrets-file " + Quoted(secrets) + " > /dev/null 2> " +
                                Quoted(errors);
    Journey journey;
    const int raw = std::system(command.c_str());
    journey.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    journey.output = Read(events) + Read(errors);
    std::error_code none;
    for (const auto& file : fs::recursive_directory_iterator(data, none))
        if (file.is_regular_file() && file.path().filename() != kLoginFile) journey.stored += Read(file.path());
    journey.login = Read(data / kLoginFile);
    struct stat info {};
    if (stat((data / kLoginFile).c_str(), &info) == 0) journey.loginMode = info.st_mode & 0777;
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

    // The second run began signed in: the button said so on its first frame, and the session was
    // renewed, not signed in again.
    bool conectadoAoAbrir = false;
    for (const json& e : journey.Of("text"))
        if (e.value("object", "") == "Canvas/BtnConectar/Texto" && e.value("text", "") == "Conected" && e.value("frame", 99) <= 1)
            conectadoAoAbrir = true;
    EXPECT_TRUE(conectadoAoAbrir) << "the button says so on the restart's first frame";

    int signIns = 0, renewals = 0;
    for (const json& e : journey.Of("log")) {
        const std::string text = e.value("text", "");
        if (text.starts_with("User signed in successfully: Local Player (")) ++signIns;
        if (text.starts_with("User signed in again: Local Player (")) ++renewals;
        if (e.value("error", false)) {
            for (const char* cloud : {"Erro", "Cloud", "cloud", "Login cancelado", "Falha"})
                EXPECT_EQ(text.find(cloud), std::string::npos) << text;
        }
    }
    EXPECT_EQ(signIns, 2);
    EXPECT_EQ(renewals, 1);
    ASSERT_FALSE(journey.login.empty()) << "the last sign-in is kept";
    EXPECT_EQ(journey.loginMode, 0600u);

    // The client token and the API key, then the device code, access, id and refresh tokens the
    // stand-ins handed out in both runs.
    EXPECT_GE(journey.secrets.size(), 2u + 2 * 4);
    ASSERT_FALSE(journey.stored.empty()) << "the saves are in the data folder";
    for (const std::string& secret : journey.secrets) {
        EXPECT_EQ(journey.output.find(secret), std::string::npos) << secret;
        EXPECT_EQ(journey.stored.find(secret), std::string::npos) << "stored on the device: " << secret;
    }
}

namespace {

// The events of one run after another: a run starts again at frame 0.
std::vector<std::vector<json>> Runs(const std::vector<json>& events) {
    std::vector<std::vector<json>> runs;
    int last = -1;
    for (const json& e : events) {
        const int frame = e.value("frame", 0);
        if (runs.empty() || frame < last) runs.emplace_back();
        runs.back().push_back(e);
        last = frame;
    }
    return runs;
}

json Database(const std::string& url, const std::string& method = "GET", const std::string& body = "") {
    zb::HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    const zb::HttpResponse response = zb::Http::SendNow(request);
    EXPECT_TRUE(response.Ok()) << response.error;
    return json::parse(response.body, nullptr, false);
}

int Lines(const std::vector<json>& run, const std::string& start) {
    int n = 0;
    for (const json& e : run)
        if (e.value("event", "") == "log" && e.value("text", "").starts_with(start)) ++n;
    return n;
}

std::vector<std::string> ButtonLabels(const std::vector<json>& run) {
    std::vector<std::string> labels;
    for (const json& e : run)
        if (e.value("event", "") == "text" && e.value("object", "") == "Canvas/BtnConectar/Texto") labels.push_back(e["text"]);
    return labels;
}

bool ConectedOnTheFirstFrame(const std::vector<json>& run) {
    for (const json& e : run)
        if (e.value("event", "") == "text" && e.value("object", "") == "Canvas/BtnConectar/Texto" &&
            e.value("text", "") == "Conected" && e.value("frame", 99) <= 1)
            return true;
    return false;
}

}  // namespace

TEST(CloudJourney, SignInLastsAcrossRestartsAndARevokedOneIsForgottenWritingNothing) {
    const char* firebase = std::getenv("ZUBIRU_FIREBASE_URL");
    if (!firebase) GTEST_SKIP() << "the cloud tests run with firebase-server (tests/cloud/run)";
    if (!fs::exists(GameBinary())) GTEST_SKIP() << "no game binary beside the test binary";
    zb::test::TempDir work;
    const fs::path scripts = zb::test::ContentRoot().parent_path() / "tests" / "cloud";
    const fs::path data = work.path() / "data", events = work.path() / "events", errors = work.path() / "errors";
    // The stand-ins sign everyone in as the same local player.
    const std::string profile = std::string(firebase) + "/users/local-100000000000001.json";
    Database(profile, "PUT", "null");

    const std::string command = WithoutSessionBus(work.path()) + Quoted(GameBinary()) + " cloud-dev run " +
                                Quoted(scripts / "lasting-sign-in.script") + " " + Quoted(scripts / "lasting-restart.script") +
                                " " + Quoted(scripts / "lasting-revoked.script") + " --revoke-before 3 --database " + firebase +
                                " --data-dir " + Quoted(data) + " > " + Quoted(events) + " 2> " + Quoted(errors);
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Read(errors);
    std::vector<json> all;
    std::istringstream lines(Read(events));
    for (std::string line; std::getline(lines, line);) {
        json e = json::parse(line, nullptr, false);
        if (e.is_object()) all.push_back(std::move(e));
    }
    const auto runs = Runs(all);
    ASSERT_EQ(runs.size(), 3u);
    auto stateOf = [](const std::vector<json>& run) {
        for (const json& e : run)
            if (e.value("event", "") == "state") return e;
        return json();
    };

    // The restart: signed in from its first frame, the session renewed without a sign-in, and the
    // win of level 2 mirrored (the profile was made from a device with no coins).
    const std::vector<json>& restart = runs[1];
    EXPECT_TRUE(ConectedOnTheFirstFrame(restart));
    EXPECT_EQ(Lines(restart, "User signed in again: Local Player ("), 1);
    EXPECT_EQ(Lines(restart, "User signed in successfully"), 0);
    const json played = stateOf(restart);
    ASSERT_TRUE(played.is_object());
    const int coins = played["save"]["files"].value("Moedas", 0);
    EXPECT_GT(coins, 0);

    // Signed out everywhere: the start says "Conected" until the renewal is refused, then forgets
    // the login in one line and goes back to the invitation's label; nothing reaches the profile,
    // although the device now holds nothing.
    const std::vector<json>& revoked = runs[2];
    EXPECT_EQ(Lines(revoked, "The remembered sign-in was refused"), 1);
    EXPECT_EQ(Lines(revoked, "User signed in"), 0);
    EXPECT_TRUE(ConectedOnTheFirstFrame(revoked));
    ASSERT_FALSE(ButtonLabels(revoked).empty());
    EXPECT_EQ(ButtonLabels(revoked).back(), "Connect");
    EXPECT_FALSE(stateOf(revoked)["save"]["files"].contains("Moedas"));
    EXPECT_FALSE(fs::exists(data / kLoginFile));

    const json stored = Database(profile);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored.value("moedas", -1), coins);
    EXPECT_EQ(stored.value("Diamantes", -1), played["save"]["files"].value("Diamante", -2));
    EXPECT_GE(stored.value("FaseAtual", 0), 3);
}
