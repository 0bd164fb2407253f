#pragma once
// What the room registry asks of the other nodes when several share one
// set of players (server/cluster/ implements it on Redis): where a room by
// a name lives, and the queue of match rooms waiting for a second player at
// each table. A room lives on one node; a player sent to another node's
// room is told that node's room address and goes there.

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/room_messages.h"

namespace bs::server::rooms {

/// The room property naming the room service address of the node a room
/// lives on, in the answer that sends a player there. Only the server sets it.
inline constexpr const char* kRoomAddressProperty = "roomAddress";

class RoomCluster {
public:
    virtual ~RoomCluster() = default;

    /// A waiting match room, as queued for its table.
    struct Offer {
        int table = 0;
        std::string room;
        std::int64_t fee = 0;
        protocol::RoomProperties properties;
    };
    /// A room found through the cluster.
    struct Found {
        std::string room;
        std::string address;  ///< its node's room service address
        bool local = false;   ///< it lives on this node
    };

    /// Claims the oldest waiting room at `table` whose properties include
    /// `expected` and whose fee `balance` covers: nobody else is sent to it.
    /// Blocks for a few round trips to Redis.
    virtual std::optional<Found> claim(int table, const protocol::RoomProperties& expected,
                                       std::int64_t balance) = 0;
    /// Queues a room that waits for a second player (returns at once).
    virtual void offer(const Offer& offer) = 0;
    /// Takes the room out of its table's queue (returns at once).
    virtual void unoffer(const std::string& room) = 0;

    /// Takes `room` as a name for a room on this node; false when a room of
    /// that name lives on another node. Blocks for one round trip.
    virtual bool reserveName(const std::string& room) = 0;
    /// The name is free again (returns at once).
    virtual void releaseName(const std::string& room) = 0;
    /// Where a room that is not on this node lives. Blocks for one round trip.
    virtual std::optional<Found> locate(const std::string& room) = 0;

    /// `player` sat down in match room `room` on this node: if the node dies
    /// its unfinished matches are found and refunded from here.
    virtual void seatedInMatch(const std::string& room, const std::string& player) = 0;
    /// A prefix of generated room names that makes them unique to this node.
    virtual std::string roomNamePrefix() const = 0;
};

}  // namespace bs::server::rooms
