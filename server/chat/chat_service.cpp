/*
 * Keeps track of the players whose chat sockets are on this node and passes status changes,
 * channel messages and private messages between them. One mutex guards the maps, which come in
 * mirrored pairs: channels to peers and peers to channels, watched players to watchers and back,
 * so both sides of a pair must change together. The methods pick their targets under the lock as
 * shared pointers, then release it before they deliver frames or call the cluster. A connection
 * enters through join() and must end in leave(), which takes it out of every map. With a cluster
 * set, statuses and private messages also travel between nodes; channel messages stay on this one.
 */
#include "server/chat/chat_service.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/chat/chat_session.h"
#include "server/core/server_context.h"

namespace bs::server::chat {

using json = nlohmann::json;

ChatService::ChatService(ServerContext& ctx) : ctx_(ctx) {}

// The local pointer is gone when this returns, so the session lives on only through references
// that start() sets up.
void ChatService::accept(PlainStream&& stream, HttpRequest&& request, ConnectionSlot&& slot) {
    auto s = std::make_shared<ChatSession<PlainStream>>(*this, std::move(stream), std::move(slot));
    s->start(std::move(request));
}

void ChatService::accept(TlsStream&& stream, HttpRequest&& request, ConnectionSlot&& slot) {
    auto s = std::make_shared<ChatSession<TlsStream>>(*this, std::move(stream), std::move(slot));
    s->start(std::move(request));
}

bool ChatService::isFriend(const std::string& player, const std::string& other) {
    // A note to oneself is no one else's business.
    return player == other || ctx_.store.isFriend(player, other);
}

// Sets the flag and copies the peers under one lock, so a concurrent join() is either in the copy
// or sees `stopped_` and is turned away. The entries in `users_` stay until leave() removes them.
void ChatService::stop() {
    std::vector<std::shared_ptr<ChatPeer>> peers;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (auto& [id, p] : users_) peers.push_back(p);
    }
    for (auto& p : peers) p->disconnect("ServerShutdown");
}

// An empty message leaves the field out altogether. dump() throws on text that is not valid UTF-8,
// so `message` must be valid by the time it gets here.
std::string ChatService::statusFrame(const std::string& user, int status,
                                     const std::string& message) const {
    json f = {{"op", "status"}, {"user", user}, {"status", status}};
    if (!message.empty()) f["message"] = message;
    return f.dump();
}

// Makes `peer` the player's one connection on this node. The userId() must already be set, since
// every map entry made here is keyed by it.
void ChatService::join(const std::shared_ptr<ChatPeer>& peer) {
    std::shared_ptr<ChatPeer> previous;
    std::vector<std::shared_ptr<ChatPeer>> notify;
    std::string frame;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            peer->disconnect("ServerShutdown");
            return;
        }
        auto& slot = users_[peer->userId()];
        previous = slot;
        slot = peer;
        // A fresh entry: the status and message set on a replaced connection do not carry over.
        presence_[peer->userId()] = Presence{};
        frame = statusFrame(peer->userId(), kStatusOnline, "");
        // Watchers are held by player id, so each is looked up for its current socket; one without
        // a socket here is passed over.
        for (auto& w : watchers_[peer->userId()])
            if (auto it = users_.find(w); it != users_.end()) notify.push_back(it->second);
        ctx_.metrics.gauge("bs_connections{service=\"chat\"}").set(
            static_cast<std::int64_t>(users_.size()));
    }
    if (previous) {
        // Must come after the swap above. As `users_` now names the new peer, leave() clears the
        // old one's subscriptions and watches, then returns before it touches presence, tells
        // friends or withdraws from the cluster.
        leave(previous);
        previous->disconnect("LoggedInElsewhere");
    }
    if (cluster_) cluster_->announce(peer->userId(), kStatusOnline, "");
    for (auto& n : notify) n->deliver(frame);
}

void ChatService::leave(const std::shared_ptr<ChatPeer>& peer) { leave(peer, false); }

// Can be called again for the same peer: the second call finds nothing left and returns at the
// `users_` check, without a second notice. `quiet` holds back the offline notice to friends on
// this node.
void ChatService::leave(const std::shared_ptr<ChatPeer>& peer, bool quiet) {
    std::vector<std::shared_ptr<ChatPeer>> notify;
    std::string frame;
    {
        std::lock_guard lock(mutex_);
        for (auto& ch : subscriptions_[peer.get()]) {
            auto it = channels_.find(ch);
            if (it == channels_.end()) continue;
            it->second.erase(peer);
            if (it->second.empty()) channels_.erase(it);
        }
        // The key is a raw address, so the entry has to go with the peer; a later connection
        // allocated at the same address would otherwise inherit it.
        subscriptions_.erase(peer.get());
        for (auto& u : watching_[peer.get()]) {
            auto it = watchers_.find(u);
            if (it == watchers_.end()) continue;
            it->second.erase(peer->userId());
            if (it->second.empty()) watchers_.erase(it);
        }
        watching_.erase(peer.get());
        auto it = users_.find(peer->userId());
        // A replaced connection leaves quietly: its user is still online.
        if (it == users_.end() || it->second != peer) return;
        users_.erase(it);
        // Read before the entry is erased. A player whom friends already saw as offline causes no
        // further offline notice.
        int was = visible(presence_[peer->userId()].status);
        presence_.erase(peer->userId());
        if (was != kStatusOffline && !quiet) {
            frame = statusFrame(peer->userId(), kStatusOffline, "");
            if (auto w = watchers_.find(peer->userId()); w != watchers_.end())
                for (auto& id : w->second)
                    if (auto u = users_.find(id); u != users_.end()) notify.push_back(u->second);
        }
        ctx_.metrics.gauge("bs_connections{service=\"chat\"}").set(
            static_cast<std::int64_t>(users_.size()));
    }
    // Also when quiet: the cluster drops the entry only where it still names this node.
    if (cluster_) cluster_->withdraw(peer->userId());
    for (auto& n : notify) n->deliver(frame);
}

// Returns the channels the peer is now in, including those it already had. With a limit of 2 and
// "a" held, asking for "a", "b", "c" returns "a" and "b" and sets `capped`.
std::vector<std::string> ChatService::subscribe(const std::shared_ptr<ChatPeer>& peer,
                                                const std::vector<std::string>& channels,
                                                bool& capped) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> done;
    capped = false;
    auto& mine = subscriptions_[peer.get()];
    for (auto& ch : channels) {
        if (!mine.count(ch) && mine.size() >= ctx_.settings.chatMaxSubscriptions) {
            capped = true;
            // Goes on instead of stopping, so channels already held are still confirmed when they
            // come later in the list.
            continue;
        }
        channels_[ch].insert(peer);
        mine.insert(ch);
        done.push_back(ch);
    }
    return done;
}

std::vector<std::string> ChatService::unsubscribe(const std::shared_ptr<ChatPeer>& peer,
                                                  const std::vector<std::string>& channels) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> done;
    for (auto& ch : channels) {
        auto it = channels_.find(ch);
        // A channel the peer is not in, or one named twice, is left out of the answer: the second
        // erase removes nothing.
        if (it == channels_.end() || !it->second.erase(peer)) continue;
        if (it->second.empty()) channels_.erase(it);
        subscriptions_[peer.get()].erase(ch);
        done.push_back(ch);
    }
    return done;
}

// Only a subscriber may publish; others get false. The sender is among the targets, so its own
// message comes back to it as well.
bool ChatService::publish(const std::shared_ptr<ChatPeer>& peer, const std::string& channel,
                          const std::string& message) {
    std::vector<std::shared_ptr<ChatPeer>> targets;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(channel);
        if (it == channels_.end() || !it->second.count(peer)) return false;
        targets.assign(it->second.begin(), it->second.end());
    }
    std::string frame =
        json{{"op", "message"}, {"channel", channel}, {"sender", peer->userId()}, {"message", message}}
            .dump();
    for (auto& t : targets) t->deliver(frame);
    ctx_.metrics.counter("bs_chat_messages_total{kind=\"channel\"}").inc();
    return true;
}

ChatService::PrivateResult ChatService::sendPrivate(const std::shared_ptr<ChatPeer>& peer,
                                                    const std::string& to,
                                                    const std::string& message) {
    // Asked before anything else, so a stranger learns nothing, not even
    // whether the player is online.
    if (!isFriend(peer->userId(), to)) return PrivateResult::NotFriends;
    std::shared_ptr<ChatPeer> target;
    {
        std::lock_guard lock(mutex_);
        auto it = users_.find(to);
        if (it != users_.end()) target = it->second;
    }
    std::string frame =
        json{{"op", "private"}, {"sender", peer->userId()}, {"to", to}, {"message", message}}.dump();
    // A socket on this node is preferred; the cluster is asked, at the cost of a round trip, only
    // when there is none.
    if (target) {
        target->deliver(frame);
    } else if (!cluster_ || !cluster_->sendPrivate(to, frame)) {
        return PrivateResult::Offline;
    }
    // The sender gets a copy as confirmation, except in a note to oneself on this same connection,
    // which has already received it.
    if (target != peer) peer->deliver(frame);
    ctx_.metrics.counter("bs_chat_messages_total{kind=\"private\"}").inc();
    return PrivateResult::Sent;
}

// Stores the status as given but sends out what visible() makes of it, to friends here and to the
// cluster alike. Code that reads `presence_` for others must apply visible() too.
void ChatService::setStatus(const std::shared_ptr<ChatPeer>& peer, int status,
                            const std::string& message) {
    std::vector<std::shared_ptr<ChatPeer>> notify;
    std::string frame;
    {
        std::lock_guard lock(mutex_);
        auto& p = presence_[peer->userId()];
        p.status = status;
        p.message = message;
        frame = statusFrame(peer->userId(), visible(status), message);
        if (auto w = watchers_.find(peer->userId()); w != watchers_.end())
            for (auto& id : w->second)
                if (auto u = users_.find(id); u != users_.end()) notify.push_back(u->second);
    }
    if (cluster_) cluster_->announce(peer->userId(), visible(status), message);
    for (auto& n : notify) n->deliver(frame);
}

// Starts watching the given players, sends `peer` the current status of each accepted one, and
// returns those refused, whether as non-friends or for want of room. The peer's own id is skipped
// and appears in neither group.
std::vector<std::string> ChatService::addFriends(const std::shared_ptr<ChatPeer>& peer,
                                                 const std::vector<std::string>& users) {
    std::vector<std::string> frames;
    std::vector<std::string> refused;
    std::vector<std::string> friends;
    for (auto& u : users) {
        if (u == peer->userId()) continue;
        if (isFriend(peer->userId(), u))
            friends.push_back(u);
        else
            refused.push_back(u);
    }
    // Friends connected to other nodes are asked for once, before the lock.
    std::map<std::string, ChatCluster::Status> elsewhere;
    if (cluster_) {
        std::vector<std::string> unknown;
        {
            std::lock_guard lock(mutex_);
            for (auto& u : friends)
                if (!presence_.count(u)) unknown.push_back(u);
        }
        elsewhere = cluster_->statusOf(unknown);
    }
    {
        std::lock_guard lock(mutex_);
        auto& watched = watching_[peer.get()];
        for (auto& u : friends) {
            // With a limit of 2 and one player watched, two new friends give one watch and one
            // refusal. A player already watched takes no new place and gets its status sent again.
            if (!watched.count(u) && watched.size() >= ctx_.settings.chatMaxSubscriptions) {
                refused.push_back(u);
                continue;
            }
            // Registered under the same lock that reads the status, so a change on this node
            // either shows in the status read here or finds the watcher in place.
            watchers_[u].insert(peer->userId());
            watched.insert(u);
            // Looked up afresh, because the player may have connected here during the cluster
            // call; the local entry then wins over the cluster's answer.
            auto it = presence_.find(u);
            auto there = elsewhere.find(u);
            if (it == presence_.end() && there != elsewhere.end())
                frames.push_back(statusFrame(u, there->second.status, there->second.message));
            else if (it == presence_.end())
                frames.push_back(statusFrame(u, kStatusOffline, ""));
            else
                frames.push_back(statusFrame(u, visible(it->second.status), it->second.message));
        }
    }
    for (auto& f : frames) peer->deliver(std::move(f));
    return refused;
}

// The receiving end of a private message from another node. The frame is dropped if the player has
// left meanwhile, and it is not passed on again.
void ChatService::deliverPrivate(const std::string& to, const std::string& frame) {
    std::shared_ptr<ChatPeer> target;
    {
        std::lock_guard lock(mutex_);
        auto it = users_.find(to);
        if (it == users_.end()) return;
        target = it->second;
    }
    // Counted once, by the sender's node.
    target->deliver(frame);
}

// The status arrives as friends may see it, so visible() is not applied. It is not stored either,
// which is why addFriends() asks the cluster.
void ChatService::remoteStatus(const std::string& user, int status, const std::string& message) {
    std::vector<std::shared_ptr<ChatPeer>> notify;
    {
        std::lock_guard lock(mutex_);
        // The socket here is the one that counts (it may be about to be kicked).
        if (users_.count(user)) return;
        if (auto w = watchers_.find(user); w != watchers_.end())
            for (auto& id : w->second)
                if (auto u = users_.find(id); u != users_.end()) notify.push_back(u->second);
    }
    if (notify.empty()) return;
    std::string frame = statusFrame(user, status, message);
    for (auto& n : notify) n->deliver(frame);
}

void ChatService::kick(const std::string& user) {
    std::shared_ptr<ChatPeer> peer;
    {
        std::lock_guard lock(mutex_);
        auto it = users_.find(user);
        if (it == users_.end()) return;
        peer = it->second;
    }
    // Leaves first, so a later leave() for this connection finds it gone and does not report the
    // player offline. If a new connection has replaced it since the look-up, that one stays.
    leave(peer, true);
    peer->disconnect("LoggedInElsewhere");
}

// Undoes addFriends() on both maps, which also frees places under the limit. Names that are not
// watched do no harm, and no frame is sent.
void ChatService::removeFriends(const std::shared_ptr<ChatPeer>& peer,
                                const std::vector<std::string>& users) {
    std::lock_guard lock(mutex_);
    for (auto& u : users) {
        if (auto it = watchers_.find(u); it != watchers_.end()) {
            it->second.erase(peer->userId());
            if (it->second.empty()) watchers_.erase(it);
        }
        watching_[peer.get()].erase(u);
    }
}

}  // namespace bs::server::chat
