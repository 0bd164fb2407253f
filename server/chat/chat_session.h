#pragma once
// One chat WebSocket connection: reads and answers requests, and keeps a
// bounded queue of frames to send.

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <boost/beast/websocket/stream.hpp>

#include "server/chat/chat_peer.h"
#include "server/core/routes.h"

namespace bs::server::chat {

class ChatService;

template <class Stream>
class ChatSession final : public ChatPeer,
                          public std::enable_shared_from_this<ChatSession<Stream>> {
public:
    /// `service` must outlive the session.
    ChatSession(ChatService& service, Stream&& stream, ConnectionSlot slot);
    /// Answers the upgrade and serves the connection until it closes.
    void start(HttpRequest request);

    void deliver(std::string frame) override;
    void disconnect(std::string reason) override;
    const std::string& userId() const override { return userId_; }

private:
    void readNext();
    void handle(const std::string& text);
    void sendNow(std::string frame);
    void writeNext();
    void fail(const std::string& error, const std::string& message);
    void finish();
    /// Takes one frame from the sender's allowance; false when it is spent.
    bool rateOk();

    ChatService& service_;
    boost::beast::websocket::stream<Stream> ws_;
    ConnectionSlot slot_;
    double tokens_ = 0;
    std::chrono::steady_clock::time_point lastRefill_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    bool writing_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool joined_ = false;
    std::string closeReason_;
    std::string userId_;
};

}  // namespace bs::server::chat
