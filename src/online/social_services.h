#pragma once
// The engine's connections for the social side of the game: the social
// network's client and the chat service's client, with the I/O thread and
// HTTP client they run on. Reach it as SocialServices::of(engine); open() it
// with the server's address. Main thread only.

#include <memory>
#include <string>

namespace bs {
class Engine;
namespace net {
class HttpClient;
class IoThread;
}  // namespace net
namespace services {
class ChatClient;
class ChatListener;
class SocialClient;
}  // namespace services
}  // namespace bs

namespace bs::online {

class SocialServices {
public:
    SocialServices();
    ~SocialServices();
    SocialServices(const SocialServices&) = delete;
    SocialServices& operator=(const SocialServices&) = delete;

    static SocialServices& of(Engine& engine);

    /// Opens the social client against `serverUrl` ("http://host:port"; the
    /// provider answers under "/social"). Opening again with the same address
    /// keeps the clients; another address replaces them.
    void open(Engine& engine, const std::string& serverUrl);
    bool isOpen() const { return social_ != nullptr; }
    const std::string& serverUrl() const { return serverUrl_; }

    services::SocialClient& social() { return *social_; }
    net::HttpClient& http() { return *http_; }

    /// A new chat client for `listener` (the old one, if any, is dropped first).
    services::ChatClient& newChatClient(services::ChatListener& listener);
    /// The current chat client, or null.
    services::ChatClient* chat() { return chat_.get(); }
    /// Drops the chat client; safe from inside one of its notifications only
    /// through Engine-deferred work, so call it from Update.
    void dropChat();

    /// "ws://host:port/chat" (or "wss://") for "http://host:port" ("https://").
    static std::string chatUrlFor(const std::string& serverUrl);

private:
    std::string serverUrl_;
    std::unique_ptr<net::IoThread> io_;
    std::unique_ptr<net::HttpClient> http_;
    std::unique_ptr<services::SocialClient> social_;
    std::unique_ptr<services::ChatClient> chat_;
    /// A replaced chat client lives until the next open or destruction, so a
    /// notification that replaces its own client never runs on a dead one.
    std::unique_ptr<services::ChatClient> retired_;
};

}  // namespace bs::online
