#pragma once
// When to copy a folder's changes to a slower store behind it (the browser's IndexedDB behind
// the web build's data folder): a burst of changes (a win writes several files, a preference
// follows at the end of the frame) goes in one store, no change waits longer than a set delay,
// and a change made while a store runs gets a store of its own after it.
//
// Pure bookkeeping on times and change counts given by the caller; nothing here touches files.
#include <cstdint>

namespace zb {

class StoreSchedule {
public:
    /// \param quietSeconds a store starts once no change came for this long...
    /// \param longestDelaySeconds ...or once the oldest change not yet stored is this old.
    StoreSchedule(double quietSeconds, double longestDelaySeconds)
        : quiet_(quietSeconds), longest_(longestDelaySeconds) {}

    /// Told once a turn: `changes` is the running count of changes made so far (it only grows),
    /// `now` the time in seconds. \returns true when a store should start now; the caller then
    /// starts it and calls StoreStarted.
    bool Due(std::uint64_t changes, double now);

    /// A store of everything up to `changes` began at `now`.
    /// \returns the seconds from the oldest change it holds to `now` (0 when it holds none).
    double StoreStarted(std::uint64_t changes, double now);

    /// The running store ended. A failed one leaves its changes waiting for the next store.
    /// \returns the seconds from the oldest change it held to `now`.
    double StoreFinished(bool ok, double now);

    /// True while a store runs.
    bool storing() const { return storing_; }

private:
    double quiet_, longest_;
    std::uint64_t seen_ = 0;     // changes noticed so far
    std::uint64_t stored_ = 0;   // changes held by finished (or the running) stores
    std::uint64_t before_ = 0;   // stored_ before the running store began
    double firstPending_ = -1;   // time the oldest change not in a store was noticed; -1: none
    double lastChange_ = -1;
    double runningSince_ = -1;   // time the oldest change of the running store was noticed
    bool storing_ = false;
};

}  // namespace zb
