#pragma once
// The TCP acceptor of the server: one port for HTTP and WebSocket, TLS when
// the settings name a certificate and key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "server/core/routes.h"

namespace bs::server {

struct ServerContext;

class Listener {
public:
    /// `routes` and `ctx` must outlive the listener.
    Listener(ServerContext& ctx, const Routes& routes);

    /// Binds and listens. Returns the bound port, or an error text.
    struct OpenResult {
        std::uint16_t port = 0;
        std::string error;
    };
    OpenResult open();
    /// Starts accepting on the io_context (after open()).
    void start();
    /// Stops accepting; open connections are the services' to close.
    void stop();
    bool tls() const { return tls_ != nullptr; }

private:
    void acceptNext();

    ServerContext& ctx_;
    const Routes& routes_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
};

}  // namespace bs::server
