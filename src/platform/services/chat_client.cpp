/*
 * Speaks JSON text frames over one WebSocket and turns the frames it receives into listener calls.
 * connect() builds a fresh socket whose open handler sends the auth frame; the state becomes
 * Connected when the service answers "connected", and until then the request methods refuse.
 * onFrame updates state_ at once but only queues the matching listener call. service() runs that
 * queue later, so state() can already be ahead of what the listener has been told.
 */
#include "platform/services/chat_client.h"

#include <spdlog/spdlog.h>

namespace bs::services {

ChatClient::ChatClient(net::IoThread& io, ChatListener& listener)
    : io_(io), listener_(listener), alive_(std::make_shared<bool>(true)) {}

ChatClient::~ChatClient() { *alive_ = false; }

void ChatClient::connect(const std::string& url, const std::string& userId,
                         const std::string& token, const std::string& appId,
                         const std::string& appVersion) {
    // disconnect() leaves state_ alone until the close handler runs, so a client that is still
    // closing is refused here too.
    if (state_ != State::Disconnected) {
        spdlog::warn("chat: connect ignored, already connecting or connected");
        return;
    }
    userId_ = userId;
    pendingToken_ = token;
    appId_ = appId;
    appVersion_ = appVersion;
    // A reason left over from the previous connection would otherwise win in the close handler of
    // the new one.
    closeReason_.clear();
    ws_ = std::make_unique<net::WebSocketClient>(io_);
    ws_->setOnOpen([this] {
        state_ = State::Authenticating;
        // The token goes in the first frame, never in the address, so no
        // proxy or access log ever sees it.
        sendJson({{"op", "auth"},
                  {"username", userId_},
                  {"token", pendingToken_},
                  {"appId", appId_},
                  {"appVersion", appVersion_}});
        // The token is needed for this one frame only, so it is not kept for the rest of the
        // connection.
        pendingToken_.clear();
    });
    ws_->setOnMessage([this](std::string data, bool binary) {
        if (!binary) onFrame(data);
    });
    ws_->setOnClose([this](const net::WebSocketClose& info) {
        state_ = State::Disconnected;
        // The most specific reason wins: one recorded by disconnect() or by a "disconnect" frame,
        // then the transport's own text, then a fixed fallback, so the listener never gets an
        // empty reason.
        std::string reason = !closeReason_.empty() ? closeReason_
                             : !info.reason.empty() ? info.reason
                                                    : "ConnectionClosed";
        queue([this, reason] { listener_.OnDisconnected(reason); });
    });
    state_ = State::Connecting;
    net::WebSocketOptions options;
    options.maxMessageBytes = 64 * 1024;
    ws_->connect(url, options);
}

// Only starts the close. The state changes and OnDisconnected is queued when the close handler
// runs, so the owner must keep calling service() to hear of it.
void ChatClient::disconnect() {
    if (ws_ && ws_->isActive()) {
        closeReason_ = "ClientDisconnect";
        ws_->close(1000, "bye");
    }
}

void ChatClient::service() {
    // Notifications queued by a listener callback wait for the next frame.
    // A listener may drop this client from inside a notification (a lost
    // connection is answered with a new client): stop at once when it does.
    std::deque<std::function<void()>> batch;
    batch.swap(notifications_);
    // This copy keeps the flag readable after a callback has destroyed the client. The batch is a
    // local too, so once a callback returns nothing of the client may be touched before the flag
    // is checked.
    auto alive = alive_;
    for (auto& n : batch) {
        if (!*alive) return;
        n();
    }
}

void ChatClient::queue(std::function<void()> notification) {
    notifications_.push_back(std::move(notification));
}

// Tests the socket and not canChat(), because the auth frame has to go out before the state is
// Connected.
bool ChatClient::sendJson(const net::Json& frame) {
    if (!ws_ || !ws_->isOpen()) return false;
    ws_->send(frame.dump(), /*binary=*/false);
    return true;
}

void ChatClient::onFrame(const std::string& text) {
    auto parsed = net::parseJson(text);
    if (!parsed || !parsed->is_object()) {
        spdlog::warn("chat: malformed frame from the service ignored");
        return;
    }
    const net::Json& j = *parsed;
    auto op = net::jsonString(j, "op").value_or("");
    // Reads a list of strings leniently: a missing key or a non-array gives an empty list, and
    // other elements are skipped, so ["a", 5, "b"] yields "a" and "b".
    auto strings = [&](const char* key) {
        std::vector<std::string> out;
        auto it = j.find(key);
        if (it != j.end() && it->is_array())
            for (auto& e : *it)
                if (e.is_string()) out.push_back(e.get<std::string>());
        return out;
    };
    if (op == "connected") {
        state_ = State::Connected;
        queue([this] { listener_.OnConnected(); });
    } else if (op == "subscribed") {
        auto ch = strings("channels");
        queue([this, ch] { listener_.OnSubscribed(ch); });
    } else if (op == "unsubscribed") {
        auto ch = strings("channels");
        queue([this, ch] { listener_.OnUnsubscribed(ch); });
    } else if (op == "message") {
        // Each frame carries one message, so the listener gets two lists of length one whose
        // entries belong together.
        auto channel = net::jsonString(j, "channel").value_or("");
        auto sender = net::jsonString(j, "sender").value_or("");
        auto message = net::jsonString(j, "message").value_or("");
        queue([this, channel, sender, message] {
            listener_.OnGetMessages(channel, {sender}, {message});
        });
    } else if (op == "private") {
        auto sender = net::jsonString(j, "sender").value_or("");
        auto to = net::jsonString(j, "to").value_or("");
        auto message = net::jsonString(j, "message").value_or("");
        queue([this, sender, message, to] { listener_.OnPrivateMessage(sender, message, to); });
    } else if (op == "status") {
        auto user = net::jsonString(j, "user").value_or("");
        int status = static_cast<int>(net::jsonInt(j, "status").value_or(0));
        // Stays optional so that the listener can tell a status without a message from one whose
        // message is empty.
        auto message = net::jsonString(j, "message");
        queue([this, user, status, message] {
            listener_.OnStatusUpdate(user, status, message.has_value(), message.value_or(""));
        });
    } else if (op == "error") {
        auto error = net::jsonString(j, "error").value_or("");
        auto message = net::jsonString(j, "errorMessage").value_or("");
        queue([this, error, message] { listener_.OnChatError(error, message); });
    } else if (op == "disconnect") {
        // Nothing is queued here: the reason is only stored, and the close handler reports it when
        // the socket goes down. Operations not listed in this chain are ignored.
        closeReason_ = net::jsonString(j, "reason").value_or("Disconnected");
    }
}

// Like the other requests below, true means the frame was handed to the socket, not that the
// service accepted it; an answer comes back later through onFrame.
bool ChatClient::subscribe(const std::vector<std::string>& channels) {
    return canChat() && sendJson({{"op", "subscribe"}, {"channels", channels}});
}

bool ChatClient::unsubscribe(const std::vector<std::string>& channels) {
    return canChat() && sendJson({{"op", "unsubscribe"}, {"channels", channels}});
}

bool ChatClient::publishMessage(const std::string& channel, const std::string& message) {
    return canChat() && sendJson({{"op", "publish"}, {"channel", channel}, {"message", message}});
}

bool ChatClient::sendPrivateMessage(const std::string& userId, const std::string& message) {
    return canChat() && sendJson({{"op", "private"}, {"to", userId}, {"message", message}});
}

bool ChatClient::setOnlineStatus(int status, const std::string& message) {
    net::Json f = {{"op", "status"}, {"status", status}};
    // An empty message is left out of the frame altogether instead of being sent as an empty
    // string.
    if (!message.empty()) f["message"] = message;
    return canChat() && sendJson(f);
}

bool ChatClient::addFriends(const std::vector<std::string>& userIds) {
    return canChat() && sendJson({{"op", "addFriends"}, {"users", userIds}});
}

bool ChatClient::removeFriends(const std::vector<std::string>& userIds) {
    return canChat() && sendJson({{"op", "removeFriends"}, {"users", userIds}});
}

}  // namespace bs::services
