/*
 * Runs one WebSocket connection at a time, with the public object on the main thread and the
 * socket work on the I/O thread. Calls go down as tasks posted to the connection's strand; open,
 * message and close events come back as tasks posted to the main thread. A connection moves
 * through resolve, TCP connect, optional TLS and WebSocket handshake, then keeps a read loop and a
 * write queue going until finish() reports its end once. The I/O side keeps itself alive through
 * its handlers, so the main object can go first; a liveness flag and a generation number stop late
 * events from reaching it.
 */
#include "platform/net/websocket_client.h"

#include <atomic>
#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <spdlog/spdlog.h>

namespace bs::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------- addresses

bool WebSocketUrl::parse(const std::string& url, WebSocketUrl& out) {
    // Filled in a local and moved to `out` only at the end, so a failed parse leaves the caller's
    // value untouched.
    WebSocketUrl u;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        u.secure = true;
        rest = url.substr(6);
    } else {
        return false;
    }
    // Without a slash, substr(0, npos) takes the whole rest as authority and the target becomes
    // "/".
    auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    u.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.empty()) return false;
    std::string port;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:9000" has its ']'
    // at 4, giving host "::1" and, from index 6, port "9000".
    if (authority.front() == '[') {  // [v6]:port
        auto close = authority.find(']');
        if (close == std::string::npos) return false;
        u.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.rfind(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (u.host.empty()) return false;
    // Also reached for "host:", whose empty port means the scheme's default.
    if (port.empty()) {
        port = u.secure ? "443" : "80";
    } else {
        // Five digits at most keep std::stoi within int: 99999 converts and is then refused by the
        // range test, while a longer run of digits could make it throw.
        if (port.size() > 5) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
        if (std::stoi(port) == 0 || std::stoi(port) > 65535) return false;
    }
    u.port = port;
    out = std::move(u);
    return true;
}

// ---------------------------------------------------------------- I/O side

struct WebSocketClient::Conn : std::enable_shared_from_this<WebSocketClient::Conn> {
    // Connections are held through this base, whichever stream type is behind them.
    virtual ~Conn() = default;
    virtual void start(WebSocketUrl url, WebSocketOptions options) = 0;
    virtual void send(std::shared_ptr<const std::string> data, bool binary) = 0;
    virtual void close(int code, std::string reason) = 0;
    virtual void abort() = 0;
    virtual void scheduleClose(std::chrono::milliseconds delay, std::string lastMessage, int code,
                               std::string reason) = 0;
    virtual void cancelScheduledClose() = 0;

    // Set by the owner before start(); each posts to the main thread.
    std::function<void()> onOpen;
    // The bool is true for a binary message.
    std::function<void(std::string, bool)> onMessage;
    std::function<void(WebSocketClose)> onClose;
    // Messages accepted by send() and not yet written, including the one in progress. It is atomic
    // because the main thread reads it while the strand lowers it; relaxed order suffices, as no
    // other data is published through it.
    std::atomic<std::size_t> pending{0};
};

namespace {

// One connection over a plain or a TLS stream. After construction, the stream, queue and flags are
// used in handlers on a single strand, so they need no lock. Each asynchronous handler captures
// self(), which keeps the object alive until the last of them has run.
template <class Stream>
class ConnImpl final : public WebSocketClient::Conn {
public:
    static constexpr bool kSecure =
        !std::is_same_v<Stream, websocket::stream<beast::tcp_stream>>;

    // The resolver makes the strand; the stream and timer take their executor from it, so their
    // handlers run on that same strand.
    explicit ConnImpl(asio::io_context& io)
        requires(!kSecure)
        : resolver_(asio::make_strand(io)), ws_(resolver_.get_executor()),
          closeTimer_(resolver_.get_executor()) {}

    ConnImpl(asio::io_context& io, const std::string& caFile)
        requires(kSecure)
        : ctx_(makeTlsContext(caFile)),
          resolver_(asio::make_strand(io)),
          ws_(resolver_.get_executor(), *ctx_),
          closeTimer_(resolver_.get_executor()) {}

    void start(WebSocketUrl url, WebSocketOptions options) override {
        asio::post(ws_.get_executor(), [self = self(), url = std::move(url),
                                        options = std::move(options)]() mutable {
            self->url_ = std::move(url);
            self->options_ = std::move(options);
            self->resolve();
        });
    }

    void send(std::shared_ptr<const std::string> data, bool binary) override {
        // Counted on the calling thread, before the post, so pendingWrites() includes the message
        // as soon as send() returns. A message refused below is taken off again.
        pending.fetch_add(1, std::memory_order_relaxed);
        asio::post(ws_.get_executor(), [self = self(), data = std::move(data), binary] {
            if (self->finished_ || self->closing_) {
                self->pending.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
            self->queue_.push_back({data, binary});
            // While a write is in progress, its completion handler picks up the new entry;
            // starting a second write here would overlap it, which Beast forbids.
            if (!self->writing_) self->writeNext();
        });
    }

    void close(int code, std::string reason) override {
        asio::post(ws_.get_executor(), [self = self(), code, reason = std::move(reason)] {
            if (self->finished_ || self->closing_) return;
            // No close frame can be sent before the handshake is done, so the attempt is dropped
            // and reported with code 0 instead of the caller's code and reason.
            if (!self->open_) {
                self->finish("closed before open", 0);
                self->dropSocket();
                return;
            }
            // From here send() refuses new messages, but those already queued still go out. With
            // three queued, writeNext() sends all three and calls sendClose() when it finds the
            // queue empty.
            self->closing_ = true;
            self->closeReason_ = websocket::close_reason(
                static_cast<websocket::close_code>(code), reason);
            if (!self->writing_) self->sendClose();
        });
    }

    void abort() override {
        asio::post(ws_.get_executor(), [self = self()] {
            if (self->finished_) return;
            self->finish("aborted", 0);
            self->dropSocket();
        });
    }

    void scheduleClose(std::chrono::milliseconds delay, std::string lastMessage, int code,
                       std::string reason) override {
        asio::post(ws_.get_executor(), [self = self(), delay, lastMessage = std::move(lastMessage),
                                        code, reason = std::move(reason)]() mutable {
            if (self->finished_) return;
            // Setting a new expiry cancels a wait still pending, whose handler then returns on its
            // error code; a later schedule thus replaces an earlier one.
            self->closeTimer_.expires_after(delay);
            self->closeTimer_.async_wait([self, lastMessage = std::move(lastMessage), code,
                                          reason = std::move(reason)](beast::error_code ec) mutable {
                if (ec || self->finished_ || self->closing_) return;
                if (!lastMessage.empty() && self->open_) {
                    // Queued before close() sets closing_, so the message goes out ahead of the
                    // close frame. It is sent as binary.
                    self->queue_.push_back(
                        {std::make_shared<const std::string>(std::move(lastMessage)), true});
                    self->pending.fetch_add(1, std::memory_order_relaxed);
                    if (!self->writing_) self->writeNext();
                }
                self->close(code, std::move(reason));
            });
        });
    }

    void cancelScheduledClose() override {
        asio::post(ws_.get_executor(), [self = self()] { self->closeTimer_.cancel(); });
    }

private:
    // Needs an existing shared_ptr owner, so it cannot be used from the constructor.
    std::shared_ptr<ConnImpl> self() {
        return std::static_pointer_cast<ConnImpl>(shared_from_this());
    }

    static std::unique_ptr<asio::ssl::context> makeTlsContext(const std::string& caFile) {
        auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        // A CA file given replaces the system's roots (as the HTTP client does):
        // the server is trusted only when that file vouches for it.
        if (caFile.empty()) {
            ctx->set_default_verify_paths();
        } else {
            beast::error_code ec;
            // If loading fails, the system's roots are not added as a fallback, so a server they
            // alone vouch for still fails verification.
            ctx->load_verify_file(caFile, ec);
            if (ec) spdlog::warn("websocket: cannot load CA file {}: {}", caFile, ec.message());
        }
        // The server's certificate and host name are always checked.
        ctx->set_verify_mode(asio::ssl::verify_peer);
        return ctx;
    }

    void resolve() {
        resolver_.async_resolve(
            url_.host, url_.port,
            [self = self()](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return self->fail("resolve", ec);
                auto& lowest = beast::get_lowest_layer(self->ws_);
                // One deadline spans the TCP connect and the TLS handshake together, since it is
                // not set again in between. It starts after name resolution.
                lowest.expires_after(self->options_.handshakeTimeout);
                lowest.async_connect(results, [self](beast::error_code ec,
                                                     tcp::resolver::results_type::endpoint_type) {
                    if (ec) return self->fail("connect", ec);
                    beast::error_code ignored;
                    // Sends small messages at once instead of letting TCP hold them back to merge;
                    // a failure costs only latency, so it is ignored.
                    beast::get_lowest_layer(self->ws_).socket().set_option(
                        tcp::no_delay(true), ignored);
                    self->secureHandshake();
                });
            });
    }

    void secureHandshake() {
        if constexpr (kSecure) {
            auto& tls = ws_.next_layer();
            // Names the wanted host in the TLS hello (SNI), so a server with several sites can
            // pick the right certificate. It must be set before the handshake, as must the verify
            // callback below.
            if (!SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str())) {
                return fail("tls", beast::error_code(static_cast<int>(::ERR_get_error()),
                                                     asio::error::get_ssl_category()));
            }
            tls.set_verify_callback(asio::ssl::host_name_verification(url_.host));
            tls.async_handshake(asio::ssl::stream_base::client,
                                [self = self()](beast::error_code ec) {
                                    if (ec) return self->fail("tls handshake", ec);
                                    self->wsHandshake();
                                });
        } else {
            wsHandshake();
        }
    }

    void wsHandshake() {
        // The WebSocket stream has its own timers, set next; the TCP deadline left from connecting
        // would otherwise cut off a healthy connection.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = options_.handshakeTimeout;
        t.idle_timeout = options_.idleTimeout;
        // Pings are sent when the peer goes quiet, so an idle but living connection does not hit
        // idle_timeout.
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.read_message_max(options_.maxMessageBytes);
        auto headers = options_.headers;
        ws_.set_option(websocket::stream_base::decorator(
            [headers](websocket::request_type& req) {
                req.set(beast::http::field::user_agent, "breakshot");
                // set() replaces, so a caller's header overrides the user agent above, and the
                // last of several with the same name wins.
                for (auto& [k, v] : headers) req.set(k, v);
            }));
        std::string host = url_.host;
        // The Host header carries the port only when it is not the scheme's default: wss on 443
        // sends the bare host, wss on 8443 adds ":8443".
        if (!((url_.secure && url_.port == "443") || (!url_.secure && url_.port == "80")))
            host += ":" + url_.port;
        ws_.async_handshake(host, url_.target, [self = self()](beast::error_code ec) {
            if (ec) return self->fail("websocket handshake", ec);
            // Set before the hook and the first read, so the open event is posted ahead of any
            // message and a later close reports wasOpen as true.
            self->open_ = true;
            self->onOpen();
            self->readNext();
        });
    }

    // Keeps one read outstanding by starting the next from the handler of the last. It goes on
    // while closing_ is set, because the peer's close is reported through this loop.
    void readNext() {
        ws_.async_read(buffer_, [self = self()](beast::error_code ec, std::size_t) {
            if (ec) {
                // A proper close handshake ended the connection, so the code and reason from the
                // close frame are passed on; other errors go through fail() with code 0.
                if (ec == websocket::error::closed) {
                    auto r = self->ws_.reason();
                    return self->finish(std::string(r.reason.data(), r.reason.size()),
                                        static_cast<int>(r.code));
                }
                return self->fail("read", ec);
            }
            std::string data = beast::buffers_to_string(self->buffer_.data());
            // The read appends to buffer_, so it is emptied here or the next message would start
            // with this one's bytes.
            self->buffer_.consume(self->buffer_.size());
            self->onMessage(std::move(data), self->ws_.got_binary());
            self->readNext();
        });
    }

    // Sends the front of the queue and calls itself again on completion. Call it only when no
    // write is in progress.
    void writeNext() {
        if (queue_.empty()) {
            writing_ = false;
            // The close that was held back while messages were being written.
            if (closing_) sendClose();
            return;
        }
        writing_ = true;
        ws_.binary(queue_.front().second);
        // The buffer only points at the queued string, so the entry stays at the front until the
        // handler pops it.
        ws_.async_write(asio::buffer(*queue_.front().first),
                        [self = self()](beast::error_code ec, std::size_t) {
                            // finish() may have emptied the queue meanwhile.
                            if (!self->queue_.empty()) {
                                self->queue_.pop_front();
                                self->pending.fetch_sub(1, std::memory_order_relaxed);
                            }
                            if (self->finished_) return;
                            if (ec) return self->fail("write", ec);
                            self->writeNext();
                        });
    }

    void sendClose() {
        ws_.async_close(closeReason_, [self = self()](beast::error_code ec) {
            // The read loop reports the end; a failed close handshake ends here.
            if (ec) self->fail("close", ec);
        });
    }

    // Ends the connection on an error, with a reason such as "connect: " followed by the system's
    // message. Operations cut short by an earlier end also arrive here and are ignored.
    void fail(const char* what, beast::error_code ec) {
        if (finished_) return;
        finish(std::string(what) + ": " + ec.message(), 0);
        dropSocket();
    }

    // The single place that reports the end; finished_ makes the first reason stick and onClose
    // run once.
    void finish(std::string reason, int code) {
        if (finished_) return;
        finished_ = true;
        // The message being written must stay alive until its write completes.
        std::size_t keep = writing_ && !queue_.empty() ? 1 : 0;
        // With three messages queued and the first being written, keep is 1: two are erased and
        // taken off pending, and the write handler removes the last.
        pending.fetch_sub(queue_.size() - keep, std::memory_order_relaxed);
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(keep), queue_.end());
        WebSocketClose info;
        info.wasOpen = open_;
        info.code = code;
        info.reason = std::move(reason);
        onClose(std::move(info));
    }

    // Closing the socket makes outstanding operations complete with an error; their handlers then
    // find finished_ set and let go of the connection.
    void dropSocket() {
        beast::error_code ignored;
        resolver_.cancel();
        closeTimer_.cancel();
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    std::unique_ptr<asio::ssl::context> ctx_;  // TLS only; outlives ws_
    // Declared before ws_ and closeTimer_, which are initialised from its executor.
    tcp::resolver resolver_;
    Stream ws_;
    asio::steady_timer closeTimer_;
    WebSocketUrl url_;
    WebSocketOptions options_;
    beast::flat_buffer buffer_;
    // Text and its binary flag, in sending order; during a write the front entry is the one being
    // sent.
    std::deque<std::pair<std::shared_ptr<const std::string>, bool>> queue_;
    websocket::close_reason closeReason_;
    // open_, closing_ and finished_ are never set back to false; only writing_ goes both ways.
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

using PlainConn = ConnImpl<websocket::stream<beast::tcp_stream>>;
using TlsConn = ConnImpl<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>;

}  // namespace

// ---------------------------------------------------------------- main side

WebSocketClient::WebSocketClient(IoThread& io) : io_(io), alive_(std::make_shared<bool>(true)) {}

// Clearing the flag makes main-thread tasks still queued return before they touch this object. The
// connection itself lives on until its aborted handlers have run.
WebSocketClient::~WebSocketClient() {
    *alive_ = false;
    if (conn_) conn_->abort();
}

void WebSocketClient::connect(const std::string& url, WebSocketOptions options) {
    if (state_ != State::Idle) {
        spdlog::warn("websocket: connect while already connected; ignored");
        return;
    }
    // Marks events with the connection they belong to: a task from connection 1 that runs after a
    // reconnect made this 2 is dropped.
    ++generation_;
    state_ = State::Connecting;
    WebSocketUrl parsed;
    if (!WebSocketUrl::parse(url, parsed)) {
        WebSocketClose info;
        info.reason = "malformed address";
        std::weak_ptr<bool> alive = alive_;
        auto gen = generation_;
        // Posted rather than called, so the close handler does not run inside connect(). Until
        // then the state is Connecting with conn_ still null.
        io_.postToMain([this, alive, gen, info] {
            auto a = alive.lock();
            if (!a || !*a || gen != generation_) return;
            handleClose(info);
        });
        return;
    }
    if (parsed.secure) {
        conn_ = std::make_shared<TlsConn>(io_.io(), options.caFile);
    } else {
        conn_ = std::make_shared<PlainConn>(io_.io());
    }
    std::weak_ptr<bool> alive = alive_;
    auto gen = generation_;
    // The hooks run on the I/O thread, when this object may already be gone, so they reach the
    // queue through this pointer and not through `this`. The IoThread must therefore outlive the
    // connection.
    IoThread* io = &io_;
    // Each hook hops to the main thread and checks that this object still
    // exists and still owns the same connection before touching it.
    conn_->onOpen = [this, io, alive, gen] {
        io->postToMain([this, alive, gen] {
            auto a = alive.lock();
            if (!a || !*a || gen != generation_) return;
            handleOpen();
        });
    };
    conn_->onMessage = [this, io, alive, gen](std::string data, bool binary) {
        io->postToMain([this, alive, gen, data = std::move(data), binary]() mutable {
            auto a = alive.lock();
            if (!a || !*a || gen != generation_) return;
            handleMessage(std::move(data), binary);
        });
    };
    conn_->onClose = [this, io, alive, gen](WebSocketClose info) {
        io->postToMain([this, alive, gen, info = std::move(info)]() mutable {
            auto a = alive.lock();
            if (!a || !*a || gen != generation_) return;
            handleClose(std::move(info));
        });
    };
    // Comes last: the I/O thread may call the hooks from here on, and they are not guarded against
    // being assigned at the same time.
    conn_->start(std::move(parsed), std::move(options));
}

void WebSocketClient::send(std::string data, bool binary) {
    // State as last seen by the main thread; a message that passes here is still dropped on the
    // strand if the connection has begun closing or ended.
    if (state_ != State::Open || !conn_) {
        spdlog::warn("websocket: send while not open; dropped");
        return;
    }
    conn_->send(std::make_shared<const std::string>(std::move(data)), binary);
}

void WebSocketClient::close(int code, std::string reason) {
    // conn_ is also null after a malformed address, whose close report is already on its way.
    if (!conn_ || state_ == State::Idle) return;
    conn_->close(code, std::move(reason));
}

void WebSocketClient::abort() {
    if (!conn_ || state_ == State::Idle) return;
    conn_->abort();
}

void WebSocketClient::scheduleClose(std::chrono::milliseconds delay, std::string lastMessage,
                                    int code, std::string reason) {
    if (!conn_ || state_ == State::Idle) return;
    conn_->scheduleClose(delay, std::move(lastMessage), code, std::move(reason));
}

void WebSocketClient::cancelScheduledClose() {
    if (conn_) conn_->cancelScheduledClose();
}

std::size_t WebSocketClient::pendingWrites() const {
    return conn_ ? conn_->pending.load(std::memory_order_relaxed) : 0;
}

void WebSocketClient::handleOpen() {
    state_ = State::Open;
    if (onOpen_) onOpen_();
}

void WebSocketClient::handleMessage(std::string data, bool binary) {
    if (state_ != State::Open) return;
    if (onMessage_) onMessage_(std::move(data), binary);
}

// State and connection are reset before the handler runs, so it can call connect() at once. `info`
// is a by-value parameter and stays valid even if the handler destroys this object.
void WebSocketClient::handleClose(WebSocketClose info) {
    state_ = State::Idle;
    conn_.reset();
    // Copy: the handler may destroy this object or reconnect it.
    auto handler = onClose_;
    if (handler) handler(info);
}

}  // namespace bs::net
