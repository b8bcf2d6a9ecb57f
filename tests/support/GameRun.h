#pragma once
// Runs the game's own binary headless, as a player's command line would, and reads the JSON lines
// it prints: for the tests that follow a whole scripted run from a fresh data folder.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zb::test {

struct GameRun {
    int status = -1;                     // the exit status; -1 when it could not be started
    std::vector<nlohmann::json> events;  // one per line of its output, in order

    /// The events of one kind ("state", "text", "level", ...), in order.
    std::vector<nlohmann::json> Of(const std::string& kind) const;
};

/// Runs `zubiru COMMAND_LINE --settings F --data-dir D`, where F is an empty settings file in
/// `folder` (no service is configured) and D is the folder "dados" in it; what it logs to the
/// error stream is dropped.
GameRun RunGame(const std::filesystem::path& folder, const std::string& commandLine);

}  // namespace zb::test
