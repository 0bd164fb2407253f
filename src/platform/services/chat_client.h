#pragma once
// Client of the chat service. Main thread only: calls return at once, and the
// notifications collected since the last frame are handed to the listener by
// service(), which the owner calls once per frame.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/json.h"
#include "platform/net/websocket_client.h"
#include "platform/services/chat_listener.h"

namespace bs::services {

class ChatClient {
public:
    enum class State { Disconnected, Connecting, Authenticating, Connected };

    /// `io` and `listener` must outlive the client.
    ChatClient(net::IoThread& io, ChatListener& listener);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    /// Connects to `url` (ws://host:port/chat) and signs in as `userId` with
    /// the service token from the backend. Misuse while connected is logged
    /// and ignored.
    void connect(const std::string& url, const std::string& userId, const std::string& token,
                 const std::string& appId = {}, const std::string& appVersion = "1.0");
    /// Hands collected notifications to the listener. Call once per frame.
    /// The listener may destroy this client from inside a notification.
    void service();
    void disconnect();

    /// These return false (and send nothing) unless connected.
    bool subscribe(const std::vector<std::string>& channels);
    bool unsubscribe(const std::vector<std::string>& channels);
    bool publishMessage(const std::string& channel, const std::string& message);
    bool sendPrivateMessage(const std::string& userId, const std::string& message);
    /// 0 offline, 1 invisible, 2 online, 3 away, 4 do not disturb, 5 looking
    /// for a group, 6 playing.
    bool setOnlineStatus(int status, const std::string& message = {});
    bool addFriends(const std::vector<std::string>& userIds);
    bool removeFriends(const std::vector<std::string>& userIds);

    State state() const { return state_; }
    bool canChat() const { return state_ == State::Connected; }
    const std::string& userId() const { return userId_; }

private:
    void onFrame(const std::string& text);
    bool sendJson(const net::Json& frame);
    void queue(std::function<void()> notification);

    net::IoThread& io_;
    ChatListener& listener_;
    std::unique_ptr<net::WebSocketClient> ws_;
    State state_ = State::Disconnected;
    std::string userId_;
    std::string pendingToken_;
    std::string appId_;
    std::string appVersion_;
    std::string closeReason_;
    std::deque<std::function<void()>> notifications_;
    std::shared_ptr<bool> alive_;
};

}  // namespace bs::services
