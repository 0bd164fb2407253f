#pragma once
// The real-time room service: WebSocket upgrades on "/rooms" are handed here
// by the listener. Players authenticate with their backend room token, meet
// in rooms and relay match events to each other.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <deque>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "protocol/room_frame_codec.h"
#include "server/core/connection_limiter.h"
#include "server/core/server_context.h"
#include "server/rooms/room_connection.h"
#include "server/rooms/room_registry.h"
#include "server/rooms/room_settings.h"

namespace bs::server {
class Counter;
class Gauge;
class Histogram;
}  // namespace bs::server

namespace bs::server::rooms {

class RoomSession;

/// Created once by the server; `ctx` must outlive it. stop() must be called
/// before the io_context stops; the service owns no socket or timer itself.
class RoomService {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    explicit RoomService(ServerContext& ctx);
    ~RoomService();

    /// Takes over the socket of an upgrade request (not yet answered) and its
    /// connection slot. Any thread.
    void accept(boost::beast::tcp_stream&& stream, Request&& request, ConnectionSlot&& slot);
    void accept(boost::beast::ssl_stream<boost::beast::tcp_stream>&& stream, Request&& request,
                ConnectionSlot&& slot);

    /// Says goodbye to every client and ends every seat. Any thread; idempotent.
    void stop();

    // ---- for connections and sessions ----
    const RoomSettings& settings() const { return settings_; }
    RoomRegistry& registry() { return registry_; }
    /// Shares rooms with other nodes (see RoomRegistry::setCluster); before serving.
    void setCluster(std::shared_ptr<RoomCluster> cluster) { registry_.setCluster(std::move(cluster)); }
    boost::asio::io_context& io() { return ctx_.io; }
    /// The strand a new socket, and the seat it opens, runs on. Any thread.
    /// With one I/O thread every room socket shares one strand: a relay to a
    /// seat is then a direct call that writes at once, with no hop through
    /// the scheduler. With more threads each socket has a strand of its own,
    /// and a relay is posted to the receiver's.
    Strand socketStrand();
    ServerContext& context() { return ctx_; }

    /// On the connection's strand: a Hello frame from a socket with no seat.
    void onHello(const std::shared_ptr<RoomConnection>& conn, const protocol::RoomFrame& frame);
    /// On the connection's strand: a Resume frame from a socket with no seat.
    /// The seat lets the socket resend its backlog past the rate limit.
    void onResume(const std::shared_ptr<RoomConnection>& conn, const protocol::RoomFrame& frame);
    /// A seat ended; a later resume with its key is refused with `cause`.
    void sessionEnded(const std::string& resumeKey, protocol::DisconnectCause cause);

    void connectionOpened(const std::shared_ptr<RoomConnection>& conn);
    void connectionClosed(const RoomConnection* conn);
    bool stopping() const;

    Counter& eventsRelayed;
    Histogram& relayLatency;
    Gauge& connections;

private:
    ServerContext& ctx_;
    RoomSettings settings_;
    RoomRegistry registry_;
    std::optional<Strand> sharedStrand_;  ///< set when one thread runs the io_context

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::unordered_map<std::string, std::weak_ptr<RoomSession>> sessions_;  ///< by resume key
    std::unordered_map<std::string, protocol::DisconnectCause> endedCauses_;
    std::deque<std::string> endedOrder_;
    std::unordered_map<const RoomConnection*, std::weak_ptr<RoomConnection>> connections_;
};

}  // namespace bs::server::rooms
