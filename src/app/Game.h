#pragma once
// Starting the game: the options every command shares, the engine with its systems, the data
// folder, the preference store, the clock and the settings, and the first scene.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/storage/DataFolder.h"

namespace zb::app {

struct GameOptions {
    std::filesystem::path contentRoot;       ///< empty: the content folder found next to the game
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::string> clock;        ///< ISO 8601 UTC start time
    std::optional<std::filesystem::path> settings;
    std::optional<std::string> lang;         ///< "pt", "en", ...
    bool offline = false;
    bool gizmos = false;
    bool headless = true;
    /// `play`: where to write the window's frame statistics at close (JSON), and where to
    /// write the event stream of the run as it happens (one JSON object a line, as `run` prints).
    std::optional<std::filesystem::path> frameStats;
    std::optional<std::filesystem::path> events;
};

/// Finds the content folder: $ZUBIRU_CONTENT, next to the executable, or the source tree's.
std::filesystem::path FindContentRoot();

/// A started game: the engine with its systems and the stores opened. Closing it flushes the
/// preference store.
class Game {
public:
    /// Sets everything up and takes the data folder's lock for the game's lifetime; false with
    /// `error` (one line) when a setting is wrong (bad clock text, a settings file that is refused)
    /// or another game holds the data folder.
    bool Start(const GameOptions& options, std::string& error);
    /// The exit status that fits the last failed Start: 1 when another game holds the data folder,
    /// 2 for a wrong setting.
    int failureStatus() const { return failureStatus_; }
    /// Opens the main menu (build index 0), then `scene` when one is named. False when the
    /// scene asked for cannot be built.
    bool OpenFirstScene(const std::string& scene = "");
    ~Game();
    Engine& engine() { return *engine_; }
    const GameOptions& options() const { return options_; }

private:
    DataFolderLock lock_;  // let go after the destructor's last flush
    std::unique_ptr<Engine> engine_;
    GameOptions options_;
    int failureStatus_ = 2;
};

/// Hooks that other parts of the game add to the start-up (the level builder's scene source,
/// the language, ...). Each runs once the engine exists, before the first scene opens.
void AddStartupHook(std::function<void(Engine&, const GameOptions&)> hook);
/// Hooks that add engine systems which need a screen (the renderer), for headless screenshots
/// and for the window.
using ScreenFactory = std::function<void(Engine&, const GameOptions&)>;
/// Adds what every start of the game needs (Startup.cpp): the engine systems, the level builder,
/// the rewarded videos, the window loop and the screenshot hooks.
void InstallStartup();
/// Adds the state report's sections of app: "Fase", "save" and "level".
void AddGameStateSections();

}  // namespace zb::app
