#pragma once
// One room-service connection of the load tool: a bare asynchronous WebSocket
// speaking the room protocol (hello, join, events, acks) on a given strand.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "protocol/room_frame_codec.h"

namespace bs::load {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

/// All handlers run on the strand given at construction; the owner keeps the
/// object alive (shared_ptr) while it runs.
class LoadConnection : public std::enable_shared_from_this<LoadConnection> {
public:
    /// `frame` views the received bytes only during the call.
    using FrameHandler = std::function<void(const protocol::RoomFrame& frame)>;
    using FailHandler = std::function<void(const std::string& why)>;

    LoadConnection(Strand strand, boost::asio::ip::tcp::endpoint server);

    /// Connects, upgrades on "/rooms" and sends Hello; every later frame goes to onFrame.
    void start(std::string user, std::string token, FrameHandler onFrame, FailHandler onFail);
    /// Sends a sequenced op (strand only).
    void send(protocol::RoomOp op, const std::string& payload);
    /// Sent, not yet written.
    std::size_t queued() const { return queue_.size(); }
    void close();

private:
    void readNext();
    void writeNext();
    void fail(const std::string& why);

    Strand strand_;
    boost::asio::ip::tcp::endpoint server_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool dead_ = false;
    std::uint32_t outSeq_ = 0, inSeq_ = 0, ackSent_ = 0;
    FrameHandler onFrame_;
    FailHandler onFail_;
};

}  // namespace bs::load
