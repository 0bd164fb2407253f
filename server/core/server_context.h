#pragma once
// What every service of the server is handed: the io_context, storage,
// metrics and settings, and the check of service tokens.
//
// The room service plugs in through server/rooms/room_service.h:
//   namespace bs::server::rooms {
//   class RoomService {
//   public:
//     explicit RoomService(ServerContext&);
//     void accept(boost::beast::tcp_stream&&, http::request<http::string_body>&&);
//     void accept(boost::beast::ssl_stream<boost::beast::tcp_stream>&&,
//                 http::request<http::string_body>&&);
//     void stop();   // closes every room socket; called before the io_context stops
//   };
//   }
// The listener hands it every WebSocket upgrade request on the path "/rooms"
// (the upgrade itself is not yet answered; the request is passed on whole).

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "server/core/catalogue.h"
#include "server/core/metrics.h"
#include "server/core/settings.h"
#include "server/store/store.h"

namespace bs::server {

struct ServerContext {
    boost::asio::io_context& io;  ///< the server's io_context (run by settings.threads threads)
    Store& store;                 ///< storage, thread-safe
    Metrics& metrics;             ///< counter(name), gauge(name), histogram(name)
    const Settings& settings;
    const Catalogue& catalogue;   ///< prices, bonuses, table fees (read-only while serving)

    /// Checks a room/chat service token issued by the backend; returns the
    /// player id (16 hex digits) it belongs to, or nullopt if unknown/expired.
    /// Thread-safe; touches the store.
    std::optional<std::string> verifyServiceToken(std::string_view token) const;
};

// Metric names the services share (see docs/server.md):
//   gauge   bs_connections{service="http|rooms|chat"}   open sockets
//   gauge   bs_rooms                                   open rooms
//   counter bs_events_relayed_total                    room events delivered
//   counter bs_http_requests_total{op="...",code="..."}
//   histogram bs_http_request_seconds{op="..."}
//   histogram bs_room_relay_seconds                    receive-to-send time of one event

}  // namespace bs::server
