#pragma once
// A list of listeners called in the order they were added.

#include <functional>
#include <vector>

namespace bs {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    void addListener(Listener fn) {
        if (fn) listeners_.push_back(std::move(fn));
    }
    void removeAllListeners() { listeners_.clear(); }
    /// Calls every listener; listeners added or removed meanwhile take effect next time.
    void invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& fn : copy) fn(args...);
    }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

private:
    std::vector<Listener> listeners_;
};

}  // namespace bs
