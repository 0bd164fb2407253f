/*
 * Owns the social and chat clients of an engine together with the HTTP client and I/O thread they
 * run on. Call open first: it builds the transports and the social client, while chat clients are
 * made later by newChatClient on the same I/O thread.
 */
#include "online/social_services.h"

#include "platform/engine/engine.h"
#include "platform/net/http_client.h"
#include "platform/net/io_thread.h"
#include "platform/services/chat_client.h"
#include "platform/services/social_client.h"

namespace bs::online {

SocialServices::SocialServices() = default;

SocialServices::~SocialServices() {
    // Clients before the transports they run on.
    chat_.reset();
    retired_.reset();
    social_.reset();
    http_.reset();
    io_.reset();
}

SocialServices& SocialServices::of(Engine& engine) { return engine.state<SocialServices>(); }

std::string SocialServices::chatUrlFor(const std::string& serverUrl) {
    std::string base = serverUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The socket scheme follows the page scheme, secure for secure; 8 and 7 are the prefix lengths
    // cut off. An address without either prefix gets the plain one.
    if (base.rfind("https://", 0) == 0) return "wss://" + base.substr(8) + "/chat";
    if (base.rfind("http://", 0) == 0) return "ws://" + base.substr(7) + "/chat";
    return "ws://" + base + "/chat";
}

void SocialServices::open(Engine& engine, const std::string& serverUrl) {
    // Reopening the same address keeps the clients; another address destroys them, and references
    // to them with it.
    if (isOpen() && serverUrl == serverUrl_) return;
    chat_.reset();
    retired_.reset();
    social_.reset();
    http_.reset();
    io_.reset();
    serverUrl_ = serverUrl;
    std::string base = serverUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    io_ = std::make_unique<net::IoThread>(engine.mainThreadQueue());
    http_ = std::make_unique<net::HttpClient>(engine.mainThreadQueue());
    social_ = std::make_unique<services::SocialClient>(*http_, base + "/social");
}

services::ChatClient& SocialServices::newChatClient(services::ChatListener& listener) {
    // The replaced client stays alive until the next replacement, dropChat or a reopening, so at
    // most two exist at once.
    retired_ = std::move(chat_);
    chat_ = std::make_unique<services::ChatClient>(*io_, listener);
    return *chat_;
}

void SocialServices::dropChat() {
    retired_.reset();
    chat_.reset();
}

}  // namespace bs::online
