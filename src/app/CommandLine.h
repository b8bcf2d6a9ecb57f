#pragma once
// Parsing of the game's command line: a subcommand followed by --flag value pairs and words.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zb::app {

struct CommandLine {
    std::string command;                        ///< play, run, levels, save, cloud-dev
    std::vector<std::string> words;             ///< arguments that are not flags, in order
    std::map<std::string, std::string> values;  ///< --flag VALUE, without the dashes
    std::vector<std::string> switches;          ///< --flag without a value
    bool help = false;

    bool Has(const std::string& flag) const;
    std::optional<std::string> Value(const std::string& flag) const;
};

/// What each flag of a command expects.
struct FlagTable {
    std::vector<std::string> withValue;
    std::vector<std::string> switches;
};

/// Parses argv. On a wrong argument returns nullopt and fills `error` with a one-line message.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, const FlagTable& flags,
                                            std::string& error);

}  // namespace zb::app
