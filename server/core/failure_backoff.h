#pragma once
// Growing delays after failed sign-ins: a key (an account, an address) has a
// few free failures; after that each failure doubles the wait before the
// next attempt is even looked at, up to a cap. Quiet keys are forgotten.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bs::server {

/// Thread-safe. Time is passed in, so tests need no clock.
class FailureBackoff {
public:
    using Clock = std::chrono::steady_clock;

    /// `freeFailures` failures cost nothing; the next waits `firstDelay`, and
    /// each one after doubles it up to `maxDelay`. A key with no failure for
    /// `forgetAfter` starts over. At most `maxKeys` keys are tracked.
    FailureBackoff(std::size_t freeFailures, std::chrono::seconds firstDelay,
                   std::chrono::seconds maxDelay, std::chrono::seconds forgetAfter,
                   std::size_t maxKeys = 100000);

    /// How long `key` must still wait before an attempt (0: go ahead).
    std::chrono::seconds waitFor(std::string_view key, Clock::time_point now) const;
    /// Records a failed attempt of `key`.
    void failed(std::string_view key, Clock::time_point now);
    /// Forgets `key`'s failures (a correct password for the account).
    void succeeded(std::string_view key);

private:
    struct Entry {
        std::size_t failures = 0;
        Clock::time_point last;
        Clock::time_point blockedUntil;
    };

    std::size_t free_;
    std::chrono::seconds first_, max_, forget_;
    std::size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace bs::server
