#pragma once
// At most N events per key in a rolling time window: account creations per
// address, recovery mails per recipient, e-mail look-ups per address.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bs::server {

/// Thread-safe. Time is passed in, so tests need no clock.
class WindowCounter {
public:
    using Clock = std::chrono::steady_clock;

    /// `limit` of 0 means no limit. At most `maxKeys` keys are tracked; when
    /// the table is full of live keys a new key is refused (fails closed).
    WindowCounter(std::size_t limit, std::chrono::seconds window, std::size_t maxKeys = 100000);

    /// Counts one event for `key` and returns true, or returns false (and
    /// counts nothing) when `key` already had `limit` events in the window.
    bool tryTake(std::string_view key, Clock::time_point now);
    /// Takes back the last event of `key` (the counted action did not happen).
    void refund(std::string_view key);
    /// Seconds until `key` may have its next event (0 when it may now).
    std::chrono::seconds retryAfter(std::string_view key, Clock::time_point now) const;

private:
    void expire(std::deque<Clock::time_point>& times, Clock::time_point now) const;

    std::size_t limit_;
    std::chrono::seconds window_;
    std::size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> events_;
};

}  // namespace bs::server
