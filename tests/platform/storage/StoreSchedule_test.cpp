#include "platform/storage/StoreSchedule.h"

#include <gtest/gtest.h>

namespace {

using zb::StoreSchedule;

constexpr double kQuiet = 0.1, kLongest = 0.3;
constexpr double kFrame = 1.0 / 60;

// Runs turns of one frame from `from` until the schedule asks for a store (or `until` passes);
// returns the time it asked, or -1.
double FirstDue(StoreSchedule& s, std::uint64_t changes, double from, double until) {
    for (double t = from; t <= until + 1e-9; t += kFrame)
        if (s.Due(changes, t)) return t;
    return -1;
}

TEST(StoreSchedule, NothingChangedAsksForNoStore) {
    StoreSchedule s(kQuiet, kLongest);
    EXPECT_LT(FirstDue(s, 0, 0, 5), 0);
}

TEST(StoreSchedule, ABurstOfChangesIsStoredOnceAfterItsQuietTime) {
    StoreSchedule s(kQuiet, kLongest);
    // Three files of a win in one frame, the preferences at the end of the next.
    EXPECT_FALSE(s.Due(3, 1.0));
    EXPECT_FALSE(s.Due(4, 1.0 + kFrame));
    double due = FirstDue(s, 4, 1.0 + 2 * kFrame, 2);
    ASSERT_GT(due, 0);
    EXPECT_NEAR(due, 1.0 + kFrame + kQuiet, kFrame + 1e-9) << "quiet time after the last change";
    EXPECT_NEAR(s.StoreStarted(4, due), due - 1.0, 1e-9) << "the store starts this long after the first change";
    EXPECT_FALSE(s.Due(4, due + kFrame)) << "one store runs at a time";
    EXPECT_NEAR(s.StoreFinished(true, due + 0.05), due + 0.05 - 1.0, 1e-9) << "waited from the first change";
    EXPECT_LT(FirstDue(s, 4, due + 0.1, 5), 0) << "everything stored: no further store";
}

TEST(StoreSchedule, ChangesThatNeverStopAreStoredWithinTheLongestDelay) {
    StoreSchedule s(kQuiet, kLongest);
    double due = -1;
    std::uint64_t changes = 0;
    for (double t = 0; t < 2 && due < 0; t += kFrame) {
        ++changes;  // a change every frame: never quiet
        if (s.Due(changes, t)) due = t;
    }
    ASSERT_GT(due, 0);
    EXPECT_LE(due, kLongest + kFrame);
}

TEST(StoreSchedule, AChangeDuringAStoreGetsAStoreAfterIt) {
    StoreSchedule s(kQuiet, kLongest);
    s.Due(1, 0);
    double due = FirstDue(s, 1, kFrame, 1);
    ASSERT_GT(due, 0);
    s.StoreStarted(1, due);
    EXPECT_FALSE(s.Due(2, due + kFrame)) << "noticed, but the first store still runs";
    s.StoreFinished(true, due + 0.2);
    double again = FirstDue(s, 2, due + 0.2, 3);
    ASSERT_GT(again, 0) << "the change made during the store is stored too";
    EXPECT_LE(again - (due + kFrame), kLongest + kFrame) << "within the longest delay of when it was noticed";
}

TEST(StoreSchedule, AFailedStoreLeavesItsChangesWaiting) {
    StoreSchedule s(kQuiet, kLongest);
    s.Due(2, 0);
    double due = FirstDue(s, 2, kFrame, 1);
    ASSERT_GT(due, 0);
    s.StoreStarted(2, due);
    s.StoreFinished(false, due + 0.05);
    double again = FirstDue(s, 2, due + 0.05, 3);
    ASSERT_GT(again, 0) << "the refused changes are tried again";
    EXPECT_LE(again, due + 0.05 + kFrame) << "they are already past their delay";
    s.StoreStarted(2, again);
    EXPECT_NEAR(s.StoreFinished(true, again + 0.01), again + 0.01, 1e-9) << "counted from the first change, at 0";
}

}  // namespace
