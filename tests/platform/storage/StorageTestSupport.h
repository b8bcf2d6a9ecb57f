#pragma once
// Helpers shared by the storage tests: a fresh temporary folder per test and a log recorder.
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <cerrno>
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zb::test {

/// A folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("zubiru-storage-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // A test may have left a folder unwritable; give the permissions back before removing.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Records every log line while it lives, keeping stderr quiet.
class LogRecorder {
public:
    LogRecorder() {
        Log::SetQuiet(true);
        Log::SetListener([this](std::string_view text, bool error) {
            (error ? errors : lines).emplace_back(text);
        });
    }
    ~LogRecorder() {
        Log::SetListener({});
        Log::SetQuiet(false);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<std::string> lines;
    std::vector<std::string> errors;
};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Permissions do not stop the superuser, so tests that rely on them skip under it.
inline bool RunningAsRoot() { return ::geteuid() == 0; }

/// The user that AsPlayer runs as: this one, or "nobody" under the superuser.
inline uid_t PlayerUid() { return RunningAsRoot() ? 65534 : ::geteuid(); }
inline gid_t PlayerGid() { return RunningAsRoot() ? 65534 : ::getegid(); }

/// Runs `body` where file permissions hold: at once for an ordinary user; under the superuser
/// (who reads any file whatever its mode) in a child process that has become the user "nobody".
/// Files and folders that `body` must own or write are given to PlayerUid() first. `body` returns
/// what went wrong, one line each, empty when all went well; AsPlayer returns that text.
inline std::string AsPlayer(const std::function<std::string()>& body) {
    if (!RunningAsRoot()) return body();
    int out[2];
    if (::pipe(out) != 0) return "cannot make a pipe";
    const pid_t child = ::fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        ::close(out[0]);
        std::string failures;
        if (::setgroups(0, nullptr) != 0 || ::setgid(PlayerGid()) != 0 || ::setuid(PlayerUid()) != 0) {
            failures = "cannot become the user nobody";
        } else {
            try {
                failures = body();
            } catch (const std::exception& e) {
                failures = std::string("exception: ") + e.what();
            }
        }
        for (std::size_t done = 0; done < failures.size();) {
            ssize_t n = ::write(out[1], failures.data() + done, failures.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string failures;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        failures.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += "the child process ended abnormally\n";
    return failures;
}

/// Gives `path` to PlayerUid() (a no-op for an ordinary user, who owns it already).
inline void GiveToPlayer(const std::filesystem::path& path) {
    if (RunningAsRoot()) (void)::chown(path.c_str(), PlayerUid(), PlayerGid());
}

}  // namespace zb::test
