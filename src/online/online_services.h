#pragma once
// The connections of the game to its services, one set per engine: the I/O
// thread, the HTTP client, and the backend and room clients on top of them.
// Reach it as OnlineServices::of(engine); open() it once with the server's
// address before the first sign-in. Main thread only.

#include <memory>
#include <string>

namespace bs {
class Engine;
namespace net {
class HttpClient;
class IoThread;
}  // namespace net
namespace services {
class BackendClient;
class RoomClient;
}  // namespace services
}  // namespace bs

namespace bs::online {

class OnlineServices {
public:
    OnlineServices();
    ~OnlineServices();
    OnlineServices(const OnlineServices&) = delete;
    OnlineServices& operator=(const OnlineServices&) = delete;

    static OnlineServices& of(Engine& engine);

    /// Opens the clients against `serverUrl` ("http://host:port"); the room
    /// service is reached at the same host under "/rooms". A second call with
    /// another address replaces the clients (nobody may hold the old ones).
    void open(Engine& engine, const std::string& serverUrl);
    bool isOpen() const { return backend_ != nullptr; }
    const std::string& serverUrl() const { return serverUrl_; }

    services::BackendClient& backend() { return *backend_; }
    services::RoomClient& rooms() { return *rooms_; }

    /// "ws://host:port/rooms" (or "wss://") for "http://host:port" ("https://").
    static std::string roomUrlFor(const std::string& serverUrl);

private:
    std::string serverUrl_;
    std::unique_ptr<net::IoThread> io_;
    std::unique_ptr<net::HttpClient> http_;
    std::unique_ptr<services::BackendClient> backend_;
    std::unique_ptr<services::RoomClient> rooms_;
};

}  // namespace bs::online
