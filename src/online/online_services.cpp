/*
 * Builds and tears down the engine's set of service clients in dependency order, the transports
 * first when opening and last when closing, and derives the room service's WebSocket address from
 * the server's HTTP address.
 */
#include "online/online_services.h"

#include "platform/engine/engine.h"
#include "platform/net/http_client.h"
#include "platform/net/io_thread.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"

namespace bs::online {

OnlineServices::OnlineServices() = default;

OnlineServices::~OnlineServices() {
    // Clients before the transports they run on.
    rooms_.reset();
    backend_.reset();
    http_.reset();
    io_.reset();
}

OnlineServices& OnlineServices::of(Engine& engine) { return engine.state<OnlineServices>(); }

std::string OnlineServices::roomUrlFor(const std::string& serverUrl) {
    std::string base = serverUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.rfind("https://", 0) == 0) return "wss://" + base.substr(8) + "/rooms";
    if (base.rfind("http://", 0) == 0) return "ws://" + base.substr(7) + "/rooms";
    return "ws://" + base + "/rooms";
}

void OnlineServices::open(Engine& engine, const std::string& serverUrl) {
    rooms_.reset();
    backend_.reset();
    http_.reset();
    io_.reset();
    serverUrl_ = serverUrl;
    io_ = std::make_unique<net::IoThread>(engine.mainThreadQueue());
    http_ = std::make_unique<net::HttpClient>(engine.mainThreadQueue());
    backend_ = std::make_unique<services::BackendClient>(*http_, serverUrl);
    rooms_ = std::make_unique<services::RoomClient>(*io_, roomUrlFor(serverUrl));
}

}  // namespace bs::online
