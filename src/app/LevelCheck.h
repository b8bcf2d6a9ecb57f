#pragma once
// `zubiru levels check [N ...]`: solves every level of the build (or levels N ...) and prints
// the table of results with each level's difficulty measure. Exit status 1 when a level is not
// proven winnable or cannot be built, or when two levels share a layout.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"

namespace zb::app {

/// The levels of the build list in content/scenes/build.json ("Fase..." entries, in order);
/// empty with `error` when the list cannot be read.
std::vector<std::string> LevelsOfBuild(const std::filesystem::path& contentRoot, std::string& error);

/// The pairs of levels whose layouts have the same fingerprint, from (level, fingerprint) pairs in
/// the order given; each pair in that order too. A level with an empty fingerprint is left out.
std::vector<std::pair<std::string, std::string>> MesmoLayout(const std::vector<std::pair<std::string, std::string>>& impressoes);

/// Runs the check; `line.words` holds "check" and the level numbers.
int RunLevelCheck(const CommandLine& line);

}  // namespace zb::app
