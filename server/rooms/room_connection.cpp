#include "server/rooms/room_connection.h"

#include <chrono>
#include <deque>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <spdlog/spdlog.h>

#include "protocol/room_messages.h"
#include "server/core/metrics.h"
#include "server/rooms/room_service.h"
#include "server/rooms/room_session.h"

namespace bs::server::rooms {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using protocol::DisconnectCause;
using protocol::RoomFrameCodec;
using protocol::RoomOp;
using Clock = std::chrono::steady_clock;

namespace {

// WebSocket close codes.
constexpr std::uint16_t kCloseNormal = 1000;
constexpr std::uint16_t kCloseGoingAway = 1001;
constexpr std::uint16_t kCloseProtocol = 1002;
constexpr std::uint16_t kClosePolicy = 1008;
constexpr std::uint16_t kCloseTooBig = 1009;

std::uint16_t closeCodeFor(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::ClientDisconnect: return kCloseNormal;
        case DisconnectCause::ServerShutdown: return kCloseGoingAway;
        case DisconnectCause::ProtocolError: return kCloseProtocol;
        case DisconnectCause::MessageTooBig: return kCloseTooBig;
        default: return kClosePolicy;
    }
}

// Frames larger than the cap still get a clean goodbye up to this size; past
// it the WebSocket layer refuses them itself.
constexpr std::size_t kHardReadLimit = 64 * 1024;

template <class WsStream>
class RoomConnectionImpl final : public RoomConnection {
public:
    RoomConnectionImpl(RoomService& service, Strand strand, WsStream ws)
        : service_(service),
          strand_(std::move(strand)),
          ws_(std::move(ws)),
          helloTimer_(strand_),
          tokens_(service.settings().rateBurst),
          lastRefill_(Clock::now()) {}

    ~RoomConnectionImpl() override { service_.connections.dec(); }

    void run(RoomService::Request request) {
        asio::dispatch(strand_, [self = self(), request = std::move(request)]() mutable {
            self->accept(std::move(request));
        });
    }

    void send(std::shared_ptr<const std::string> frame) override {
        asio::dispatch(strand_, [self = self(), frame = std::move(frame)]() mutable {
            self->enqueue(std::move(frame));
        });
    }

    void fail(DisconnectCause cause, std::string message) override {
        asio::dispatch(strand_, [self = self(), cause, message = std::move(message)] {
            self->failHere(cause, message);
        });
    }

    void drop() override {
        asio::dispatch(strand_, [self = self()] { self->closeSocket(); });
    }

    void setSession(std::shared_ptr<RoomSession> session) override {
        asio::dispatch(strand_, [self = self(), session = std::move(session)]() mutable {
            self->session_ = std::move(session);
        });
    }

    const Strand& strand() const override { return strand_; }

private:
    std::shared_ptr<RoomConnectionImpl> self() {
        return std::static_pointer_cast<RoomConnectionImpl>(shared_from_this());
    }

    void accept(RoomService::Request request) {
        auto& s = service_.settings();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(10);
        t.idle_timeout = s.idleTimeout;
        t.keep_alive_pings = true;  // a ping at half the idle time finds dead peers
        ws_.set_option(t);
        ws_.read_message_max(kHardReadLimit);
        ws_.auto_fragment(false);
        ws_.binary(true);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "breakshot-rooms");
        }));
        ws_.async_accept(request, asio::bind_executor(strand_, [self = self()](beast::error_code ec) {
            if (ec) {
                spdlog::debug("rooms: upgrade failed: {}", ec.message());
                return self->finished();
            }
            self->open_ = true;
            self->service_.connectionOpened(self);
            if (self->service_.stopping()) {
                return self->failHere(DisconnectCause::ServerShutdown, "server shutting down");
            }
            self->helloTimer_.expires_after(self->service_.settings().helloTimeout);
            self->helloTimer_.async_wait([self](beast::error_code ec) {
                if (ec || self->session_ || self->closing_) return;
                self->failHere(DisconnectCause::ProtocolError, "no hello in time");
            });
            self->readNext();
        }));
    }

    void readNext() {
        ws_.async_read(buffer_, asio::bind_executor(strand_, [self = self()](
                                                                 beast::error_code ec,
                                                                 std::size_t) {
            if (ec) return self->readFailed(ec);
            self->onMessage();
            if (!self->closing_ && !self->dead_) self->readNext();
        }));
    }

    void readFailed(beast::error_code ec) {
        if (ec == websocket::error::message_too_big) {
            spdlog::info("rooms: {} sent a message over {} bytes", who(), kHardReadLimit);
            endSession(DisconnectCause::MessageTooBig, "message too big");
        }
        finished();
    }

    std::string who() const { return session_ ? session_->userId() : std::string("a client"); }

    bool rateOk() {
        auto& s = service_.settings();
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - lastRefill_).count();
        lastRefill_ = now;
        tokens_ = std::min(s.rateBurst, tokens_ + dt * s.ratePerSecond);
        if (tokens_ < 1.0) return false;
        tokens_ -= 1.0;
        return true;
    }

    void onMessage() {
        auto t0 = Clock::now();
        auto data = buffer_.cdata();
        std::string_view bytes(static_cast<const char*>(data.data()), data.size());
        struct Consume {
            beast::flat_buffer& b;
            ~Consume() { b.consume(b.size()); }
        } consume{buffer_};

        if (!rateOk()) {
            spdlog::warn("rooms: {} exceeded the message rate; disconnecting", who());
            return failHere(DisconnectCause::RateLimited, "message rate limit exceeded");
        }
        if (!ws_.got_binary()) {
            return failHere(DisconnectCause::ProtocolError, "text messages are not spoken here");
        }
        if (bytes.size() > service_.settings().maxMessageBytes) {
            spdlog::info("rooms: {} sent {} bytes, over the cap", who(), bytes.size());
            return failHere(DisconnectCause::MessageTooBig, "message too big");
        }
        auto r = RoomFrameCodec::decode(bytes);
        if (!r.ok()) {
            spdlog::info("rooms: {} sent a bad frame: {}", who(), protocol::toString(r.error));
            return failHere(DisconnectCause::ProtocolError, protocol::toString(r.error));
        }
        const auto& f = r.frame;
        if (!session_) {
            if (f.op == RoomOp::Hello) {
                helloTimer_.cancel();
                return service_.onHello(self(), f);
            }
            if (f.op == RoomOp::Resume) {
                helloTimer_.cancel();
                return service_.onResume(self(), f);
            }
            return failHere(DisconnectCause::ProtocolError, "hello expected");
        }
        if (f.op == RoomOp::Hello || f.op == RoomOp::Resume || static_cast<int>(f.op) >= 64) {
            return failHere(DisconnectCause::ProtocolError, "unexpected operation");
        }
        (void)t0;
        // Keep the seat alive through the call: ending it drops our reference.
        auto session = session_;
        if (session->strand() == strand_) {
            session->onFrame(self(), f);
        } else {
            // A resumed seat lives on the strand of its first socket.
            auto copy = std::make_shared<std::string>(bytes);
            asio::post(session->strand(), [session, self = self(), copy] {
                auto r = RoomFrameCodec::decode(*copy);
                session->onFrame(self, r.frame);
            });
        }
    }

    void enqueue(std::shared_ptr<const std::string> frame) {
        if (dead_ || closing_ || !open_) return;
        auto& s = service_.settings();
        queuedBytes_ += frame->size();
        queue_.push_back(std::move(frame));
        if (queue_.size() > s.maxQueueFrames || queuedBytes_ > s.maxQueueBytes) {
            // The client does not read; its seat keeps the frames for a resume.
            spdlog::warn("rooms: {} reads too slowly; dropping its socket", who());
            return closeSocket();
        }
        if (!writing_) writeNext();
    }

    void writeNext() {
        if (queue_.empty()) {
            writing_ = false;
            if (closing_) sendClose();
            return;
        }
        writing_ = true;
        ws_.async_write(asio::buffer(*queue_.front()),
                        asio::bind_executor(strand_, [self = self()](beast::error_code ec,
                                                                     std::size_t n) {
                            self->queuedBytes_ -= self->queue_.front()->size();
                            self->queue_.pop_front();
                            (void)n;
                            if (ec) {
                                self->writing_ = false;
                                return self->closeSocket();
                            }
                            self->writeNext();
                        }));
    }

    /// Ends the seat (if any) with `cause`, says goodbye and closes.
    void failHere(DisconnectCause cause, const std::string& message) {
        if (closing_ || dead_) return;
        endSession(cause, message);
        // Ending the seat may already have said goodbye through this socket.
        if (closing_ || dead_) return;
        if (!open_) return closeSocket();
        protocol::DisconnectedMsg m{cause, message};
        auto frame = std::make_shared<const std::string>(RoomFrameCodec::encode(
            RoomOp::Disconnected, 0, 0, protocol::RoomMessages::encode(m)));
        if (queue_.size() < service_.settings().maxQueueFrames) {
            queuedBytes_ += frame->size();
            queue_.push_back(std::move(frame));
        }
        closing_ = true;
        closeReason_ = websocket::close_reason(
            static_cast<websocket::close_code>(closeCodeFor(cause)), message);
        if (!writing_) writeNext();
    }

    void endSession(DisconnectCause cause, const std::string& message) {
        if (!session_) return;
        auto leave = cause == DisconnectCause::ClientDisconnect ? protocol::LeaveReason::Left
                                                                : protocol::LeaveReason::Disconnected;
        auto session = std::move(session_);
        session_.reset();
        asio::dispatch(session->strand(), [session, cause, message, leave] {
            session->end(cause, message, leave);
        });
    }

    void sendClose() {
        ws_.async_close(closeReason_, asio::bind_executor(strand_, [self = self()](
                                                                       beast::error_code) {
                            self->closeSocket();
                        }));
    }

    void closeSocket() {
        if (dead_) return;
        dead_ = true;
        helloTimer_.cancel();
        beast::error_code ignored;
        auto& sock = beast::get_lowest_layer(ws_).socket();
        sock.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        sock.close(ignored);
    }

    /// The read loop is over: the socket is gone for good.
    void finished() {
        closeSocket();
        if (session_) {
            auto session = std::move(session_);
            session_.reset();
            asio::dispatch(session->strand(), [session, self = self()] {
                session->connectionLost(self);
            });
        }
        service_.connectionClosed(this);
    }

    RoomService& service_;
    Strand strand_;
    WsStream ws_;
    asio::steady_timer helloTimer_;
    beast::flat_buffer buffer_;
    std::shared_ptr<RoomSession> session_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queuedBytes_ = 0;
    websocket::close_reason closeReason_;
    double tokens_;
    Clock::time_point lastRefill_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool dead_ = false;
};

}  // namespace

void startRoomConnection(RoomService& service, beast::tcp_stream&& stream,
                         beast::http::request<beast::http::string_body>&& request) {
    // Move the socket onto a strand of its own, so its handlers never run
    // concurrently whatever number of threads run the io_context.
    Strand strand = asio::make_strand(service.io());
    beast::error_code ec;
    auto protocol = stream.socket().local_endpoint(ec).protocol();
    if (ec) return;
    auto native = stream.release_socket().release(ec);
    if (ec) return;
    asio::ip::tcp::socket socket(strand);
    socket.assign(protocol, native, ec);
    if (ec) return;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    service.connections.inc();
    using Ws = websocket::stream<beast::tcp_stream>;
    auto conn = std::make_shared<RoomConnectionImpl<Ws>>(
        service, strand, Ws(beast::tcp_stream(std::move(socket))));
    conn->run(std::move(request));
}

void startRoomConnection(RoomService& service, beast::ssl_stream<beast::tcp_stream>&& stream,
                         beast::http::request<beast::http::string_body>&& request) {
    // The TLS stream stays on its executor; every handler is bound to the strand.
    Strand strand = asio::make_strand(service.io());
    beast::error_code ec;
    beast::get_lowest_layer(stream).socket().set_option(asio::ip::tcp::no_delay(true), ec);
    beast::get_lowest_layer(stream).expires_never();
    service.connections.inc();
    using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    auto conn = std::make_shared<RoomConnectionImpl<Ws>>(service, strand, Ws(std::move(stream)));
    conn->run(std::move(request));
}

}  // namespace bs::server::rooms
