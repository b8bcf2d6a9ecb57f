#pragma once
// Work handed to the main thread. Any thread may post; the frame loop runs what was posted
// between frames, in the order it was posted.
#include <functional>

namespace zb {

class MainThread {
public:
    /// Queues `task` to run on the main thread before the next frame. Safe from any thread.
    static void Post(std::function<void()> task);
    /// Runs every task posted so far, on the calling (main) thread. Returns how many ran.
    static int Drain();
};

}  // namespace zb
