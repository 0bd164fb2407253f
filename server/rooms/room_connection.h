#pragma once
// One WebSocket of the room service: reads frames, enforces the size and rate
// caps, and writes through its own queue on its own strand. The seat it
// carries lives in a RoomSession, which outlives the socket while it may resume.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "protocol/room_op.h"
#include "server/core/connection_limiter.h"

namespace bs::server::rooms {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

class RoomSession;
class RoomService;

/// Shared by the socket's handlers and the session it is attached to.
class RoomConnection : public std::enable_shared_from_this<RoomConnection> {
public:
    virtual ~RoomConnection() = default;

    /// Thread-safe. Queues one encoded frame; a queue past its cap drops the
    /// socket (the seat may resume on a new one).
    virtual void send(std::shared_ptr<const std::string> frame) = 0;
    /// Thread-safe. Writes what is queued, then a Disconnected frame with the
    /// cause and a WebSocket close with `message` as its reason.
    virtual void fail(protocol::DisconnectCause cause, std::string message) = 0;
    /// Thread-safe. Closes the socket without a goodbye (the seat may resume).
    virtual void drop() = 0;
    /// Thread-safe. Routes later frames to `session` (after Hello, or after a
    /// Resume the seat accepted; frames that came in between are handed on
    /// then, in order). Null detaches the socket from its seat.
    virtual void setSession(std::shared_ptr<RoomSession> session) = 0;

    /// Thread-safe. The next `frames` sequenced frames numbered up to
    /// `lastSent` are a resumed client's backlog: they are not new traffic
    /// and do not count against the message rate.
    virtual void grantBacklog(std::uint32_t lastSent, std::size_t frames) = 0;

    /// The strand of this socket.
    virtual const Strand& strand() const = 0;
};

/// Answers the upgrade and runs the socket until it closes. `service` must
/// outlive it (stop() closes every socket first).
void startRoomConnection(RoomService& service, boost::beast::tcp_stream&& stream,
                         boost::beast::http::request<boost::beast::http::string_body>&& request,
                         ConnectionSlot&& slot);
void startRoomConnection(RoomService& service,
                         boost::beast::ssl_stream<boost::beast::tcp_stream>&& stream,
                         boost::beast::http::request<boost::beast::http::string_body>&& request,
                         ConnectionSlot&& slot);

}  // namespace bs::server::rooms
