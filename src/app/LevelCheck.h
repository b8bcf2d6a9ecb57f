#pragma once
// `zubiru levels check [N ...]`: solves every level of the build (or levels N ...) and prints
// the table of results. Exit status 1 when a level is not proven winnable or cannot be built.
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace zb::app {

/// The levels of the build list in content/scenes/build.json ("Fase..." entries, in order);
/// empty with `error` when the list cannot be read.
std::vector<std::string> LevelsOfBuild(const std::filesystem::path& contentRoot, std::string& error);

/// Runs the check; `line.words` holds "check" and the level numbers.
int RunLevelCheck(const CommandLine& line);

}  // namespace zb::app
