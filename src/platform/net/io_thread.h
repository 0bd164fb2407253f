#pragma once
// One background thread running an asio io_context for the client's network
// work. Completions that game code must see are handed to the engine's
// main-thread queue, so nothing outside this layer ever runs on this thread.

#include <functional>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/engine/main_thread_queue.h"

namespace bs::net {

/// Owns the I/O thread. Created once by the engine root (or by a test) and
/// destroyed after every network client that uses it. Not copyable.
class IoThread {
public:
    /// Starts the thread at once. `mainQueue` must outlive this object.
    explicit IoThread(MainThreadQueue& mainQueue);
    ~IoThread();
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    /// The io_context run by the thread; sockets and timers are made on it.
    boost::asio::io_context& io() { return io_; }

    /// The queue completions are posted to.
    MainThreadQueue& mainQueue() { return mainQueue_; }

    /// Thread-safe. Runs `task` on the main thread during a later drain.
    void postToMain(MainThreadQueue::Task task) { mainQueue_.post(std::move(task)); }

    /// Thread-safe. Runs `task` on the I/O thread.
    void postToIo(std::function<void()> task);

    /// Lets pending work finish briefly, then stops and joins the thread.
    /// Idempotent; called by the destructor.
    void stop();

    /// True when called from the I/O thread itself.
    bool onIoThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    MainThreadQueue& mainQueue_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
};

}  // namespace bs::net
