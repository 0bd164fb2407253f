/*
 * Serves one accepted connection, plain or TLS, as a coroutine: it reads a request, answers it
 * through the routes and repeats while both sides want to keep the connection. A WebSocket upgrade
 * ends the loop by handing the stream, the request and the connection slot to the service
 * registered for the path. The routes and the context are held by reference across suspensions, so
 * they must outlive the session.
 */
#include "server/core/http_session.h"

#include <chrono>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <spdlog/spdlog.h>

#include "server/core/server_context.h"

namespace bs::server {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// The texts go into the JSON without escaping, so pass only strings free of quotes, backslashes
// and control characters. The answer also announces the close, and callers shut the stream down
// after sending it.
HttpResponse plainError(http::status status, unsigned version, const std::string& error,
                        const std::string& message) {
    HttpResponse res{status, version};
    res.set(http::field::content_type, "application/json");
    res.body() = "{\"error\":\"" + error + "\",\"errorMessage\":\"" + message + "\"}";
    res.keep_alive(false);
    res.prepare_payload();
    return res;
}

// Ends only the sending side, so the peer sees the end of the answer. Errors are ignored, since
// the peer may already be gone.
template <class Stream>
void shutdownStream(Stream& stream) {
    beast::error_code ec;
    if constexpr (std::is_same_v<Stream, PlainStream>) {
        stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    } else {
        // A TLS close_notify would need another round trip; the client has
        // its whole answer, so closing the socket is enough.
        beast::get_lowest_layer(stream).socket().shutdown(asio::ip::tcp::socket::shutdown_send,
                                                          ec);
    }
}

// Routes are matched without the query: "/a?b=1" is looked up as "/a".
std::string pathOf(const HttpRequest& req) {
    std::string target(req.target());
    auto q = target.find('?');
    return q == std::string::npos ? target : target.substr(0, q);
}

}  // namespace

// `slot` is not read here; holding it in the coroutine's frame keeps the connection counted until
// the session ends or an upgrade moves it on.
template <class Stream>
asio::awaitable<void> HttpSession::run(Stream stream, const Routes& routes, ServerContext& ctx,
                                       ConnectionSlot slot) {
    auto& open = ctx.metrics.gauge("bs_connections{service=\"http\"}");
    open.inc();
    // A guard, because the coroutine leaves at many points and may also end by an exception; the
    // gauge must drop each time. An upgraded connection leaves this gauge too.
    struct Close {
        Gauge& g;
        ~Close() { g.dec(); }
    } closeGuard{open};

    beast::error_code pec;
    // The error code keeps a peer that has already gone from throwing here; the address is then
    // the default one.
    auto peer = beast::get_lowest_layer(stream).socket().remote_endpoint(pec).address();
    // Lives outside the loop because a read may take in the start of the next request, which the
    // next round must find here.
    beast::flat_buffer buffer;
    for (;;) {
        // A parser serves one message only, so each request gets a new one, with its limits set
        // again.
        http::request_parser<http::string_body> parser;
        parser.body_limit(ctx.settings.maxHttpBodyBytes);
        parser.header_limit(16 * 1024);
        // Renewed for each round: one minute covers both the idle wait for the next request and
        // the reading of it.
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(60));
        beast::error_code ec;
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        // The peer has left or stayed silent too long, so there is no request to answer.
        if (ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset) {
            shutdownStream(stream);
            co_return;
        }
        // Only a body over the limit gives 413; a header over 16 KiB counts as a bad request. The
        // version is fixed at 11, HTTP/1.1, as there may be no parsed request to take it from.
        if (ec) {
            // Oversized or garbled requests get an answer before the close.
            auto status = ec == http::error::body_limit ? http::status::payload_too_large
                                                        : http::status::bad_request;
            auto res = plainError(status, 11,
                                  status == http::status::payload_too_large ? "PayloadTooLarge"
                                                                            : "InvalidRequest",
                                  "the request could not be read");
            beast::error_code wec;
            co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, wec));
            shutdownStream(stream);
            co_return;
        }
        HttpRequest req = parser.release();

        if (beast::websocket::is_upgrade(req)) {
            // The deadline set for reading the request would otherwise stay in force and cut off
            // the WebSocket session.
            beast::get_lowest_layer(stream).expires_never();
            std::string path = pathOf(req);
            // The two maps take different stream types, so the branch must be chosen at compile
            // time; the other one would not compile.
            if constexpr (std::is_same_v<Stream, PlainStream>) {
                auto it = routes.upgradePlain.find(path);
                if (it != routes.upgradePlain.end()) {
                    // The slot moves along with the stream, so the connection still counts against
                    // the caps. Nothing here may be used after the move, hence the immediate
                    // return.
                    it->second(std::move(stream), std::move(req), std::move(slot));
                    co_return;
                }
            } else {
                auto it = routes.upgradeTls.find(path);
                if (it != routes.upgradeTls.end()) {
                    it->second(std::move(stream), std::move(req), std::move(slot));
                    co_return;
                }
            }
            auto res = plainError(http::status::not_found, req.version(), "NotFound",
                                  "no WebSocket service on this path");
            beast::error_code wec;
            co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, wec));
            shutdownStream(stream);
            co_return;
        }

        // Read now, because the request is moved into the handler on the next line.
        bool keepAlive = req.keep_alive();
        HttpResponse res = co_await routes.http(std::move(req), peer);
        // The connection stays open only if client and handler both agree; the answer's header
        // then tells the client the outcome.
        res.keep_alive(keepAlive && res.keep_alive());
        bool close = !res.keep_alive();
        beast::error_code wec;
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, wec));
        if (wec || close) {
            shutdownStream(stream);
            co_return;
        }
    }
}

// The template's body is in this source file, so both stream types must be instantiated here for
// other files to link.
template asio::awaitable<void> HttpSession::run<PlainStream>(PlainStream, const Routes&,
                                                             ServerContext&, ConnectionSlot);
template asio::awaitable<void> HttpSession::run<TlsStream>(TlsStream, const Routes&,
                                                           ServerContext&, ConnectionSlot);

}  // namespace bs::server
