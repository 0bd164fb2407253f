#pragma once
// A bare, blocking WebSocket to the room service for tests that must send
// what no real client would: broken frames, floods, forged names.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "protocol/room_frame_codec.h"
#include "protocol/room_messages.h"

namespace bs::test {

class RawRoomSocket {
public:
    RawRoomSocket(std::uint16_t port) : ws_(io_) {
        namespace asio = boost::asio;
        asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
        ws_.next_layer().connect(ep);
        // Blocking reads give up after a few seconds instead of hanging a test.
        timeval tv{5, 0};
        ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/rooms");
        ws_.binary(true);
    }

    void sendRaw(const std::string& bytes, bool binary = true) {
        ws_.binary(binary);
        boost::beast::error_code ec;
        ws_.write(boost::asio::buffer(bytes), ec);
        ws_.binary(true);
    }

    /// Writes bytes straight to the TCP socket, WebSocket framing and all;
    /// false once the server has closed (the write fails).
    bool sendBytes(const std::string& bytes) {
        boost::system::error_code ec;
        boost::asio::write(ws_.next_layer(), boost::asio::buffer(bytes), ec);
        return !ec;
    }

    /// The raw TCP socket under the WebSocket.
    boost::asio::ip::tcp::socket& tcp() { return ws_.next_layer(); }

    void send(protocol::RoomOp op, const std::string& payload) {
        std::uint32_t seq = protocol::isSequenced(op) ? ++outSeq_ : 0;
        sendRaw(protocol::RoomFrameCodec::encode(op, seq, inSeq_, payload));
    }

    /// The next frame, or nullopt once the socket has closed (closeCode/closeReason set).
    std::optional<std::string> read() {
        boost::beast::flat_buffer b;
        boost::beast::error_code ec;
        ws_.read(b, ec);
        if (ec) {
            closed = true;
            lastError = ec.message();
            if (ec == boost::beast::websocket::error::closed) {
                closeCode = ws_.reason().code;
                closeReason = std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
            }
            return std::nullopt;
        }
        auto s = boost::beast::buffers_to_string(b.data());
        auto f = protocol::RoomFrameCodec::decode(s);
        if (f.ok() && f.frame.seq) inSeq_ = f.frame.seq;
        return s;
    }

    /// Reads until a frame with `op`; its payload, or nullopt if the socket closed first.
    std::optional<std::string> readUntil(protocol::RoomOp op) {
        while (auto s = read()) {
            auto f = protocol::RoomFrameCodec::decode(*s);
            if (f.ok() && f.frame.op == op) return std::string(f.frame.payload);
            if (f.ok() && f.frame.op == protocol::RoomOp::Disconnected) {
                protocol::RoomMessages::decode(f.frame.payload, goodbye);
                sawGoodbye = true;
            }
        }
        return std::nullopt;
    }

    /// Reads to the end: the goodbye frame (if any) and the close.
    void readToClose() { readUntil(static_cast<protocol::RoomOp>(0)); }

    /// Hello with a token; true when Connected came back.
    bool hello(const std::string& user, const std::string& token) {
        send(protocol::RoomOp::Hello,
             protocol::RoomMessages::encode(protocol::HelloMsg{"1.0", user, token, user}));
        return readUntil(protocol::RoomOp::Connected).has_value();
    }

    bool closed = false;
    std::string lastError;  ///< how the socket ended
    int closeCode = 0;
    std::string closeReason;
    bool sawGoodbye = false;
    protocol::DisconnectedMsg goodbye;

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    std::uint32_t outSeq_ = 0, inSeq_ = 0;
};

}  // namespace bs::test
