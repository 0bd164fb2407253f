#pragma once
// The one hand-off point between I/O threads and the game. Network, HTTP and
// download completions are posted here from any thread; the engine drains the
// queue once per frame on the main thread, so game code never sees another
// thread and takes no lock.

#include <deque>
#include <functional>
#include <mutex>

namespace bs {

class MainThreadQueue {
public:
    using Task = std::function<void()>;

    /// Thread-safe. The task runs on the main thread during a later drain().
    void post(Task task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }

    /// Main thread only. Runs every task posted before the call, in posting
    /// order; tasks posted while draining wait for the next drain. Returns the
    /// number of tasks run.
    std::size_t drain() {
        std::deque<Task> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batch.swap(tasks_);
        }
        for (auto& t : batch) t();
        return batch.size();
    }

    /// Thread-safe snapshot of the pending count.
    std::size_t pending() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return tasks_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
};

}  // namespace bs
