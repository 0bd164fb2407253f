#pragma once
// What the chat service asks of the other nodes when several share one set
// of players (server/cluster/ implements it on Redis). Without it the chat
// service serves the players connected to this node alone.

#include <map>
#include <string>
#include <vector>

namespace bs::server::chat {

class ChatCluster {
public:
    virtual ~ChatCluster() = default;

    /// A player's chat socket is now on this node, showing `status` (as
    /// friends see it) and `message`. Returns at once; the other nodes hear
    /// of it shortly after, in the order of these calls.
    virtual void announce(const std::string& user, int status, const std::string& message) = 0;
    /// The player's socket on this node is gone (not replaced here).
    virtual void withdraw(const std::string& user) = 0;

    /// Hands a private-message frame to the node holding `to`'s socket. False
    /// when no live node holds it. Blocks for one round trip to Redis.
    virtual bool sendPrivate(const std::string& to, const std::string& frame) = 0;

    struct Status {
        int status = 0;
        std::string message;
    };
    /// The status of each of `users` connected to another node; the others
    /// are left out. Blocks for one round trip to Redis.
    virtual std::map<std::string, Status> statusOf(const std::vector<std::string>& users) = 0;
};

}  // namespace bs::server::chat
