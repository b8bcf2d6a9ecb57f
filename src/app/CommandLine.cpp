/*
 * Sorts an argument list into a subcommand, its words and its flags in one left-to-right pass,
 * checked against the flag table the caller hands in. The pass fills a map for flags with a value
 * and a list for bare switches, and the two lookups answer from these.
 */
#include "app/CommandLine.h"

#include <algorithm>

namespace zb::app {

bool CommandLine::Has(const std::string& flag) const {
    return values.count(flag) > 0 || std::find(switches.begin(), switches.end(), flag) != switches.end();
}

std::optional<std::string> CommandLine::Value(const std::string& flag) const {
    auto it = values.find(flag);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, const FlagTable& flags,
                                            std::string& error) {
    CommandLine line;
    auto contains = [](const std::vector<std::string>& list, const std::string& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            std::optional<std::string> inlineValue;
            // Only the first '=' splits, so --settings=a=b gives the value a=b, and --lang= gives
            // an empty value that still counts as given.
            if (auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            if (contains(flags.withValue, name)) {
                if (inlineValue) {
                    line.values[name] = *inlineValue;
                } else if (i + 1 < args.size()) {
                    // The next argument is taken even when it starts with dashes; a repeated flag
                    // keeps its last value.
                    line.values[name] = args[++i];
                } else {
                    error = "--" + name + " needs a value";
                    return std::nullopt;
                }
            } else if (contains(flags.switches, name) && !inlineValue) {
                line.switches.push_back(name);
            } else {
                // A switch that is given a value, such as --offline=1, ends here too.
                error = "unknown option --" + name;
                return std::nullopt;
            }
        } else if (line.command.empty()) {
            line.command = arg;
        } else {
            line.words.push_back(arg);
        }
    }
    return line;
}

}  // namespace zb::app
