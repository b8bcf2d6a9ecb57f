// The game's own binary against a data folder that someone else has been at: a second game on the
// same folder, `save show` beside a running game, files planted where the game reads and writes,
// a preference file the player cannot read, and settings files that are not files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "support/Headless.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
    int status = -1;                 // 124: it had to be stopped (it hung)
    std::vector<json> events;        // stdout, one JSON object per line
    std::vector<std::string> lines;  // stderr, line by line
    std::string output;              // stdout as it came
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

bool Root() { return ::geteuid() == 0; }

/// Runs `zubiru ARGS` with stderr kept apart; `asPlayer` runs it as the user "nobody" when the
/// tests run as the superuser, for whom file permissions do not hold. A run that hangs is stopped.
Outcome Zubiru(const fs::path& folder, const std::string& args, bool asPlayer = false) {
    const fs::path errors = folder / "stderr.txt";
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 ";
    if (asPlayer && Root()) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += std::string(ZUBIRU_BINARY) + " " + args + " 2>" + errors.string();
    Outcome out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.output.append(buffer, n);
    out.status = WEXITSTATUS(::pclose(pipe));
    std::istringstream lines(out.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        json event = json::parse(line, nullptr, false);
        if (!event.is_discarded()) out.events.push_back(std::move(event));
    }
    std::istringstream err(ReadAll(errors));
    for (std::string line; std::getline(err, line);) out.lines.push_back(line);
    return out;
}

/// The last "state" event of a run.
json LastState(const Outcome& run) {
    json state;
    for (const json& e : run.events)
        if (e.value("event", "") == "state") state = e;
    return state;
}

/// What a folder holds: each entry's kind and, for regular files, its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_type type = entry.symlink_status().type();
        std::string& what = out[fs::relative(entry.path(), folder).string()];
        what = std::to_string(static_cast<int>(type)) + ":";
        if (type == fs::file_type::regular) what += ReadAll(entry.path());
    }
    return out;
}

class DataFolderSafety : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data);
        WriteAll(settings, "{}");
        WriteAll(script, "frames 5\nstate\n");
    }

    std::string RunArgs() const {
        return "run --offline --clock 2026-12-23T10:00:00Z --script " + script.string() + " --settings " +
               settings.string() + " --data-dir " + data.string();
    }

    zb::test::TempDir folder;
    fs::path data = folder.path() / "dados";
    fs::path settings = folder.path() / "settings.json";
    fs::path script = folder.path() / "short.script";
};

TEST_F(DataFolderSafety, ASecondGameOnTheSameFolderSaysSoInOneLineAndExitsWithStatus1) {
    zb::DataFolderLock held;
    std::string error;
    ASSERT_EQ(held.Acquire(data, error), zb::DataFolderLock::Outcome::kHeld) << error;
    const auto before = Contents(data);
    const std::string commands[] = {
        RunArgs(),
        "play --offline --settings " + settings.string() + " --data-dir " + data.string(),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command.substr(0, 4));
        Outcome second = Zubiru(folder.path(), command);
        EXPECT_EQ(second.status, 1);
        ASSERT_EQ(second.lines.size(), 1u) << second.output;
        EXPECT_NE(second.lines[0].find("another game"), std::string::npos) << second.lines[0];
        EXPECT_NE(second.lines[0].find(data.string()), std::string::npos) << second.lines[0];
        EXPECT_TRUE(second.events.empty()) << second.output;
        EXPECT_EQ(Contents(data), before) << "the second game touched the folder";
    }
}

// True once some process holds a flock on `file` (from /proc/locks, without taking it).
bool SomeoneHoldsTheLock(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

TEST_F(DataFolderSafety, AGameHoldsItsFolderWhileItRunsAndSaveShowStillReadsIt) {
    WriteBytes(data / "Moedas", zb::nrbf::WriteInt32(150));
    // A game that plays for a long while; it is ended here once the checks are done.
    const fs::path longScript = folder.path() / "long.script";
    std::string hours;
    for (int i = 0; i < 100; ++i) hours += "frames 864000\n";  // four hours of game time a line
    WriteAll(longScript, hours);
    const std::string binary = ZUBIRU_BINARY;
    std::vector<std::string> args = {binary, "run", "--offline", "--script", longScript.string(), "--settings",
                                      settings.string(), "--data-dir", data.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t first = -1;
    ASSERT_EQ(posix_spawn(&first, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Waits for the first game to take the folder (a guard against a game that never starts,
    // not a measurement).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!SomeoneHoldsTheLock(data / zb::DataFolderLock::kFileName) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int firstStatus = 0;
    const bool firstStillRuns = ::waitpid(first, &firstStatus, WNOHANG) == 0;

    Outcome second = Zubiru(folder.path(), RunArgs());
    Outcome show = Zubiru(folder.path(), "save show --data-dir " + data.string());

    ::kill(first, SIGKILL);
    ::waitpid(first, &firstStatus, 0);
    ASSERT_TRUE(firstStillRuns) << "the first game ended before the checks";
    EXPECT_EQ(second.status, 1);
    ASSERT_EQ(second.lines.size(), 1u) << second.output;
    EXPECT_NE(second.lines[0].find("another game"), std::string::npos) << second.lines[0];
    EXPECT_EQ(show.status, 0) << show.output;
    json shown = json::parse(show.output, nullptr, false);
    ASSERT_TRUE(shown.is_object()) << show.output;
    EXPECT_EQ(shown["files"]["Moedas"], 150);

    // Once the first game is gone, the folder is free again.
    Outcome after = Zubiru(folder.path(), RunArgs());
    EXPECT_EQ(after.status, 0) << after.output;
}

TEST_F(DataFolderSafety, SaveShowChangesNothingWhateverThePreferenceFileIs) {
    WriteBytes(data / "Moedas", zb::nrbf::WriteInt32(150));
    WriteAll(data / "Fase1", "torn");
    const fs::path prefs = data / "preferences.json";
    struct Case {
        const char* name;
        std::function<void()> plant;
        json prefs;
    };
    const Case cases[] = {
        {"readable", [&] { WriteAll(prefs, R"({"ints": {"musica": 1}})"); }, {{"musica", 1}}},
        {"damaged", [&] { WriteAll(prefs, R"({"ints": {"musica": )"); }, json::object()},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(prefs.c_str(), 0600), 0); }, json::object()},
    };
    // An inspection beside a running game: the lock is held here all along.
    zb::DataFolderLock held;
    std::string error;
    ASSERT_EQ(held.Acquire(data, error), zb::DataFolderLock::Outcome::kHeld) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(prefs);
        c.plant();
        const auto before = Contents(data);
        Outcome show = Zubiru(folder.path(), "save show --data-dir " + data.string());
        EXPECT_EQ(show.status, 0);
        json shown = json::parse(show.output, nullptr, false);
        ASSERT_TRUE(shown.is_object()) << show.output;
        EXPECT_EQ(shown["files"]["Moedas"], 150);
        EXPECT_EQ(shown["prefs"], c.prefs);
        EXPECT_EQ(Contents(data), before) << "save show changed the folder";
    }
}

TEST_F(DataFolderSafety, PlantedFilesNeitherStopTheGameNorLetItWriteOutsideItsFolder) {
    const fs::path outside = folder.path() / "outside";
    WriteAll(outside, "the player's other file");
    // The names the game's writes once used for their temporary files, linked to a file outside.
    fs::create_hard_link(outside, data / ".Energia.tmp");
    fs::create_hard_link(outside, data / ".preferences.json.tmp");
    // FIFOs where the preference store and the coins are: reading them as files would wait for
    // ever; and diamonds that would take gigabytes to read.
    ASSERT_EQ(::mkfifo((data / "preferences.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((data / "Moedas").c_str(), 0600), 0);
    WriteAll(data / "Diamante", "");
    fs::resize_file(data / "Diamante", std::uintmax_t{8} << 30);  // holes: nothing to read

    Outcome run = Zubiru(folder.path(), RunArgs());
    ASSERT_EQ(run.status, 0) << run.output;
    const json state = LastState(run);
    ASSERT_TRUE(state.is_object()) << run.output;
    EXPECT_EQ(state["save"]["files"]["Energia"], 5) << "the first-start gift is saved";
    EXPECT_EQ(ReadAll(outside), "the player's other file");
    EXPECT_EQ(fs::hard_link_count(outside), 1u) << "the leftover names are cleared at the start";
    EXPECT_EQ(fs::status(data / "preferences.json.damaged").type(), fs::file_type::fifo);
    EXPECT_EQ(json::parse(ReadAll(data / "preferences.json"))["ints"]["PrimeiraVez"], 1);
    // The save files are set aside as they are and read as missing.
    std::map<std::string, fs::file_type> aside;
    for (const auto& entry : fs::directory_iterator(data / zb::DataFolder::kSetAsideFolder)) {
        const std::string name = entry.path().filename().string();
        aside[name.substr(0, name.find('.'))] = entry.symlink_status().type();
    }
    EXPECT_EQ(aside["Moedas"], fs::file_type::fifo);
    EXPECT_EQ(aside["Diamante"], fs::file_type::regular);
    EXPECT_FALSE(state["save"]["files"].contains("Moedas"));
    EXPECT_FALSE(state["save"]["files"].contains("Diamante"));
}

TEST_F(DataFolderSafety, APreferenceFileThePlayerCannotReadIsKeptAndTheGiftIsNotPaidAgain) {
    // A full store of batteries: nothing falls due, and the gift of five would show as ten.
    WriteBytes(data / "Energia", zb::nrbf::WriteInt32(5));
    const fs::path prefs = data / "preferences.json";
    const std::string players = R"({"ints": {"PrimeiraVez": 1, "musica": 1, "tutorial": 1}})";
    WriteAll(prefs, players);
    ASSERT_EQ(::chmod(prefs.c_str(), 0), 0);
    if (Root()) {
        // The game runs as "nobody" here, owning its folder.
        ::chmod(folder.path().c_str(), 0755);
        for (const fs::path& p : {data, data / "Energia", prefs}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    }

    Outcome run = Zubiru(folder.path(), RunArgs(), /*asPlayer=*/true);
    ASSERT_EQ(run.status, 0) << run.output;
    json state = LastState(run);
    ASSERT_TRUE(state.is_object()) << run.output;
    EXPECT_EQ(state["save"]["files"]["Energia"], 5) << "the first-start gift was paid again";
    int said = 0;
    for (const json& e : run.events)
        if (e.value("event", "") == "log" && e.value("text", "").find("cannot read") != std::string::npos) ++said;
    EXPECT_EQ(said, 1) << run.output;
    ASSERT_EQ(::chmod(prefs.c_str(), 0600), 0);
    EXPECT_EQ(ReadAll(prefs), players);

    // Readable again: the player's settings are all there.
    run = Zubiru(folder.path(), RunArgs(), /*asPlayer=*/true);
    ASSERT_EQ(run.status, 0) << run.output;
    state = LastState(run);
    EXPECT_EQ(state["save"]["files"]["Energia"], 5);
    EXPECT_EQ(state["save"]["prefs"]["musica"], 1);
    EXPECT_EQ(state["save"]["prefs"]["tutorial"], 1);
}

TEST_F(DataFolderSafety, ASettingsFileThatIsNotASmallFileIsRefusedWithStatus2) {
    const fs::path fifo = folder.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = folder.path() / "huge.json";
    WriteAll(huge, "");
    fs::resize_file(huge, std::uintmax_t{8} << 30);  // holes: nothing to read
    for (const fs::path& file : {fifo, fs::path("/dev/zero"), huge}) {
        for (const std::string& command : {"run --script " + script.string(), std::string("play")}) {
            SCOPED_TRACE(file.string() + " " + command.substr(0, 4));
            Outcome run = Zubiru(folder.path(), command + " --offline --settings " + file.string() + " --data-dir " +
                                                    data.string());
            EXPECT_EQ(run.status, 2);
            ASSERT_EQ(run.lines.size(), 1u) << run.output;
            EXPECT_NE(run.lines[0].find(file.string()), std::string::npos) << run.lines[0];
            EXPECT_TRUE(run.events.empty()) << run.output;
        }
    }
}

}  // namespace
