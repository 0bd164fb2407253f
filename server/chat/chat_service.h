#pragma once
// The chat service on "/chat": channels, private messages and presence of
// friends, over WebSocket text frames carrying JSON.
//
// Client to server ("op" names the request):
//   auth        {"username","token"}        first frame, within 10 s
//   subscribe   {"channels":[...]}          -> subscribed
//   unsubscribe {"channels":[...]}          -> unsubscribed
//   publish     {"channel","message"}       -> message to every subscriber (the sender too)
//   private     {"to","message"}            -> private to the receiver and a copy to the sender
//   status      {"status":int,"message"?}   -> status to every user watching this one
//   addFriends / removeFriends {"users":[...]}  add answers each friend's current status
// Server to client: connected, subscribed, unsubscribed, message, private,
//   status {"user","status"}, error {"error","errorMessage"}, disconnect {"reason"}.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/chat/chat_cluster.h"
#include "server/chat/chat_peer.h"
#include "server/core/routes.h"

namespace bs::server {
struct ServerContext;
}

namespace bs::server::chat {

/// Presence numbers clients use: 0 offline, 1 invisible, 2 online, 3 away,
/// 4 do not disturb, 5 looking for a group, 6 playing.
constexpr int kStatusOffline = 0;
constexpr int kStatusInvisible = 1;
constexpr int kStatusOnline = 2;

class ChatService {
public:
    /// `ctx` must outlive the service and every chat connection.
    explicit ChatService(ServerContext& ctx);

    /// Takes over an upgrade request's socket and its connection slot.
    void accept(PlainStream&& stream, HttpRequest&& request, ConnectionSlot&& slot);
    void accept(TlsStream&& stream, HttpRequest&& request, ConnectionSlot&& slot);
    /// Tells every connection the server is going away and closes it.
    void stop();

    // ---- used by the connections (thread-safe) ----------------------------
    /// Registers an authenticated peer; an older connection of the same user
    /// is told "LoggedInElsewhere" and closed.
    void join(const std::shared_ptr<ChatPeer>& peer);
    /// Removes the peer everywhere and tells its watchers it went offline.
    void leave(const std::shared_ptr<ChatPeer>& peer);
    /// Subscribes up to the per-socket cap; returns the channels now
    /// subscribed among those asked for, and sets `capped` when some were refused.
    std::vector<std::string> subscribe(const std::shared_ptr<ChatPeer>& peer,
                                       const std::vector<std::string>& channels, bool& capped);
    std::vector<std::string> unsubscribe(const std::shared_ptr<ChatPeer>& peer,
                                         const std::vector<std::string>& channels);
    /// False when the sender is not subscribed to the channel.
    bool publish(const std::shared_ptr<ChatPeer>& peer, const std::string& channel,
                 const std::string& message);
    enum class PrivateResult { Sent, Offline, NotFriends };
    /// Only to a player on the sender's friends list (the backend's).
    PrivateResult sendPrivate(const std::shared_ptr<ChatPeer>& peer, const std::string& to,
                              const std::string& message);
    void setStatus(const std::shared_ptr<ChatPeer>& peer, int status, const std::string& message);
    /// Watches the presence of those `users` who are on the peer's friends
    /// list, up to the per-socket cap; returns the users refused.
    std::vector<std::string> addFriends(const std::shared_ptr<ChatPeer>& peer,
                                        const std::vector<std::string>& users);
    void removeFriends(const std::shared_ptr<ChatPeer>& peer,
                       const std::vector<std::string>& users);

    ServerContext& context() { return ctx_; }

    // ---- several nodes (server/cluster/) ----------------------------------
    /// Shares presence and private messages with the other nodes. Set once,
    /// before the first connection; null (the default) serves this node alone.
    void setCluster(std::shared_ptr<ChatCluster> cluster) { cluster_ = std::move(cluster); }
    /// A private frame another node routed here for `to` (dropped when `to`
    /// is no longer connected here). Thread-safe.
    void deliverPrivate(const std::string& to, const std::string& frame);
    /// `user`, connected to another node, shows `status` now: its watchers
    /// here hear it, unless the user's socket is on this node. Thread-safe.
    void remoteStatus(const std::string& user, int status, const std::string& message);
    /// `user` signed in to chat on another node: the socket here goes
    /// ("LoggedInElsewhere"). Thread-safe.
    void kick(const std::string& user);

private:
    /// `quiet`: the user is online on another node, so watchers hear nothing.
    void leave(const std::shared_ptr<ChatPeer>& peer, bool quiet);
    /// The backend's friends list decides; asked without the service lock held.
    bool isFriend(const std::string& player, const std::string& other);

    struct Presence {
        int status = kStatusOnline;
        std::string message;
    };
    // Status as friends see it: invisible shows as offline.
    static int visible(int status) { return status == kStatusInvisible ? kStatusOffline : status; }
    std::string statusFrame(const std::string& user, int status, const std::string& message) const;

    ServerContext& ctx_;
    std::shared_ptr<ChatCluster> cluster_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::map<std::string, std::shared_ptr<ChatPeer>> users_;
    std::map<std::string, Presence> presence_;
    std::map<std::string, std::set<std::shared_ptr<ChatPeer>>> channels_;
    std::map<ChatPeer*, std::set<std::string>> subscriptions_;
    std::map<std::string, std::set<std::string>> watchers_;  // watched user -> watchers
    std::map<ChatPeer*, std::set<std::string>> watching_;    // peer -> users it watches
};

}  // namespace bs::server::chat
