#pragma once
// This server's membership of a cluster of nodes that share one PostgreSQL
// database and one Redis: chat presence and private messages routed to the
// node holding the receiver's socket, the directory of rooms and the
// matchmaking queues, and the clean-up after a node that died.
//
// In Redis (every key starts "bs:"):
//   node:<id>           this node's room address; expires after the presence
//                       lifetime unless refreshed (the node's heartbeat)
//   presence:<player>   "<node> <status> <message>" of a connected chat socket,
//                       with the same lifetime, refreshed while it stays
//   room:<name>         "<node> <address>" of every room on a node
//   mm:<table>          match rooms waiting for a second player, oldest first
//   resv:<room>         a waiting room claimed by a player on their way to it
//   nodes, node-rooms:<id>, node-players:<id>
//                       the match rooms and players of each node, so that a
//                       surviving node can refund what a dead one left
// Channels: "bs:to:<id>" (frames for one node), "bs:status" (presence changes).
//
// A node's id is derived from its room address, so a node restarted on the
// same address is the same node and settles its own leftovers at start.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/chat/chat_cluster.h"
#include "server/cluster/redis_client.h"
#include "server/cluster/redis_subscriber.h"
#include "server/rooms/room_cluster.h"

namespace bs::server {
class Store;
namespace chat {
class ChatService;
}
namespace rooms {
class RoomRegistry;
}
}  // namespace bs::server

namespace bs::server::cluster {

class ClusterNode final : public chat::ChatCluster, public rooms::RoomCluster {
public:
    struct Options {
        RedisUrl redis;
        std::string roomAddress;  ///< "ws://host:port/rooms" that clients of other nodes connect to
        /// Lifetime of presence and of the node's heartbeat: shorter than the
        /// chat ping interval, so a dead node's players are gone within it.
        std::chrono::milliseconds presenceTtl{3000};
        std::chrono::milliseconds commandTimeout{250};
    };

    /// `store` must outlive the node.
    ClusterNode(Options options, Store& store);
    ~ClusterNode() override;  ///< stops

    /// Joins the cluster: reaches Redis, takes this node's heartbeat (waiting
    /// for a dead predecessor's to lapse), refunds what a previous run on
    /// this address left unfinished, and subscribes. The services must
    /// outlive the node (stop() first). Returns the reason on failure.
    std::string start(chat::ChatService& chat, rooms::RoomRegistry& rooms);
    /// Leaves: deletes the heartbeat, ends the threads. Idempotent.
    void stop();

    const std::string& nodeId() const { return id_; }

    // ---- chat::ChatCluster ----
    void announce(const std::string& user, int status, const std::string& message) override;
    void withdraw(const std::string& user) override;
    bool sendPrivate(const std::string& to, const std::string& frame) override;
    std::map<std::string, Status> statusOf(const std::vector<std::string>& users) override;

    // ---- rooms::RoomCluster ----
    std::optional<Found> claim(int table, const protocol::RoomProperties& expected,
                               std::int64_t balance) override;
    void offer(const Offer& offer) override;
    void unoffer(const std::string& room) override;
    bool reserveName(const std::string& room) override;
    void releaseName(const std::string& room) override;
    std::optional<Found> locate(const std::string& room) override;
    void seatedInMatch(const std::string& room, const std::string& player) override;
    std::string roomNamePrefix() const override { return "room-" + id_ + "-"; }

    /// The id a node serving `roomAddress` has.
    static std::string idFor(const std::string& roomAddress);

private:
    /// Runs `work` on the background thread, in call order.
    template <class F>
    void background(F&& work);
    void scheduleTick();
    void tick();
    void onMessage(const std::string& channel, const std::string& message);
    /// Refunds the matches left staked in rooms of node `id`; returns how many.
    std::size_t settleNode(const std::string& id);
    void nodeGone(const std::string& id);
    /// Writes every local player's presence again and tells the other nodes
    /// (after Redis lost it, or pub/sub was away).
    void republish(const std::vector<std::string>& users);
    std::string entryFor(const Offer& offer) const;

    Options options_;
    Store& store_;
    std::string id_;
    chat::ChatService* chat_ = nullptr;
    rooms::RoomRegistry* rooms_ = nullptr;

    RedisClient fast_;        ///< commands a request waits for
    RedisClient background_;  ///< everything else, from the background thread
    RedisSubscriber subscriber_;
    boost::asio::io_context bgIo_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> bgWork_;
    boost::asio::steady_timer tickTimer_;
    std::thread bgThread_;
    std::atomic<bool> running_{false};

    std::mutex mutex_;
    std::map<std::string, Status> local_;                  ///< players whose chat socket is here
    std::map<std::string, std::string> remote_;            ///< player -> node, as last heard
    std::set<std::string> nodes_;                          ///< other nodes heard of
    std::map<std::string, int> missed_;                    ///< node -> heartbeat checks missed in a row
    std::map<std::string, std::pair<int, std::string>> offered_;  ///< room -> (table, queue entry)
};

}  // namespace bs::server::cluster
