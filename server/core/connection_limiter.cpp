/*
 * Counts open connections in all and per address, and refuses new ones at the caps. tryAcquire()
 * checks and counts under one lock, and the slot it returns takes its count back when released.
 * Limiter and slots share the state through a shared_ptr, so a slot may outlive the limiter.
 */
#include "server/core/connection_limiter.h"

namespace bs::server {

struct ConnectionSlot::State {
    std::mutex mutex;
    std::size_t maxTotal = 0;
    std::size_t maxPerAddress = 0;
    std::size_t total = 0;
    std::map<Key, std::size_t> perAddress;  ///< only addresses with open connections
};

// Gives back the connection this slot already counts before taking over the other's. The
// moved-from slot is left without state, so its destructor counts nothing down.
ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        key_ = other.key_;
    }
    return *this;
}

ConnectionSlot::~ConnectionSlot() { release(); }

void ConnectionSlot::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        --state_->total;
        auto it = state_->perAddress.find(key_);
        // Addresses at zero are removed, or the map would grow with each new address seen.
        if (it != state_->perAddress.end() && --it->second == 0) state_->perAddress.erase(it);
    }
    // Done after the lock is released: this may be the last owner, and the mutex must not be
    // destroyed while held.
    state_.reset();
}

namespace {

// IPv4 and IPv4-mapped IPv6 addresses share one key.
ConnectionSlot::Key keyOf(const boost::asio::ip::address& a) {
    boost::asio::ip::address_v6 v6 =
        a.is_v4() ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, a.to_v4())
                  : a.to_v6();
    return v6.to_bytes();
}

}  // namespace

ConnectionLimiter::ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerAddress)
    : state_(std::make_shared<ConnectionSlot::State>()) {
    state_->maxTotal = maxTotal;
    state_->maxPerAddress = maxPerAddress;
}

ConnectionSlot ConnectionLimiter::tryAcquire(const boost::asio::ip::address& peer, Refusal* why) {
    auto key = keyOf(peer);
    std::lock_guard lock(state_->mutex);
    Refusal r = Refusal::None;
    // A cap of 0 skips its check. With a cap of 2, the third connection is refused, as the count
    // is already 2.
    if (state_->maxTotal && state_->total >= state_->maxTotal) {
        r = Refusal::Total;
    } else if (state_->maxPerAddress) {
        auto it = state_->perAddress.find(key);
        if (it != state_->perAddress.end() && it->second >= state_->maxPerAddress)
            r = Refusal::PerAddress;
    }
    if (why) *why = r;
    if (r != Refusal::None) return {};
    ++state_->total;
    ++state_->perAddress[key];
    return ConnectionSlot(state_, key);
}

std::size_t ConnectionLimiter::open() const {
    std::lock_guard lock(state_->mutex);
    return state_->total;
}

std::size_t ConnectionLimiter::openFrom(const boost::asio::ip::address& peer) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->perAddress.find(keyOf(peer));
    return it == state_->perAddress.end() ? 0 : it->second;
}

}  // namespace bs::server
