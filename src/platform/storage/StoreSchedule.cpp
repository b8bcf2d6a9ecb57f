/*
 * Decides when changes are copied to the slower store by comparing running counts, with the caller
 * reporting each start and finish.
 */
#include "platform/storage/StoreSchedule.h"

namespace zb {

bool StoreSchedule::Due(std::uint64_t changes, double now) {
    if (changes != seen_) {
        seen_ = changes;
        lastChange_ = now;
        if (firstPending_ < 0) firstPending_ = now;
    }
    if (storing_ || changes == stored_) return false;
    return now - lastChange_ >= quiet_ || now - firstPending_ >= longest_;
}

double StoreSchedule::StoreStarted(std::uint64_t changes, double now) {
    storing_ = true;
    before_ = stored_;
    stored_ = changes;
    runningSince_ = firstPending_ >= 0 ? firstPending_ : now;
    firstPending_ = -1;
    return now - runningSince_;
}

double StoreSchedule::StoreFinished(bool ok, double now) {
    storing_ = false;
    const double waited = now - runningSince_;
    if (!ok) {
        // Its changes wait again, as old as they were.
        stored_ = before_;
        // If the failed store held a change from second 10 and another came at 12, the wait counts
        // from 10 again.
        if (firstPending_ < 0 || runningSince_ < firstPending_) firstPending_ = runningSince_;
    }
    return waited;
}

}  // namespace zb
