#pragma once
// A handle to one typed delayed call (Component::after). The call itself lives
// in the engine's delayed-call list; the handle only shares its small state, so
// it can be copied, kept past the call and cancelled at any time.

#include <memory>

namespace bs {

namespace detail {
struct DelayedCallState {
    bool cancelled = false;
    bool done = false;
};
}  // namespace detail

class DelayedCall {
public:
    DelayedCall() = default;

    /// Stops the call if it has not run yet; a no-op on an empty handle or a call that ran.
    void cancel() {
        if (auto s = state_.lock()) s->cancelled = true;
    }
    /// True until the call has run, was cancelled or its component died.
    bool pending() const {
        auto s = state_.lock();
        return s && !s->cancelled && !s->done;
    }

private:
    friend class Component;
    explicit DelayedCall(std::weak_ptr<detail::DelayedCallState> s) : state_(std::move(s)) {}
    std::weak_ptr<detail::DelayedCallState> state_;
};

}  // namespace bs
