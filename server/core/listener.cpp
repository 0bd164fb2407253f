#include "server/core/listener.h"

#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <spdlog/spdlog.h>

#include "server/core/http_session.h"
#include "server/core/server_context.h"

namespace bs::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

asio::awaitable<void> runTls(TlsStream stream, const Routes& routes, ServerContext& ctx,
                             ConnectionSlot slot) {
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(15));
    beast::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    co_await HttpSession::run(std::move(stream), routes, ctx, std::move(slot));
}

// A connection that throws ends alone; the server goes on.
void logFailure(std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        spdlog::error("connection failed: {}", x.what());
    }
}

}  // namespace

// Descriptors kept free for the database, logs and the accept that tells
// the listener it is out of them.
constexpr std::size_t kReservedDescriptors = 64;
constexpr auto kWarnInterval = std::chrono::seconds(10);
constexpr auto kMaxBackoff = std::chrono::milliseconds(1000);

std::size_t raiseFileLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    return lim.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20
                                         : static_cast<std::size_t>(lim.rlim_cur);
}

Listener::Listener(ServerContext& ctx, const Routes& routes)
    : ctx_(ctx),
      routes_(routes),
      acceptor_(asio::make_strand(ctx.io)),
      retryTimer_(acceptor_.get_executor()) {}

Listener::OpenResult Listener::open() {
    OpenResult r;
    const Settings& s = ctx_.settings;
    if (s.tlsEnabled()) {
        tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        beast::error_code ec;
        tls_->use_certificate_chain_file(s.tlsCert, ec);
        if (!ec) tls_->use_private_key_file(s.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            r.error = "cannot load TLS certificate or key: " + ec.message();
            tls_.reset();
            return r;
        }
    }
    beast::error_code ec;
    auto address = asio::ip::make_address(s.listenHost, ec);
    if (ec) {
        // A host name: resolve it once.
        tcp::resolver resolver(ctx_.io);
        auto results = resolver.resolve(s.listenHost, std::to_string(s.listenPort), ec);
        if (ec || results.empty()) {
            r.error = "cannot resolve listen host '" + s.listenHost + "'";
            return r;
        }
        address = results.begin()->endpoint().address();
    }
    tcp::endpoint endpoint(address, s.listenPort);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        r.error = "cannot listen on " + s.listenHost + ":" + std::to_string(s.listenPort) + ": " +
                  ec.message();
        return r;
    }
    r.port = acceptor_.local_endpoint().port();

    std::size_t fds = raiseFileLimit();
    std::size_t usable = fds > 2 * kReservedDescriptors ? fds - kReservedDescriptors : fds / 2;
    connectionCap_ = std::min(s.maxConnections, usable);
    if (connectionCap_ < s.maxConnections)
        spdlog::warn("connection cap lowered from {} to {} to stay below the file limit ({})",
                     s.maxConnections, connectionCap_, fds);
    limiter_ = std::make_unique<ConnectionLimiter>(connectionCap_, s.maxConnectionsPerAddress);
    return r;
}

void Listener::start() { acceptNext(); }

void Listener::stop() {
    asio::post(acceptor_.get_executor(), [this] {
        beast::error_code ec;
        acceptor_.close(ec);
        retryTimer_.cancel();
    });
}

void Listener::acceptNext() {
    acceptor_.async_accept(asio::make_strand(ctx_.io), [this](beast::error_code ec,
                                                              tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) return backOff(ec);
        backoff_ = std::chrono::milliseconds(0);
        onAccepted(std::move(socket));
        acceptNext();
    });
}

void Listener::backOff(const boost::system::error_code& ec) {
    // EMFILE, ENFILE, ENOBUFS, ENOMEM: retrying at once fails the same way
    // and burns a core. The pending connections wait in the backlog.
    bool resource = ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                    ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
    if (!resource) {
        // A peer that gave up between SYN and accept (ECONNABORTED and the like).
        spdlog::debug("accept failed: {}", ec.message());
        return acceptNext();
    }
    backoff_ = std::clamp(backoff_ * 2, std::chrono::milliseconds(10), kMaxBackoff);
    auto now = std::chrono::steady_clock::now();
    if (now - lastWarning_ >= kWarnInterval) {
        spdlog::warn("accept failed: {}; pausing accepts ({} more failures or refusals since the "
                     "last warning)",
                     ec.message(), suppressed_);
        lastWarning_ = now;
        suppressed_ = 0;
    } else {
        ++suppressed_;
    }
    retryTimer_.expires_after(backoff_);
    retryTimer_.async_wait([this](beast::error_code tec) {
        if (tec || !acceptor_.is_open()) return;
        acceptNext();
    });
}

void Listener::refuse(tcp::socket& socket, ConnectionLimiter::Refusal why) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastWarning_ >= kWarnInterval) {
        spdlog::warn("refusing connections: {} ({} more failures or refusals since the last "
                     "warning)",
                     why == ConnectionLimiter::Refusal::Total ? "connection cap reached"
                                                              : "too many from one address",
                     suppressed_);
        lastWarning_ = now;
        suppressed_ = 0;
    } else {
        ++suppressed_;
    }
    beast::error_code ec;
    if (!tls_) {
        // A plain client hears why; one non-blocking write, whatever it takes.
        static const std::string kBusy =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
            "Connection: close\r\nContent-Length: 73\r\n\r\n"
            "{\"error\":\"TooManyConnections\",\"errorMessage\":\"too many open connections\"}";
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(kBusy), ec);
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

void Listener::onAccepted(tcp::socket socket) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;  // already gone
    ConnectionLimiter::Refusal why{};
    auto slot = limiter_->tryAcquire(peer.address(), &why);
    if (!slot) return refuse(socket, why);
    socket.set_option(tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    if (tls_) {
        asio::co_spawn(executor,
                       runTls(TlsStream(std::move(socket), *tls_), routes_, ctx_, std::move(slot)),
                       logFailure);
    } else {
        asio::co_spawn(executor,
                       HttpSession::run(PlainStream(std::move(socket)), routes_, ctx_,
                                        std::move(slot)),
                       logFailure);
    }
}

}  // namespace bs::server
