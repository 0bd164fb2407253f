#include "server/core/listener.h"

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

asio::awaitable<void> runTls(TlsStream stream, const Routes& routes, ServerContext& ctx) {
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(15));
    beast::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    co_await HttpSession::run(std::move(stream), routes, ctx);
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

Listener::Listener(ServerContext& ctx, const Routes& routes)
    : ctx_(ctx), routes_(routes), acceptor_(asio::make_strand(ctx.io)) {}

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
    return r;
}

void Listener::start() { acceptNext(); }

void Listener::stop() {
    asio::post(acceptor_.get_executor(), [this] {
        beast::error_code ec;
        acceptor_.close(ec);
    });
}

void Listener::acceptNext() {
    acceptor_.async_accept(asio::make_strand(ctx_.io), [this](beast::error_code ec,
                                                              tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            spdlog::warn("accept failed: {}", ec.message());
        } else {
            beast::error_code nec;
            socket.set_option(tcp::no_delay(true), nec);
            auto executor = socket.get_executor();
            if (tls_) {
                asio::co_spawn(executor,
                               runTls(TlsStream(std::move(socket), *tls_), routes_, ctx_),
                               logFailure);
            } else {
                asio::co_spawn(executor,
                               HttpSession::run(PlainStream(std::move(socket)), routes_, ctx_),
                               logFailure);
            }
        }
        acceptNext();
    });
}

}  // namespace bs::server
