#pragma once
// One HTTP connection: reads requests (keep-alive), hands them to the routes,
// and passes WebSocket upgrades on to their service.

#include <boost/asio/awaitable.hpp>

#include "server/core/routes.h"

namespace bs::server {

struct ServerContext;

class HttpSession {
public:
    /// Serves `stream` until the peer closes, an error, or an upgrade hands
    /// the socket (and `slot`) over. `routes` and `ctx` must outlive the coroutine.
    template <class Stream>
    static boost::asio::awaitable<void> run(Stream stream, const Routes& routes,
                                            ServerContext& ctx, ConnectionSlot slot);
};

extern template boost::asio::awaitable<void> HttpSession::run<PlainStream>(PlainStream,
                                                                            const Routes&,
                                                                            ServerContext&,
                                                                            ConnectionSlot);
extern template boost::asio::awaitable<void> HttpSession::run<TlsStream>(TlsStream, const Routes&,
                                                                          ServerContext&,
                                                                          ConnectionSlot);

}  // namespace bs::server
