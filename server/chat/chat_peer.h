#pragma once
// One signed-in chat connection as the chat service sees it.

#include <string>

namespace bs::server::chat {

class ChatPeer {
public:
    virtual ~ChatPeer() = default;
    /// Queues one text frame. Thread-safe; the send happens on the peer's strand.
    virtual void deliver(std::string frame) = 0;
    /// Sends a {"op":"disconnect"} notice with `reason`, then closes. Thread-safe.
    virtual void disconnect(std::string reason) = 0;
    /// The player id this connection authenticated as ("" before that).
    virtual const std::string& userId() const = 0;
};

}  // namespace bs::server::chat
