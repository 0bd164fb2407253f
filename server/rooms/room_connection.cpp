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
#include "server/core/ws_frame_parser.h"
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

constexpr std::uint16_t kCloseNormal = ws_close::kNormal;
constexpr std::uint16_t kCloseGoingAway = ws_close::kGoingAway;
constexpr std::uint16_t kCloseProtocol = ws_close::kProtocolError;
constexpr std::uint16_t kClosePolicy = ws_close::kPolicy;
constexpr std::uint16_t kCloseTooBig = ws_close::kTooBig;

std::uint16_t closeCodeFor(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::ClientDisconnect: return kCloseNormal;
        case DisconnectCause::ServerShutdown: return kCloseGoingAway;
        case DisconnectCause::ProtocolError: return kCloseProtocol;
        case DisconnectCause::MessageTooBig: return kCloseTooBig;
        default: return kClosePolicy;
    }
}

// Frames written with one system call when they queue up.
constexpr std::size_t kMaxBatch = 64;
// Read buffer growth step; small, so thousands of idle sockets stay cheap.
constexpr std::size_t kReadChunk = 4096;
// Reads of one socket per readiness wake-up before it queues up again.
constexpr int kMaxReadsPerWake = 16;

// WebSocket opcodes written here.
enum : std::uint8_t { kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

/// Beast answers the upgrade; after that the socket speaks WebSocket frames
/// written here and parsed by WsFrameParser, so a burst of queued frames
/// leaves in one write and a burst of arrivals is parsed from one read.
template <class Stream>
class RoomConnectionImpl final : public RoomConnection {
public:
    RoomConnectionImpl(RoomService& service, Strand strand, Stream stream, ConnectionSlot slot)
        : service_(service),
          strand_(std::move(strand)),
          stream_(std::move(stream)),
          slot_(std::move(slot)),
          helloTimer_(strand_),
          idleTimer_(strand_),
          parser_(WsRole::Server, service.settings().maxMessageBytes),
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
            self->attach(std::move(session));
        });
    }

    void grantBacklog(std::uint32_t lastSent, std::size_t frames) override {
        asio::dispatch(strand_, [self = self(), lastSent, frames] {
            self->backlogUntil_ = lastSent;
            self->backlogLeft_ = frames;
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

    static constexpr bool kPlain = std::is_same_v<Stream, asio::ip::tcp::socket>;

    // ------------------------------------------------------------ liveness

    /// Checked three times per idle period: a silent client gets a ping, and
    /// one still silent at the next check is dropped, so a dead peer is found
    /// within the idle time.
    void armIdle() {
        idleTimer_.expires_after(service_.settings().idleTimeout / 3);
        idleTimer_.async_wait([self = self()](beast::error_code ec) {
            if (ec || self->dead_) return;
            if (self->waitingToWrite_ &&
                Clock::now() - self->waitSince_ >= self->service_.settings().writeStallTimeout) {
                // Whatever it sends, a client that takes nothing from its
                // socket would only make us hold more for it.
                spdlog::info("rooms: {} does not read; dropping its socket", self->who());
                return self->finished();
            }
            if (self->heardFrom_) {
                self->heardFrom_ = false;
                self->pingOut_ = false;
            } else if (!self->pingOut_) {
                // Silent for a period: give back the read buffer until it
                // talks again. A plain socket stops holding a read and only
                // waits for readability; the TLS path keeps its read.
                if constexpr (kPlain) self->park();
                else if (self->parser_.buffered() == 0 && !self->reading_) self->parser_.shrink();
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

    asio::ip::tcp::socket& socket() {
        if constexpr (kPlain) return stream_;
        else return beast::get_lowest_layer(stream_).socket();
    }

    /// A plain socket that talks holds one read at all times: the reactor
    /// receives into the buffer as soon as bytes arrive, with no readiness
    /// wait to re-arm per arrival. A short read has emptied the socket, so
    /// the next read waits for the next arrival without another system call.
    /// A socket gone quiet is parked instead: it gives back its buffer and
    /// only waits for readability, so thousands of idle sockets stay cheap.
    /// The TLS path always reads through the stream.
    void readNext() {
        if (dead_ || reading_) return;
        reading_ = true;
        if constexpr (kPlain) {
            if (parked_) {
                if (parser_.buffered() == 0) parser_.shrink();
                socket().async_wait(
                    asio::ip::tcp::socket::wait_read,
                    asio::bind_executor(strand_, [self = self()](beast::error_code ec) {
                        self->reading_ = false;
                        if (ec) return self->finished();
                        self->readAvailable();
                    }));
                return;
            }
        }
        auto room = parser_.prepare(kReadChunk);
        stream_.async_read_some(
            asio::buffer(room.data(), room.size()),
            asio::bind_executor(strand_, [self = self()](beast::error_code ec, std::size_t n) {
                self->reading_ = false;
                // Cancelled to park: wait for readability instead.
                if (ec == asio::error::operation_aborted && self->parked_ && !self->dead_)
                    return self->readNext();
                if (ec) return self->finished();
                self->heardFrom_ = true;
                self->parser_.commit(n);
                self->parse();
                if (!self->dead_ && !self->stopReading_) self->readNext();
            }));
    }

    /// Plain sockets: stop holding a read (and its buffer) until the client
    /// sends a message again. A pending write keeps the socket as it is: the
    /// cancel would take the write with it.
    void park() {
        if constexpr (kPlain) {
            if (parked_ || dead_ || waitingToWrite_ || parser_.buffered() != 0) return;
            parked_ = true;
            if (!reading_) return parser_.shrink();
            beast::error_code ignored;
            socket().cancel(ignored);
        }
    }

    /// Plain sockets, parked: drains the socket after a readiness wake-up. A
    /// read that does not fill the buffer has emptied the socket. A message
    /// brings the socket back to holding a read; pings and pongs do not.
    void readAvailable() {
        // A client that keeps its socket full must not keep the thread: after
        // a few reads the others get their turn.
        for (int reads = 0; reads < kMaxReadsPerWake && parked_; ++reads) {
            auto room = parser_.prepare(kReadChunk);
            beast::error_code ec;
            std::size_t n = socket().read_some(asio::buffer(room.data(), room.size()), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) break;
            if (ec) return finished();
            heardFrom_ = true;
            parser_.commit(n);
            parse();
            if (dead_ || stopReading_) return;
            if (n < room.size()) break;
        }
        readNext();
    }

    /// Handles every whole frame in the buffer; the parser keeps a partial one.
    void parse() {
        using Kind = WsEvent::Kind;
        if (closing_ && parser_.failed()) return parser_.discard();
        while (!dead_ && !stopReading_) {
            WsEvent e = parser_.next();
            if (e.kind == Kind::NeedMore) break;
            if (closing_) {
                // Our close is out: read on only for the client's answer,
                // dropping whatever else it still sends.
                if (e.kind == Kind::Close || e.kind == Kind::Error) return finished();
                continue;
            }
            if (e.kind == Kind::Error) return protocolFailure(e.why, e.closeCode);
            // Every frame counts, control frames too: a ping costs us a pong.
            // Only a resumed client's resent backlog does not: it is traffic
            // the rate already allowed once.
            if (!isBacklog(e) && !rateOk()) {
                spdlog::warn("rooms: {} exceeded the message rate; disconnecting", who());
                return failHere(DisconnectCause::RateLimited, "message rate limit exceeded");
            }
            switch (e.kind) {
                case Kind::Ping: enqueuePong(e.payload); break;
                case Kind::Pong: break;
                case Kind::Close: onCloseFrame(); break;
                default: onMessage(e.payload, e.binary); break;
            }
        }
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

    void protocolFailure(const char* why, std::uint16_t closeCode) {
        spdlog::info("rooms: {} broke the websocket framing: {}", who(), why);
        if (closeCode == kCloseTooBig) return failHere(DisconnectCause::MessageTooBig, "message too big");
        failHere(DisconnectCause::ProtocolError, why, closeCode);
    }

    std::string who() const { return session_ ? session_->userId() : std::string("a client"); }

    bool isBacklog(const WsEvent& e) {
        if (backlogLeft_ == 0 || e.kind != WsEvent::Kind::Message || !e.binary) return false;
        auto r = RoomFrameCodec::decode(e.payload);
        if (!r.ok() || r.frame.seq == 0 || r.frame.seq > backlogUntil_) return false;
        --backlogLeft_;
        return true;
    }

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
        parked_ = false;  // it talks again: hold a read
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
            if (resuming_) {
                // The seat has not yet said whether it takes this socket:
                // keep what arrives for it, in order.
                if (f.op == RoomOp::Hello || f.op == RoomOp::Resume)
                    return failHere(DisconnectCause::ProtocolError, "unexpected operation");
                if (held_.size() >= service_.settings().maxQueueFrames)
                    return failHere(DisconnectCause::ProtocolError, "too many frames before resumed");
                held_.emplace_back(bytes);
                return;
            }
            if (f.op == RoomOp::Hello) {
                helloTimer_.cancel();
                return service_.onHello(self(), f);
            }
            if (f.op == RoomOp::Resume) {
                helloTimer_.cancel();
                resuming_ = true;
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

    void attach(std::shared_ptr<RoomSession> session) {
        session_ = std::move(session);
        bool wasResuming = resuming_;
        resuming_ = false;
        if (!session_ || !wasResuming) {
            held_.clear();
            return;
        }
        // Frames the client sent right after its Resume, now that the seat is ours.
        auto held = std::move(held_);
        held_.clear();
        for (auto& bytes : held) {
            if (dead_ || closing_ || !session_) break;
            onMessage(bytes, true);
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
        controlBytes_ += body.size() + 2;
        control_.push_back({opcode, std::move(body)});
        if (controlBytes_ > service_.settings().maxControlBytes) {
            spdlog::warn("rooms: {} leaves its control frames unread; dropping its socket", who());
            return finished();
        }
        if (!writing_) writeNext();
    }

    /// Only the newest ping needs its pong: one still waiting is replaced.
    void enqueuePong(std::string_view body) {
        if (dead_ || closing_ || !open_) return;
        for (auto& c : control_) {
            if (c.first != kPong) continue;
            controlBytes_ -= c.second.size();
            c.second.assign(body);
            controlBytes_ += c.second.size();
            return;
        }
        enqueueControl(kPong, std::string(body));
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
            controlBytes_ -= c.second.size() + 2;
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
                inFlight_.clear();  // written: free the frames while they are warm
                if (sendingClose) return afterClose();
                return writeNext();
            }
            skipWritten(n);
        }
        waitingToWrite_ = true;
        waitSince_ = Clock::now();
        asio::async_write(stream_, buffers_,
                          asio::bind_executor(strand_, [self = self(), sendingClose](
                                                           beast::error_code ec, std::size_t) {
                              self->writing_ = false;
                              self->waitingToWrite_ = false;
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
        if (parser_.failed()) {
            // A client whose framing broke sends nothing we could read: say
            // we are done, and drain the socket until it hangs up, so the
            // close frame reaches it rather than a reset.
            beast::error_code ignored;
            socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        }
        // Wait briefly for the client's answer, then hang up regardless.
        helloTimer_.expires_after(std::chrono::seconds(2));
        helloTimer_.async_wait([self = self()](beast::error_code ec) {
            if (!ec) self->finished();
        });
        stopReading_ = false;
        readNext();
    }

    /// Ends the seat (if any) with `cause`, says goodbye and closes (with
    /// `closeCode`, or the code that goes with the cause).
    void failHere(DisconnectCause cause, const std::string& message, std::uint16_t closeCode = 0) {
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
        closeFrame_ = makeClose(closeCode ? closeCode : closeCodeFor(cause), message);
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
    ConnectionSlot slot_;
    asio::steady_timer helloTimer_;
    asio::steady_timer idleTimer_;
    WsFrameParser parser_;
    std::shared_ptr<RoomSession> session_;
    bool resuming_ = false;          ///< sent Resume; the seat has not answered yet
    std::vector<std::string> held_;  ///< frames that came in while resuming

    std::deque<std::shared_ptr<const std::string>> queue_;
    std::deque<std::pair<std::uint8_t, std::string>> control_;
    std::vector<std::shared_ptr<const std::string>> inFlight_;
    std::vector<std::pair<std::uint8_t, std::string>> inFlightControl_;
    std::vector<asio::const_buffer> buffers_;
    std::array<std::array<std::uint8_t, 10>, kMaxBatch> headers_{};
    std::size_t queuedBytes_ = 0;
    std::size_t controlBytes_ = 0;  ///< queued control frames, headers included
    std::string closeFrame_;
    Clock::time_point waitSince_;   ///< when the pending write started waiting
    bool waitingToWrite_ = false;   ///< the kernel took part of a batch; the rest waits

    double tokens_;
    Clock::time_point lastRefill_;
    std::uint32_t backlogUntil_ = 0;  ///< resent frames up to this seq are backlog...
    std::size_t backlogLeft_ = 0;     ///< ...this many of them at most
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool peerClosed_ = false;
    bool stopReading_ = false;
    bool reading_ = false;
    bool parked_ = false;  ///< plain socket gone quiet: waits for readability, holds no buffer
    bool dead_ = false;
    bool closedReported_ = false;
    bool heardFrom_ = false;
    bool pingOut_ = false;
};

}  // namespace

void startRoomConnection(RoomService& service, beast::tcp_stream&& stream,
                         beast::http::request<beast::http::string_body>&& request,
                         ConnectionSlot&& slot) {
    // Move the socket onto its strand, so its handlers never run
    // concurrently whatever number of threads run the io_context.
    Strand strand = service.socketStrand();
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
        service, strand, std::move(socket), std::move(slot));
    conn->run(std::move(request));
}

void startRoomConnection(RoomService& service, beast::ssl_stream<beast::tcp_stream>&& stream,
                         beast::http::request<beast::http::string_body>&& request,
                         ConnectionSlot&& slot) {
    // The TLS stream stays on its executor; every handler is bound to the strand.
    Strand strand = service.socketStrand();
    beast::error_code ec;
    beast::get_lowest_layer(stream).socket().set_option(asio::ip::tcp::no_delay(true), ec);
    beast::get_lowest_layer(stream).expires_never();
    service.connections.inc();
    auto conn = std::make_shared<RoomConnectionImpl<beast::ssl_stream<beast::tcp_stream>>>(
        service, strand, std::move(stream), std::move(slot));
    conn->run(std::move(request));
}

}  // namespace bs::server::rooms
