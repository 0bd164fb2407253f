#pragma once
// The TCP acceptor of the server: one port for HTTP and WebSocket, TLS when
// the settings name a certificate and key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/core/connection_limiter.h"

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
    /// The global connection cap in force: the setting, kept below the
    /// process's file-descriptor limit (known after open()).
    std::size_t connectionCap() const { return connectionCap_; }

private:
    void acceptNext();
    void onAccepted(boost::asio::ip::tcp::socket socket);
    /// Out of file descriptors (or another resource failure): wait before the
    /// next accept instead of spinning on the same error, and log once per interval.
    void backOff(const boost::system::error_code& ec);
    void refuse(boost::asio::ip::tcp::socket& socket, ConnectionLimiter::Refusal why);

    ServerContext& ctx_;
    const Routes& routes_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
    std::unique_ptr<ConnectionLimiter> limiter_;
    std::size_t connectionCap_ = 0;
    std::chrono::milliseconds backoff_{0};
    std::chrono::steady_clock::time_point lastWarning_{};
    std::size_t suppressed_ = 0;  ///< accept failures or refusals not logged since lastWarning_
};

/// Raises the soft limit on open files to the hard limit where allowed;
/// returns the soft limit in force afterwards.
std::size_t raiseFileLimit();

}  // namespace bs::server
