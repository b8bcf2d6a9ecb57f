// Zubiru: the command line.
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "app/RegisterGame.h"

namespace {
using zb::app::CommandLine;
using zb::app::FlagTable;

// In each table the first list holds the flags that take a value, such as --lang pt, and the
// second the switches that stand alone, such as --offline. The usage text below is written by
// hand, so a flag added here does not appear there by itself.
const FlagTable kPlayFlags{{"lang", "data-dir", "clock", "settings", "content", "frame-stats", "events"}, {"offline", "gizmos"}};
const FlagTable kRunFlags{{"script", "data-dir", "clock", "settings", "screenshot", "lang", "content"}, {"offline", "gizmos"}};
const FlagTable kSaveFlags{{"data-dir"}, {}};

void Usage(std::ostream& out) {
    out << "usage: zubiru COMMAND [OPTIONS]\n\n"
           "  play [--lang pt] [--data-dir DIR] [--clock 2026-12-23T10:00:00Z] [--offline] [--gizmos]\n"
           "       [--frame-stats FILE] [--events FILE]\n"
           "                      open the game in a window; at close write the frame statistics\n"
           "                      (JSON) to FILE; write the run's events to FILE as they happen\n"
           "  run --script FILE [--data-dir DIR] [--clock T] [--settings FILE] [--screenshot FILE.png]\n"
           "                      play headless from a script; one JSON event per line\n"
           "  save show --data-dir DIR\n"
           "                      print the save files and preference keys as JSON\n";
    // Extra commands are listed from their own entries, so a new one shows up here without a
    // change to the text above.
    for (auto& c : zb::app::ExtraCommands()) out << "  " << c.name << "\n                      " << c.help << "\n";
}

// Returns 0 when `line` has been filled, or exit status 2 after printing the error, with `line`
// left as it was. The message reads args[0], so `args` must not be empty; main ensures this by
// handling the empty case first.
int Parse(const std::vector<std::string>& args, const FlagTable& flags, CommandLine& line) {
    std::string error;
    auto parsed = zb::app::ParseCommandLine(args, flags, error);
    if (!parsed) {
        std::cerr << "zubiru " << args[0] << ": " << error << "\n";
        return 2;
    }
    line = *parsed;
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    zb::app::RegisterGame();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        Usage(std::cout);
        // Both cases print the usage, but a bare "zubiru" counts as a mistake and exits with 2,
        // while asking for help exits with 0.
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    CommandLine line;
    // The built-in names are tested before the extra commands, so an extra entry whose first word
    // is "play", "run" or "save" would be listed in the usage but never run.
    if (command == "play" || command == "run" || command == "save") {
        const FlagTable& table = command == "play" ? kPlayFlags : command == "run" ? kRunFlags : kSaveFlags;
        if (int status = Parse(args, table, line)) return status;
        if (line.help) {
            Usage(std::cout);
            return 0;
        }
        if (command == "play") return zb::app::RunPlay(line);
        if (command == "run") return zb::app::RunHeadless(line);
        return zb::app::RunSaveShow(line);
    }
    // A command of several verbs ("levels check", "levels generate") is one entry per verb; an
    // entry whose second word is a plain word runs only for that verb, and a word that names
    // none of them goes to the command's first entry, which says what it takes.
    const zb::app::ExtraCommand* chosen = nullptr;
    for (auto& extra : zb::app::ExtraCommands()) {
        if (extra.name.substr(0, extra.name.find(' ')) != command) continue;
        // For "levels check", find gives 6 and the verb is "check". For a name without a space,
        // npos + 1 wraps to 0 and the verb becomes the whole name, which is why isVerb tests for
        // the space again.
        std::string verb = extra.name.substr(extra.name.find(' ') + 1);
        verb = verb.substr(0, verb.find(' '));
        bool isVerb = extra.name.find(' ') != std::string::npos && !verb.empty() && verb[0] >= 'a' && verb[0] <= 'z';
        if (isVerb && args.size() > 1 && args[1] == verb) {
            chosen = &extra;
            break;
        }
        if (!chosen) chosen = &extra;
    }
    if (chosen) {
        const zb::app::ExtraCommand& extra = *chosen;
        // The whole argument list is parsed, verb included, against the flags of the chosen entry.
        // An error message names just the first word, as in "zubiru levels: ...".
        if (int status = Parse(args, extra.flags, line)) return status;
        if (line.help) {
            std::cout << "usage: zubiru " << extra.name << "\n  " << extra.help << "\n";
            return 0;
        }
        return extra.run(line);
    }
    std::cerr << "zubiru: unknown command '" << command << "' (see zubiru --help)\n";
    return 2;
}
