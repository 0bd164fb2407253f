#pragma once
// Caps on open connections: in all, and from one address. The listener takes
// a slot for every accepted socket; the slot travels with the connection
// (into the chat or room service after an upgrade) and frees itself when the
// connection's last owner lets go of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <boost/asio/ip/address.hpp>

namespace bs::server {

class ConnectionLimiter;

/// One counted connection. Movable; empty when the cap refused it.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    ConnectionSlot(ConnectionSlot&&) noexcept = default;
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
    ~ConnectionSlot();
    explicit operator bool() const { return state_ != nullptr; }

    using Key = std::array<std::uint8_t, 16>;  ///< an address as IPv6 bytes

private:
    friend class ConnectionLimiter;
    struct State;
    ConnectionSlot(std::shared_ptr<State> state, Key key) : state_(std::move(state)), key_(key) {}
    void release();

    std::shared_ptr<State> state_;
    Key key_{};
};

/// Thread-safe.
class ConnectionLimiter {
public:
    /// `maxTotal` and `maxPerAddress` of 0 mean no cap.
    ConnectionLimiter(std::size_t maxTotal, std::size_t maxPerAddress);

    enum class Refusal { None, Total, PerAddress };
    /// A slot for a new connection from `peer`, or an empty one and why not.
    ConnectionSlot tryAcquire(const boost::asio::ip::address& peer, Refusal* why = nullptr);

    std::size_t open() const;
    std::size_t openFrom(const boost::asio::ip::address& peer) const;

private:
    std::shared_ptr<ConnectionSlot::State> state_;
};

}  // namespace bs::server
