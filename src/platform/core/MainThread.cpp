/*
 * Collects tasks under a mutex and runs them in batches.
 */
#include "platform/core/MainThread.h"

#include <mutex>
#include <vector>

namespace zb {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gTasks;
}  // namespace

void MainThread::Post(std::function<void()> task) {
    std::lock_guard lock(gMutex);
    gTasks.push_back(std::move(task));
}

int MainThread::Drain() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(gMutex);
        // Swapped out so that tasks run unlocked and may Post; what they post waits for the next
        // Drain.
        tasks.swap(gTasks);
    }
    for (auto& task : tasks) task();
    return static_cast<int>(tasks.size());
}

}  // namespace zb
