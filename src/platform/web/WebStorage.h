#pragma once
// The data folder in the browser: a folder of the page's file system kept in the browser's
// IndexedDB (emscripten's IDBFS), so that what the game saves outlives the tab.
//
// The folder is loaded from IndexedDB once, before the game reads anything, and stored back
// after the game changes a file there (a save or a preference), debounced by the turn: what a
// turn of the loop wrote (a win changes several files, the preferences follow at the end of the
// frame) goes in one store at the end of that turn, one store runs at a time, and what changes
// while one runs follows in the next. A turn can be long (a scene load), so the store starts at
// once rather than after a quiet time. The page also asks for a store when it is hidden.
#include <cstdint>
#include <functional>
#include <string>

namespace zb::web {

/// No quiet time: a store starts at the end of the turn that changed something.
constexpr double kStoreQuietTime = 0;
/// The longest time, in seconds, from a change noticed to the start of its store (reached only
/// while changes keep coming during a store).
constexpr double kLongestStoreDelay = 0.2;

/// Mounts IndexedDB at `folder` (created when missing) and loads what it holds. `onLoaded` runs
/// once the files are in place (also when loading failed: the reason is logged and the game
/// starts from an empty folder).
void MountPersistentFolder(const std::string& folder, std::function<void()> onLoaded);

/// Called once a turn of the main loop with the page's time in seconds: notices files changed
/// since the last store (DataFolder::ChangesMade) and starts a store when one is due (see
/// StoreSchedule). When a store ends the page's Module.onStored gets the seconds from the oldest
/// change it held to the store's start, and to its end.
void StoreChangesWhenDue(double nowSeconds);

/// Starts a store now unless one is running (the page calls it when it is hidden).
void StoreNow();

/// Stores finished so far (successful or not), for the page's own checks.
std::uint64_t StoresDone();

}  // namespace zb::web
