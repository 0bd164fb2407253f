#pragma once
// Drives a main-thread queue the way the engine's frame loop does, for tests
// of clients whose completions arrive through it.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/main_thread_queue.h"

namespace bs::test {

class MainLoopPump {
public:
    /// Drains `queue` (and runs `perFrame`, e.g. a chat client's service())
    /// every millisecond until `done` holds or `limit` passes. Returns `done()`.
    static bool runUntil(MainThreadQueue& queue, const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(60),
                         const std::function<void()>& perFrame = {}) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return done();
            queue.drain();
            if (perFrame) perFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

}  // namespace bs::test
