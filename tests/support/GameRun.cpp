/*
 * Starts the game through the shell, collects its whole standard output and only then splits it
 * into lines, each parsed as one JSON event. A line that is not JSON makes the parser throw, which
 * fails the calling test.
 */
#include "support/GameRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zb::test {

std::vector<nlohmann::json> GameRun::Of(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& e : events)
        if (e.value("event", "") == kind) out.push_back(e);
    return out;
}

GameRun RunGame(const std::filesystem::path& folder, const std::string& commandLine) {
    const std::string settings = (folder / "settings.json").string();
    // The stream closes at the end of the statement, so the file is complete before the game
    // starts.
    std::ofstream(settings) << "{}";
    const std::string command = std::string(ZUBIRU_BINARY) + " " + commandLine + " --settings " + settings +
                                " --data-dir " + (folder / "dados").string() + " 2>/dev/null";
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string output;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
    // pclose waits for the game to end; the output has been read to its end by then, so the game
    // cannot be stuck on a full pipe.
    run.status = WEXITSTATUS(pclose(pipe));
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) run.events.push_back(nlohmann::json::parse(line));
    return run;
}

}  // namespace zb::test
