/*
 * Gives the caller a server on the configured address, joined or run in this process. A health
 * probe comes first, then the embedded start, then a second probe if that start failed. Only a
 * successful start sets embedded.
 */
#include "server/local_server.h"

#include <chrono>
#include <cstdlib>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace bs::server {

namespace {

// True when a breakshot-server answers /healthz at host:port.
bool answersHealth(const std::string& host, std::uint16_t port) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    // A private io_context turns the async chain into a blocking call: run() returns once no
    // handler is pending, so the handlers may refer to these locals.
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    bool healthy = false;
    // Not renewed later, so one deadline spans connect, write and read together.
    stream.expires_after(std::chrono::seconds(1));
    boost::asio::ip::tcp::endpoint ep;
    boost::system::error_code ec;
    // Only a literal IP address parses; a name such as localhost counts as no answer.
    auto address = boost::asio::ip::make_address(host, ec);
    if (ec) return false;
    stream.async_connect({address, port}, [&](beast::error_code cec) {
        if (cec) return;
        auto req = std::make_shared<http::request<http::empty_body>>(http::verb::get, "/healthz", 11);
        req->set(http::field::host, host);
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto res = std::make_shared<http::response<http::string_body>>();
        http::async_write(stream, *req, [&, req, buffer, res](beast::error_code wec, std::size_t) {
            if (wec) return;
            http::async_read(stream, *buffer, *res, [&, buffer, res](beast::error_code rec, std::size_t) {
                healthy = !rec && res->result_int() == 200 && res->body() == "ok\n";
            });
        });
    });
    io.run();
    return healthy;
}

}  // namespace

LocalServer::Result LocalServer::startOrJoin(const Settings& settings) {
    Result r;
    std::string host = settings.listenHost;
    // An IPv6 host needs brackets to keep its colons apart from the port's: ::1 becomes [::1].
    std::string printable = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string url = "http://" + printable + ":" + std::to_string(settings.listenPort);
    if (settings.listenPort != 0 && answersHealth(host, settings.listenPort)) {
        r.url = url;
        return r;
    }
    auto started = server_.start(settings);
    if (started.port != 0) {
        r.url = server_.url();
        r.embedded = true;
        return r;
    }
    // Lost a race with another window starting its server: join it.
    if (settings.listenPort != 0 && answersHealth(host, settings.listenPort)) {
        r.url = url;
        return r;
    }
    r.error = started.error;
    return r;
}

std::filesystem::path LocalServer::defaultDataDir() {
    // A variable set to an empty string counts as unset; the last fallback is relative to the
    // working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "breakshot" / "server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "breakshot" / "server";
    return std::filesystem::path("breakshot-data");
}

}  // namespace bs::server
