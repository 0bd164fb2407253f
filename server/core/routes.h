#pragma once
// What the listener does with each request: plain HTTP goes to one handler,
// WebSocket upgrades go to the service registered for their path.

#include <functional>
#include <map>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "server/core/connection_limiter.h"

namespace bs::server {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;
using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

struct Routes {
    /// Answers one HTTP request from `peer`. Runs as a coroutine on the connection's strand.
    std::function<boost::asio::awaitable<HttpResponse>(HttpRequest, boost::asio::ip::address peer)>
        http;
    /// Takes over the socket of a WebSocket upgrade on the given path ("/chat"),
    /// with the connection's slot, which it keeps as long as the socket is open.
    using PlainUpgrade = std::function<void(PlainStream&&, HttpRequest&&, ConnectionSlot&&)>;
    using TlsUpgrade = std::function<void(TlsStream&&, HttpRequest&&, ConnectionSlot&&)>;
    std::map<std::string, PlainUpgrade> upgradePlain;
    std::map<std::string, TlsUpgrade> upgradeTls;
};

}  // namespace bs::server
