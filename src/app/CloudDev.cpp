// `zubiru cloud-dev`: the game against local cloud services, so that sign-in, restore and
// overwrite can be tried on one machine. It starts firebase-server (the database, REST on
// loopback) and the sign-in stand-ins (tools/cloud-dev/standins.js: the device login and the
// identity toolkit), writes a settings file that points the game at them, and runs the game:
//
//   zubiru cloud-dev [play] [--data-dir DIR] [--lang pt] [--clock T] [--auto-approve]
//       the game in a window; when it closes it can be started again against the same services
//   zubiru cloud-dev run SCRIPT [SCRIPT ...] [--data-dir DIR] [--clock T] [--secrets-file FILE]
//                        [--database URL] [--revoke-before N]
//       each script is one headless run of the game (a restart between two), events on stdout
//
// `--database URL` uses a database peer that is already running (it outlives the session, so the
// profile can be read afterwards) instead of starting one. `--revoke-before N` signs the player
// out everywhere before the N-th script (counted from 1): every refresh token handed out so far is
// revoked, as a password change would.
//
// The app id, client token and API key are made up for this session, handed to the stand-ins
// in their environment and written only to the settings file, which only its owner may read.
// `--secrets-file FILE` also writes the client token, the API key and every token the stand-ins
// hand out to FILE (readable by its owner only), one a line, for checks that none of them ever
// shows in the game's output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "app/Game.h"
#include "platform/net/Http.h"

extern char** environ;

namespace zb::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStartLimit = 180s;  // a first start installs firebase-server from npm

std::string RandomText(std::size_t length) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += kChars[pick(device)];
    return out;
}

// A child process in its own process group, so that stopping it also stops what it started.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool ownGroup) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const auto& e : extraEnv) env.push_back(e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (ownGroup) {
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attr, 0);
        }
        const int error = posix_spawnp(&pid_, argv[0], nullptr, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        if (error != 0) {
            pid_ = -1;
            return false;
        }
        group_ = ownGroup;
        return true;
    }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    int Wait() {
        if (pid_ <= 0) return 1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    void Stop() {
        if (pid_ <= 0) return;
        if (group_) kill(-pid_, SIGTERM);
        else kill(pid_, SIGTERM);
        Wait();
    }

private:
    pid_t pid_ = -1;
    bool group_ = false;
};

std::string ReadPort(const fs::path& file) {
    std::ifstream in(file);
    std::string port;
    in >> port;
    return port;
}

// Waits until `file` names a port and `probe` on it answers; false when `child` died or time ran out.
bool WaitForPort(Child& child, const fs::path& file, const std::string& probePath, std::string& url) {
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!child.Running()) return false;
        if (const std::string port = ReadPort(file); !port.empty()) {
            url = "http://127.0.0.1:" + port;
            HttpRequest probe;
            probe.url = url + probePath;
            probe.connectTimeoutMs = 500;
            probe.totalTimeoutMs = 1000;
            if (Http::SendNow(probe).status != 0) return true;
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

bool WritePrivate(const fs::path& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    // A file that was there already keeps its mode through open: it is made private here too.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return false;
    }
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

std::string SelfPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "zubiru";
    self[n] = '\0';
    return self;
}

int RunCloudDev(const CommandLine& line) {
    std::vector<std::string> words = line.words;
    const std::string mode = words.empty() ? "play" : words.front();
    if (mode != "play" && mode != "run") {
        std::cerr << "zubiru cloud-dev: expected play or run, not " << mode << "\n";
        return 2;
    }
    std::vector<std::string> scripts(words.size() > 1 ? words.begin() + 1 : words.end(), words.end());
    if (mode == "run" && scripts.empty()) {
        std::cerr << "zubiru cloud-dev run: name at least one script\n";
        return 2;
    }
    if (mode == "play" && !scripts.empty()) {
        std::cerr << "zubiru cloud-dev play: takes no scripts\n";
        return 2;
    }

    const fs::path tools = FindContentRoot().parent_path() / "tools" / "cloud-dev";
    if (!fs::exists(tools / "standins.js")) {
        std::cerr << "zubiru cloud-dev: " << (tools / "standins.js").string() << " is missing\n";
        return 1;
    }
    char pattern[] = "/tmp/zubiru-cloud-dev-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::cerr << "zubiru cloud-dev: cannot make a work folder\n";
        return 1;
    }
    const fs::path work = pattern;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{work};

    const std::string appId = std::to_string(100000 + std::random_device()() % 900000);
    const std::string clientToken = RandomText(32);
    const std::string apiKey = RandomText(39);
    const bool autoApprove = mode == "run" || line.Has("auto-approve");
    const auto secretsFile = line.Value("secrets-file");
    if (secretsFile && !WritePrivate(*secretsFile, clientToken + "\n" + apiKey + "\n")) {
        std::cerr << "zubiru cloud-dev: cannot write " << *secretsFile << "\n";
        return 1;
    }

    int revokeBefore = 0;
    if (const auto n = line.Value("revoke-before")) {
        try {
            revokeBefore = std::stoi(*n);
        } catch (const std::exception&) {
            revokeBefore = 0;
        }
        if (revokeBefore < 1 || mode != "run") {
            std::cerr << "zubiru cloud-dev: --revoke-before takes the number of a script of run\n";
            return 2;
        }
    }
    const auto givenDatabase = line.Value("database");
    Child database;
    if (!givenDatabase &&
        !database.Start({(tools / "start-firebase-server").string(), (work / "database.port").string()}, {}, true)) {
        std::cerr << "zubiru cloud-dev: cannot start firebase-server\n";
        return 1;
    }
    std::vector<std::string> standinArgs = {"node", (tools / "standins.js").string(), "--port-file",
                                            (work / "standins.port").string()};
    if (autoApprove) standinArgs.push_back("--auto-approve");
    if (secretsFile) standinArgs.insert(standinArgs.end(), {"--secrets-file", fs::absolute(*secretsFile).string()});
    Child standins;
    if (!standins.Start(standinArgs,
                        {"ZUBIRU_DEV_APP_ID=" + appId, "ZUBIRU_DEV_CLIENT_TOKEN=" + clientToken, "ZUBIRU_DEV_API_KEY=" + apiKey},
                        true)) {
        std::cerr << "zubiru cloud-dev: cannot start node (is Node.js installed?)\n";
        return 1;
    }
    std::string databaseUrl = givenDatabase.value_or(""), standinsUrl;
    if (!givenDatabase && !WaitForPort(database, work / "database.port", "/.json", databaseUrl)) {
        std::cerr << "zubiru cloud-dev: firebase-server did not start\n";
        return 1;
    }
    if (!WaitForPort(standins, work / "standins.port", "/device", standinsUrl)) {
        std::cerr << "zubiru cloud-dev: the sign-in stand-ins did not start\n";
        return 1;
    }

    const nlohmann::json settings = {
        {"facebook", {{"app_id", appId}, {"client_token", clientToken}, {"graph_url", standinsUrl}}},
        {"cloud_auth", {{"url", standinsUrl}, {"api_key", apiKey}, {"token_url", standinsUrl}}},
        {"cloud_database", {{"url", databaseUrl}}},
    };
    const fs::path settingsFile = work / "settings.json";
    if (!WritePrivate(settingsFile, settings.dump(2))) {
        std::cerr << "zubiru cloud-dev: cannot write " << settingsFile.string() << "\n";
        return 1;
    }
    std::cerr << "zubiru cloud-dev: database " << databaseUrl << ", sign-in " << standinsUrl
              << (autoApprove ? " (codes approved at once)" : " (confirm codes at " + standinsUrl + "/device)") << "\n";

    std::vector<std::string> common = {"--settings", settingsFile.string()};
    for (const char* flag : {"data-dir", "clock", "lang"})
        if (auto v = line.Value(flag)) common.insert(common.end(), {std::string("--") + flag, *v});
    if (line.Has("offline")) common.push_back("--offline");

    const std::string self = SelfPath();
    int status = 0;
    if (mode == "run") {
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            const std::string& script = scripts[i];
            if (static_cast<int>(i) + 1 == revokeBefore) {
                HttpRequest revoke;
                revoke.method = "POST";
                revoke.url = standinsUrl + "/device/revoke";
                if (!Http::SendNow(revoke).Ok()) {
                    std::cerr << "zubiru cloud-dev: the stand-ins did not revoke the sign-ins\n";
                    return 1;
                }
            }
            std::vector<std::string> args = {self, "run", "--script", script};
            args.insert(args.end(), common.begin(), common.end());
            Child game;
            if (!game.Start(args, {}, false)) return 1;
            status = game.Wait();
            if (status != 0) break;
        }
    } else {
        for (;;) {
            std::vector<std::string> args = {self, "play"};
            args.insert(args.end(), common.begin(), common.end());
            Child game;
            if (!game.Start(args, {}, false)) return 1;
            status = game.Wait();
            std::cerr << "zubiru cloud-dev: the game closed. Enter starts it again against the same services; "
                         "q and Enter stops them.\n";
            std::string answer;
            if (!std::getline(std::cin, answer) || answer == "q") break;
        }
    }
    standins.Stop();
    database.Stop();
    return status;
}

}  // namespace

void AddCloudDevCommand() {
    AddCommand({"cloud-dev [play | run SCRIPT ...]",
                "run the game against local cloud stand-ins (firebase-server and a local Facebook sign-in); "
                "--data-dir DIR, --clock T, --lang pt, --auto-approve, --secrets-file FILE, --database URL, "
                "--revoke-before N",
                FlagTable{{"data-dir", "clock", "lang", "secrets-file", "database", "revoke-before"}, {"auto-approve", "offline"}},
                RunCloudDev});
}

}  // namespace zb::app
