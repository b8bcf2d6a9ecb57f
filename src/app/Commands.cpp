/*
 * Carries out the play, run and save show commands, from the parsed command line to the exit
 * status. The window loop and the screenshot drawing are reached through hooks that have to be set
 * before a command needs them. While a run reports events, log lines go through the log listener
 * into the event sink; both are process-wide, so each command that sets them clears them before it
 * returns.
 */
#include "app/Commands.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/Game.h"
#include "app/Runner.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "shared/StateReport.h"

namespace zb::app {
namespace {
// The list is built on first use, so a command can be added even while other files' statics are
// still being constructed.
std::vector<ExtraCommand>& Extras() {
    static std::vector<ExtraCommand> commands;
    return commands;
}
WindowRunner gWindowRunner;
std::function<void(Game&)> gPrepareScreen;
ScreenshotHook gWriteScreenshot;

// A flag that was not given leaves the default in place: without --content the root stays empty,
// and Game::Start looks for the folder itself.
GameOptions OptionsFrom(const CommandLine& line, bool headless) {
    GameOptions o;
    o.headless = headless;
    if (auto v = line.Value("data-dir")) o.dataDir = *v;
    if (auto v = line.Value("clock")) o.clock = *v;
    if (auto v = line.Value("settings")) o.settings = *v;
    if (auto v = line.Value("lang")) o.lang = *v;
    if (auto v = line.Value("content")) o.contentRoot = *v;
    o.offline = line.Has("offline");
    o.gizmos = line.Has("gizmos");
    if (auto v = line.Value("frame-stats")) o.frameStats = *v;
    if (auto v = line.Value("events")) o.events = *v;
    return o;
}
}  // namespace

void AddCommand(ExtraCommand command) { Extras().push_back(std::move(command)); }
const std::vector<ExtraCommand>& ExtraCommands() { return Extras(); }
void SetWindowRunner(WindowRunner runner) { gWindowRunner = std::move(runner); }
void SetScreenshotHooks(std::function<void(Game&)> prepare, ScreenshotHook write) {
    gPrepareScreen = std::move(prepare);
    gWriteScreenshot = std::move(write);
}

int RunPlay(const CommandLine& line) {
    GameOptions options = OptionsFrom(line, false);
    // --events: the run's event stream, a line at a time as it happens (from the first scene
    // on), so that whoever drives the window can wait on what the game did.
    std::ofstream events;
    // Locals are destroyed in reverse order: first the game, whose closing events can still be
    // written, then this guard, which clears the hooks, and last the stream that the sink refers
    // to. Moving the guard below the game or above the stream would break that.
    struct StopEvents {
        bool on = false;
        ~StopEvents() {
            if (!on) return;
            Events::SetSink({});
            Log::SetListener({});
        }
    } stopEvents;
    if (options.events) {
        events.open(*options.events, std::ios::trunc);
        if (!events) {
            std::cerr << "zubiru: cannot write the events to " << options.events->string() << "\n";
            return 2;
        }
        stopEvents.on = true;
        // std::endl flushes each line, so a reader of the file sees an event as soon as it
        // happens.
        Events::SetSink([&events](const nlohmann::json& e) { events << e.dump() << std::endl; });
        Log::SetListener([](std::string_view text, bool isError) {
            Events::Emit({{"event", "log"}, {"text", std::string(text)}, {"error", isError}});
        });
    }
    Game game;
    std::string error;
    if (!game.Start(options, error)) {
        std::cerr << "zubiru: " << error << "\n";
        return game.failureStatus();
    }
    if (!gWindowRunner) {
        std::cerr << "zubiru: this build has no window backend\n";
        return 1;
    }
    if (!game.OpenFirstScene()) return 1;
    return gWindowRunner(game, options);
}

int RunHeadless(const CommandLine& line) {
    auto scriptFile = line.Value("script");
    if (!scriptFile) {
        std::cerr << "zubiru run: --script FILE is needed\n";
        return 2;
    }
    std::ifstream in(*scriptFile);
    if (!in) {
        std::cerr << "zubiru run: cannot read " << *scriptFile << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ScriptLine> script;
    std::string error;
    // The script is parsed before a Game exists, so a bad one returns 2 without taking the data
    // folder's lock or printing an event.
    if (!ParseScript(text.str(), script, error)) {
        std::cerr << "zubiru run: " << error << "\n";
        return 2;
    }

    Log::SetQuiet(true);
    Events::SetSink([](const nlohmann::json& e) { std::cout << e.dump() << "\n"; });
    Log::SetListener([](std::string_view message, bool isError) {
        Events::Emit({{"event", "log"}, {"text", std::string(message)}, {"error", isError}});
    });
    int status = 0;
    {
        // The inner block destroys the game while the sink is still set, so what it emits on
        // closing reaches stdout before the flush below.
        GameOptions options = OptionsFrom(line, true);
        Game game;
        if (!game.Start(options, error)) {
            std::cerr << "zubiru run: " << error << "\n";
            // This return skips the clearing at the end of the function, so it repeats it; another
            // early return in this block would need the same three lines.
            Events::SetSink({});
            Log::SetListener({});
            Log::SetQuiet(false);
            return game.failureStatus();
        }
        auto screenshot = line.Value("screenshot");
        // Headless runs always have a screen: UI presses are routed by what is drawn. It draws
        // only when a capture asks for a frame.
        if (gPrepareScreen) gPrepareScreen(game);
        if (!game.OpenFirstScene(StartingScene(script))) {
            status = 1;
        } else {
            if (!RunScript(game.engine(), script, error)) {
                Log::Error(error);
                status = 1;
            }
            // The picture is taken even when the script failed, and a good one does not reset the
            // status to 0.
            if (screenshot) {
                if (!gWriteScreenshot) {
                    Log::Error("this build cannot draw a screenshot");
                    status = 1;
                } else if (!gWriteScreenshot(game, *screenshot)) {
                    status = 1;
                }
            }
        }
        // A load error fails the run even when every script line passed.
        if (game.engine().loadErrorCount() > 0) status = 1;
    }
    std::cout.flush();
    Events::SetSink({});
    Log::SetListener({});
    Log::SetQuiet(false);
    return status;
}

int RunSaveShow(const CommandLine& line) {
    if (line.words.empty() || line.words[0] != "show") {
        std::cerr << "zubiru save: the only subcommand is 'show'\n";
        return 2;
    }
    auto dir = line.Value("data-dir");
    if (!dir) {
        std::cerr << "zubiru save show: --data-dir DIR is needed\n";
        return 2;
    }
    // An inspection: it takes no lock (a running game may hold it) and changes nothing.
    DataFolder::SetRoot(*dir);
    // The root has to be set first, since the path of the preferences is built from it.
    Prefs::Open(DataFolder::Root() / "preferences.json", Prefs::Access::kReadOnly);
    nlohmann::json report = StateReport();
    // Without a "save" section in the report, the output keeps the keys files and prefs, with
    // files empty.
    nlohmann::json out = report.contains("save") ? report["save"]
                                                 : nlohmann::json{{"files", nlohmann::json::object()}, {"prefs", Prefs::Snapshot()}};
    std::cout << out.dump() << "\n";
    Prefs::Close();
    return 0;
}

}  // namespace zb::app
