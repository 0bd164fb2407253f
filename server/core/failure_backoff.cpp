#include "server/core/failure_backoff.h"

#include <algorithm>

namespace bs::server {

FailureBackoff::FailureBackoff(std::size_t freeFailures, std::chrono::seconds firstDelay,
                               std::chrono::seconds maxDelay, std::chrono::seconds forgetAfter,
                               std::size_t maxKeys)
    : free_(freeFailures),
      first_(firstDelay),
      max_(maxDelay),
      forget_(forgetAfter),
      maxKeys_(maxKeys) {}

std::chrono::seconds FailureBackoff::waitFor(std::string_view key, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(key));
    if (it == entries_.end() || now >= it->second.blockedUntil) return {};
    return std::chrono::ceil<std::chrono::seconds>(it->second.blockedUntil - now);
}

void FailureBackoff::failed(std::string_view key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(key));
    if (it == entries_.end()) {
        if (entries_.size() >= maxKeys_) {
            std::erase_if(entries_, [&](const auto& e) { return now - e.second.last >= forget_; });
            // Still full of live keys: this one goes untracked, and the
            // other key of the same attempt (account or address) still counts.
            if (entries_.size() >= maxKeys_) return;
        }
        it = entries_.emplace(std::string(key), Entry{}).first;
    }
    Entry& e = it->second;
    if (e.failures > 0 && now - e.last >= forget_) e = Entry{};
    ++e.failures;
    e.last = now;
    if (e.failures > free_) {
        // 1, 2, 4, ... times the first delay; the shift is capped before it can overflow.
        std::size_t doublings = std::min<std::size_t>(e.failures - free_ - 1, 30);
        auto delay = first_ * (std::int64_t{1} << doublings);
        e.blockedUntil = now + std::min<std::chrono::seconds>(delay, max_);
    }
}

void FailureBackoff::succeeded(std::string_view key) {
    std::lock_guard lock(mutex_);
    entries_.erase(std::string(key));
}

}  // namespace bs::server
