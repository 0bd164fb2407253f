/*
 * Limits events per key by keeping a queue of the times of each key's counted events. tryTake
 * drops expired times, refuses if limit_ of them remain and otherwise appends now; refund removes
 * the newest, and retryAfter works from the oldest. One mutex covers the table, so check and
 * append are a single step.
 */
#include "server/core/window_counter.h"

namespace bs::server {

WindowCounter::WindowCounter(std::size_t limit, std::chrono::seconds window, std::size_t maxKeys)
    : limit_(limit), window_(window), maxKeys_(maxKeys) {}

// Times are appended in call order, oldest in front, so the loop can stop at the first one still
// inside the window. An event exactly window_ old is dropped.
void WindowCounter::expire(std::deque<Clock::time_point>& times, Clock::time_point now) const {
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
}

bool WindowCounter::tryTake(std::string_view key, Clock::time_point now) {
    if (limit_ == 0) return true;
    std::lock_guard lock(mutex_);
    auto it = events_.find(std::string(key));
    if (it == events_.end()) {
        if (events_.size() >= maxKeys_) {
            // The full sweep runs only when a new key meets a full table.
            for (auto e = events_.begin(); e != events_.end();) {
                expire(e->second, now);
                e = e->second.empty() ? events_.erase(e) : std::next(e);
            }
            if (events_.size() >= maxKeys_) return false;
        }
        it = events_.emplace(std::string(key), std::deque<Clock::time_point>{}).first;
    }
    expire(it->second, now);
    if (it->second.size() >= limit_) return false;
    it->second.push_back(now);
    return true;
}

void WindowCounter::refund(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(std::string(key));
    if (it != events_.end() && !it->second.empty()) it->second.pop_back();
}

std::chrono::seconds WindowCounter::retryAfter(std::string_view key, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto it = events_.find(std::string(key));
    if (limit_ == 0 || it == events_.end() || it->second.size() < limit_) return {};
    // The oldest event in the window leaves it first.
    auto left = window_ - (now - it->second.front());
    auto s = std::chrono::ceil<std::chrono::seconds>(left);
    return s.count() > 0 ? s : std::chrono::seconds(1);
}

}  // namespace bs::server
