#pragma once
// Notifications of the chat client. They run on the main thread, from
// ChatClient::service().

#include <string>
#include <vector>

namespace bs::services {

class ChatListener {
public:
    virtual ~ChatListener() = default;
    /// Signed in to the chat service.
    virtual void OnConnected() {}
    /// The connection ended (or never came up); `reason` is the service's
    /// reason ("InvalidToken", "LoggedInElsewhere", "ServerShutdown", ...) or
    /// the transport's error text.
    virtual void OnDisconnected(const std::string& reason) { (void)reason; }
    virtual void OnSubscribed(const std::vector<std::string>& channels) { (void)channels; }
    virtual void OnUnsubscribed(const std::vector<std::string>& channels) { (void)channels; }
    /// Messages published on a channel, in arrival order.
    virtual void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                               const std::vector<std::string>& messages) {
        (void)channel, (void)senders, (void)messages;
    }
    /// A private message; the sender also receives its own copy.
    virtual void OnPrivateMessage(const std::string& sender, const std::string& message,
                                  const std::string& receiver) {
        (void)sender, (void)message, (void)receiver;
    }
    /// A presence friend's status (0 offline, 2 online, ...).
    virtual void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                                const std::string& message) {
        (void)user, (void)status, (void)gotMessage, (void)message;
    }
    /// The service refused a request ("NotSubscribed", "UserOffline", ...).
    virtual void OnChatError(const std::string& error, const std::string& message) {
        (void)error, (void)message;
    }
};

}  // namespace bs::services
