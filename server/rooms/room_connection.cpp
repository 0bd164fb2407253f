#include "server/rooms/room_connection.h"

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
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

// Messages larger than the cap still get a clean goodbye up to this size;
// past it the socket is closed with "message too big" without reading on.
constexpr std::size_t kHardReadLimit = 64 * 1024;
// Frames written with one system call when they queue up.
constexpr std::size_t kMaxBatch = 64;
// Read buffer growth step; small, so thousands of idle sockets stay cheap.
constexpr std::size_t kReadChunk = 4096;

// WebSocket opcodes.
enum : std::uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

/// Beast answers the upgrade; after that the socket speaks WebSocket frames
/// written and parsed here, so a burst of queued frames leaves in one write
/// and a burst of arrivals is parsed from one read.
template <class Stream>
class RoomConnectionImpl final : public RoomConnection {
public:
    RoomConnectionImpl(RoomService& service, Strand strand, Stream stream)
        : service_(service),
          strand_(std::move(strand)),
          stream_(std::move(stream)),
          helloTimer_(strand_),
          idleTimer_(strand_),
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

    // ------------------------------------------------------------ upgrade

    void accept(RoomService::Request request) {
        auto ws = std::make_shared<websocket::stream<Stream&>>(stream_);
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(10);
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        ws->set_option(t);
        ws->set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "breakshot-rooms");
        }));
        ws->async_accept(request, asio::bind_executor(strand_, [self = self(), ws](
                                                                   beast::error_code ec) {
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
            self->armIdle();
            self->readNext();
        }));
    }

    // ------------------------------------------------------------ liveness

    /// Checked three times per idle period: a silent client gets a ping, and
    /// one still silent at the next check is dropped, so a dead peer is found
    /// within the idle time.
    void armIdle() {
        idleTimer_.expires_after(service_.settings().idleTimeout / 3);
        idleTimer_.async_wait([self = self()](beast::error_code ec) {
            if (ec || self->dead_) return;
            if (self->heardFrom_) {
                self->heardFrom_ = false;
                self->pingOut_ = false;
            } else if (!self->pingOut_) {
                self->pingOut_ = true;
                self->enqueueControl(kPing, {});
            } else {
                spdlog::info("rooms: {} stopped answering pings", self->who());
                return self->finished();
            }
            self->armIdle();
        });
    }

    // ------------------------------------------------------------ reading

    static constexpr bool kPlain = std::is_same_v<Stream, asio::ip::tcp::socket>;

    asio::ip::tcp::socket& socket() {
        if constexpr (kPlain) return stream_;
        else return beast::get_lowest_layer(stream_).socket();
    }

    void readNext() {
        if (dead_ || reading_) return;
        reading_ = true;
        if (in_.size() - inUsed_ < kReadChunk) in_.resize(inUsed_ + kReadChunk);
        if constexpr (kPlain) {
            // Wait for readability, then read what is there: one receive call
            // per arrival instead of a speculative one that finds nothing.
            socket().async_wait(asio::ip::tcp::socket::wait_read,
                                asio::bind_executor(strand_, [self = self()](beast::error_code ec) {
                                    self->reading_ = false;
                                    if (ec) return self->finished();
                                    self->readAvailable();
                                }));
            return;
        }
        stream_.async_read_some(
            asio::buffer(in_.data() + inUsed_, in_.size() - inUsed_),
            asio::bind_executor(strand_, [self = self()](beast::error_code ec, std::size_t n) {
                self->reading_ = false;
                if (ec) return self->finished();
                self->heardFrom_ = true;
                self->inUsed_ += n;
                self->parse();
                if (!self->dead_ && !self->stopReading_) self->readNext();
            }));
    }

    /// Plain sockets: drains the socket after a readiness wake-up. A read
    /// that does not fill the buffer has emptied the socket, so the next
    /// arrival wakes the reactor again.
    void readAvailable() {
        for (;;) {
            if (in_.size() - inUsed_ < kReadChunk) in_.resize(inUsed_ + kReadChunk);
            std::size_t room = in_.size() - inUsed_;
            beast::error_code ec;
            std::size_t n = socket().read_some(asio::buffer(in_.data() + inUsed_, room), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) break;
            if (ec) return finished();
            heardFrom_ = true;
            inUsed_ += n;
            parse();
            if (dead_ || stopReading_) return;
            if (n < room) break;
        }
        readNext();
    }

    /// Handles every whole frame in the buffer; keeps a partial one.
    void parse() {
        std::size_t pos = 0;
        while (!dead_ && !stopReading_) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(in_.data()) + pos;
            std::size_t avail = inUsed_ - pos;
            if (avail < 2) break;
            bool fin = p[0] & 0x80;
            std::uint8_t rsv = p[0] & 0x70, opcode = p[0] & 0x0f;
            bool masked = p[1] & 0x80;
            std::uint64_t len = p[1] & 0x7f;
            std::size_t head = 2;
            if (len == 126) {
                if (avail < 4) break;
                len = (std::uint64_t(p[2]) << 8) | p[3];
                head = 4;
            } else if (len == 127) {
                if (avail < 10) break;
                len = 0;
                for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
                head = 10;
            }
            if (rsv || !masked) return protocolFailure("malformed websocket frame");
            if (len + message_.size() > kHardReadLimit) {
                spdlog::info("rooms: {} sent a message over {} bytes", who(), kHardReadLimit);
                return failHere(DisconnectCause::MessageTooBig, "message too big");
            }
            if (avail < head + 4 + len) break;
            std::uint8_t key[4];
            std::memcpy(key, p + head, 4);
            auto* payload = const_cast<std::uint8_t*>(p + head + 4);
            for (std::size_t i = 0; i < len; ++i) payload[i] ^= key[i & 3];
            std::string_view data(reinterpret_cast<const char*>(payload), len);
            pos += head + 4 + len;
            onFrame(fin, opcode, data);
        }
        // Keep the unparsed tail at the front of the buffer.
        if (pos > 0) {
            std::memmove(in_.data(), in_.data() + pos, inUsed_ - pos);
            inUsed_ -= pos;
        }
    }

    void onFrame(bool fin, std::uint8_t opcode, std::string_view data) {
        if (opcode >= 8) {
            if (!fin || data.size() > 125) return protocolFailure("malformed control frame");
            if (opcode == kPing) return enqueueControl(kPong, std::string(data));
            if (opcode == kPong) return;
            if (opcode == kClose) return onCloseFrame();
            return protocolFailure("unknown websocket opcode");
        }
        if (opcode == kContinuation) {
            if (!fragmented_) return protocolFailure("unexpected continuation");
            message_.append(data);
            if (!fin) return;
            fragmented_ = false;
            std::string whole = std::move(message_);
            message_.clear();
            return onMessage(whole, fragmentBinary_);
        }
        if (fragmented_) return protocolFailure("interleaved message");
        if (opcode != kText && opcode != kBinary) return protocolFailure("unknown websocket opcode");
        if (!fin) {
            fragmented_ = true;
            fragmentBinary_ = opcode == kBinary;
            message_.assign(data);
            return;
        }
        onMessage(data, opcode == kBinary);
    }

    void onCloseFrame() {
        // The client closes: answer and end. Its seat may still resume, unless
        // it said Disconnect first (then the seat has already ended).
        stopReading_ = true;
        if (!closing_) {
            closing_ = true;
            closeFrame_ = makeClose(kCloseNormal, "");
            if (!writing_) writeNext();
        }
        if (closeSent_) finished();
        else peerClosed_ = true;
    }

    void protocolFailure(const char* why) {
        spdlog::info("rooms: {} broke the websocket framing: {}", who(), why);
        failHere(DisconnectCause::ProtocolError, why);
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

    void onMessage(std::string_view bytes, bool binary) {
        if (closing_) return;
        if (!rateOk()) {
            spdlog::warn("rooms: {} exceeded the message rate; disconnecting", who());
            return failHere(DisconnectCause::RateLimited, "message rate limit exceeded");
        }
        if (!binary) {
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

    // ------------------------------------------------------------ writing

    static std::string makeClose(std::uint16_t code, const std::string& reason) {
        std::string body;
        body.push_back(static_cast<char>(code >> 8));
        body.push_back(static_cast<char>(code & 0xff));
        body.append(reason.substr(0, 123));
        return body;
    }

    void enqueueControl(std::uint8_t opcode, std::string body) {
        if (dead_ || closing_ || !open_) return;
        control_.push_back({opcode, std::move(body)});
        if (!writing_) writeNext();
    }

    void enqueue(std::shared_ptr<const std::string> frame) {
        if (dead_ || closing_ || !open_) return;
        auto& s = service_.settings();
        queuedBytes_ += frame->size();
        queue_.push_back(std::move(frame));
        if (queue_.size() > s.maxQueueFrames || queuedBytes_ > s.maxQueueBytes) {
            // The client does not read; its seat keeps the frames for a resume.
            spdlog::warn("rooms: {} reads too slowly; dropping its socket", who());
            return finished();
        }
        if (!writing_) writeNext();
    }

    static std::size_t putHeader(std::uint8_t* h, std::uint8_t opcode, std::size_t len) {
        h[0] = static_cast<std::uint8_t>(0x80 | opcode);
        if (len < 126) {
            h[1] = static_cast<std::uint8_t>(len);
            return 2;
        }
        if (len <= 0xffff) {
            h[1] = 126;
            h[2] = static_cast<std::uint8_t>(len >> 8);
            h[3] = static_cast<std::uint8_t>(len & 0xff);
            return 4;
        }
        h[1] = 127;
        for (int i = 0; i < 8; ++i) h[2 + i] = static_cast<std::uint8_t>(std::uint64_t(len) >> (56 - 8 * i));
        return 10;
    }

    void writeNext() {
        if (dead_) return;
        buffers_.clear();
        inFlight_.clear();
        inFlightControl_.clear();
        std::size_t nHeaders = 0;
        // Control frames first (pongs must not wait behind a backlog).
        while (!control_.empty() && nHeaders < kMaxBatch) {
            inFlightControl_.push_back(std::move(control_.front()));
            control_.pop_front();
            auto& c = inFlightControl_.back();
            auto n = putHeader(headers_[nHeaders].data(), c.first, c.second.size());
            buffers_.emplace_back(headers_[nHeaders].data(), n);
            buffers_.emplace_back(asio::buffer(c.second));
            ++nHeaders;
        }
        while (!queue_.empty() && nHeaders < kMaxBatch) {
            inFlight_.push_back(std::move(queue_.front()));
            queue_.pop_front();
            auto& f = *inFlight_.back();
            queuedBytes_ -= f.size();
            auto n = putHeader(headers_[nHeaders].data(), kBinary, f.size());
            buffers_.emplace_back(headers_[nHeaders].data(), n);
            buffers_.emplace_back(asio::buffer(f));
            ++nHeaders;
        }
        bool sendingClose = false;
        if (nHeaders == 0 && queue_.empty() && closing_ && !closeSent_) {
            auto n = putHeader(headers_[0].data(), kClose, closeFrame_.size());
            buffers_.emplace_back(headers_[0].data(), n);
            buffers_.emplace_back(asio::buffer(closeFrame_));
            sendingClose = true;
        }
        if (buffers_.empty()) {
            writing_ = false;
            return;
        }
        writing_ = true;
        if constexpr (kPlain) {
            // Most batches fit the socket's send buffer: write them now and
            // wait for writability only when the kernel takes part of one.
            beast::error_code ec;
            std::size_t total = asio::buffer_size(buffers_);
            std::size_t n = socket().write_some(buffers_, ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                ec = {};
                n = 0;
            }
            if (ec) {
                writing_ = false;
                return finished();
            }
            if (n == total) {
                writing_ = false;
                if (sendingClose) return afterClose();
                return writeNext();
            }
            skipWritten(n);
        }
        asio::async_write(stream_, buffers_,
                          asio::bind_executor(strand_, [self = self(), sendingClose](
                                                           beast::error_code ec, std::size_t) {
                              self->writing_ = false;
                              if (ec) return self->finished();
                              if (sendingClose) return self->afterClose();
                              self->writeNext();
                          }));
    }

    /// Drops the first `n` bytes of the batch in `buffers_`.
    void skipWritten(std::size_t n) {
        std::size_t i = 0;
        while (i < buffers_.size() && n >= buffers_[i].size()) n -= buffers_[i++].size();
        buffers_.erase(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(i));
        if (n > 0 && !buffers_.empty()) buffers_.front() += n;
    }

    void afterClose() {
        closeSent_ = true;
        if (peerClosed_) return finished();
        // Wait briefly for the client's answer, then hang up regardless.
        helloTimer_.expires_after(std::chrono::seconds(2));
        helloTimer_.async_wait([self = self()](beast::error_code ec) {
            if (!ec) self->finished();
        });
        stopReading_ = false;
        readNext();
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
        queuedBytes_ += frame->size();
        queue_.push_back(std::move(frame));
        closing_ = true;
        // Stop handling input: nothing the client sends now can matter.
        stopReading_ = true;
        closeFrame_ = makeClose(closeCodeFor(cause), message);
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

    void closeSocket() {
        if (dead_) return;
        dead_ = true;
        helloTimer_.cancel();
        idleTimer_.cancel();
        beast::error_code ignored;
        auto& sock = socket();
        sock.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        sock.close(ignored);
    }

    /// The socket is gone for good; a seat still attached waits for a resume.
    void finished() {
        closeSocket();
        if (session_) {
            auto session = std::move(session_);
            session_.reset();
            asio::dispatch(session->strand(), [session, self = self()] {
                session->connectionLost(self);
            });
        }
        if (!closedReported_) {
            closedReported_ = true;
            service_.connectionClosed(this);
        }
    }

    RoomService& service_;
    Strand strand_;
    Stream stream_;
    asio::steady_timer helloTimer_;
    asio::steady_timer idleTimer_;
    std::vector<char> in_;
    std::size_t inUsed_ = 0;
    std::string message_;  ///< a fragmented message being assembled
    bool fragmented_ = false;
    bool fragmentBinary_ = false;
    std::shared_ptr<RoomSession> session_;

    std::deque<std::shared_ptr<const std::string>> queue_;
    std::deque<std::pair<std::uint8_t, std::string>> control_;
    std::vector<std::shared_ptr<const std::string>> inFlight_;
    std::vector<std::pair<std::uint8_t, std::string>> inFlightControl_;
    std::vector<asio::const_buffer> buffers_;
    std::array<std::array<std::uint8_t, 10>, kMaxBatch> headers_{};
    std::size_t queuedBytes_ = 0;
    std::string closeFrame_;

    double tokens_;
    Clock::time_point lastRefill_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool peerClosed_ = false;
    bool stopReading_ = false;
    bool reading_ = false;
    bool dead_ = false;
    bool closedReported_ = false;
    bool heardFrom_ = false;
    bool pingOut_ = false;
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
    socket.non_blocking(true, ec);
    if (ec) return;
    service.connections.inc();
    auto conn = std::make_shared<RoomConnectionImpl<asio::ip::tcp::socket>>(
        service, strand, std::move(socket));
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
    auto conn = std::make_shared<RoomConnectionImpl<beast::ssl_stream<beast::tcp_stream>>>(
        service, strand, std::move(stream));
    conn->run(std::move(request));
}

}  // namespace bs::server::rooms
