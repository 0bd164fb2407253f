/*
 * Runs one WebSocket as a chain of asynchronous steps: connect, handshake, Hello, then a read loop
 * and a write loop side by side. The loops share the frame queue, the flags and the sequence
 * counters without a lock, because their handlers are all bound to one strand. Each pending
 * handler holds a shared_ptr to the connection, which keeps it alive until the operation ends. The
 * first error stops both loops and is reported once.
 */
#include "bench/load/load_connection.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>

#include "protocol/room_messages.h"

namespace bs::load {

namespace asio = boost::asio;
namespace beast = boost::beast;
using protocol::RoomFrameCodec;
using protocol::RoomOp;

LoadConnection::LoadConnection(Strand strand, asio::ip::tcp::endpoint server)
    : strand_(strand), server_(server), ws_(strand) {}

void LoadConnection::start(std::string user, std::string token, FrameHandler onFrame,
                           FailHandler onFail) {
    onFrame_ = std::move(onFrame);
    onFail_ = std::move(onFail);
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        server_, asio::bind_executor(strand_, [self, user, token](beast::error_code ec) {
            if (ec) return self->fail("connect: " + ec.message());
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().set_option(asio::ip::tcp::no_delay(true),
                                                                   ignored);
            std::string host = self->server_.address().to_string() + ":" +
                               std::to_string(self->server_.port());
            self->ws_.binary(true);
            self->ws_.async_handshake(
                host, "/rooms", asio::bind_executor(self->strand_, [self, user, token](
                                                                      beast::error_code ec) {
                    if (ec) return self->fail("handshake: " + ec.message());
                    protocol::HelloMsg h{"1.0", user, token, user};
                    // Hello goes out with sequence number 0 and bypasses send(), so the first
                    // frame sent through send() gets number 1.
                    self->queue_.push_back(RoomFrameCodec::encode(
                        RoomOp::Hello, 0, 0, protocol::RoomMessages::encode(h)));
                    self->writeNext();
                    self->readNext();
                }));
        }));
}

void LoadConnection::send(RoomOp op, const std::string& payload) {
    if (dead_) return;
    queue_.push_back(RoomFrameCodec::encode(op, ++outSeq_, inSeq_, payload));
    // The frame just queued carries inSeq_ as its acknowledgement, which puts off the next
    // separate Ack.
    ackSent_ = inSeq_;
    // A stream allows one async_write at a time. If one is running, its completion handler picks
    // this frame up.
    if (!writing_) writeNext();
}

void LoadConnection::readNext() {
    ws_.async_read(buffer_, asio::bind_executor(strand_, [self = shared_from_this()](
                                                             beast::error_code ec, std::size_t) {
        if (ec) return self->fail("read: " + ec.message());
        auto d = self->buffer_.cdata();
        std::string_view bytes(static_cast<const char*>(d.data()), d.size());
        auto r = RoomFrameCodec::decode(bytes);
        if (!r.ok()) return self->fail("bad frame");
        // Number 0 marks an unsequenced frame and must not reset the counter.
        if (r.frame.seq) self->inSeq_ = r.frame.seq;
        self->onFrame_(r.frame);
        // The frame's payload points into buffer_, so the bytes are released only after the
        // handler has returned.
        self->buffer_.consume(self->buffer_.size());
        // Acknowledge in batches so the service can free its replay buffer.
        if (self->inSeq_ - self->ackSent_ >= 32 && !self->dead_) {
            // With inSeq_ at 40 and ackSent_ at 8 the gap is 32 and an Ack is due. A send() made
            // inside onFrame_ has already closed the gap.
            self->ackSent_ = self->inSeq_;
            self->queue_.push_back(RoomFrameCodec::encode(RoomOp::Ack, 0, self->inSeq_, {}));
            if (!self->writing_) self->writeNext();
        }
        if (!self->dead_) self->readNext();
    }));
}

void LoadConnection::writeNext() {
    if (queue_.empty() || dead_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    // The buffer only refers to the string, so the frame stays at the front of the queue until the
    // write completes. Appending to a deque does not move it.
    ws_.async_write(asio::buffer(queue_.front()),
                    asio::bind_executor(strand_, [self = shared_from_this()](
                                                     beast::error_code ec, std::size_t) {
                        self->queue_.pop_front();
                        if (ec) return self->fail("write: " + ec.message());
                        self->writeNext();
                    }));
}

void LoadConnection::fail(const std::string& why) {
    if (dead_) return;
    // Closing the socket aborts the other pending operations, whose handlers also end up here; the
    // flag keeps them from reporting again.
    dead_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (onFail_) onFail_(why);
}

void LoadConnection::close() {
    asio::dispatch(strand_, [self = shared_from_this()] {
        // Set before the socket closes, so that the aborted read and write do not reach onFail_.
        self->dead_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
}

}  // namespace bs::load
