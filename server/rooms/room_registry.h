#pragma once
// Every open room of the service, found by name or by expected properties.
// Membership changes take the registry lock and then the room's lock, so two
// concurrent joins can never seat more players than a room allows.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/room_messages.h"
#include "server/rooms/room.h"
#include "server/rooms/room_cluster.h"

namespace bs::server {
class Gauge;
}

namespace bs::server::rooms {

class RoomSession;

/// Outcome of a create or join.
struct JoinResult {
    protocol::RoomError error = protocol::RoomError::None;
    bool created = false;
    std::shared_ptr<Room> room;
    std::uint32_t actorNr = 0;
    protocol::RoomInfoMsg info;                          ///< as the joiner sees it
    std::vector<std::shared_ptr<RoomSession>> others;   ///< to be told PlayerEntered
};

/// Thread-safe. Holds rooms; rooms hold only weak references to sessions.
class RoomRegistry {
public:
    /// `roomsGauge` counts open rooms; it must outlive the registry.
    RoomRegistry(Gauge& roomsGauge, std::uint8_t maxPlayersCap);

    /// What a new room is: a match room carries a referee (table and fee).
    using RefereeMaker = std::function<std::unique_ptr<MatchReferee>()>;

    /// Creates a room; an empty name gets a unique one. `balance` is the
    /// player's coins: a match room whose fee is higher is refused.
    JoinResult create(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                      const std::string& name, protocol::RoomOptionsMsg options,
                      const RefereeMaker& referee, std::int64_t balance);
    JoinResult join(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                    const std::string& name, std::int64_t balance);
    JoinResult joinOrCreate(const std::shared_ptr<RoomSession>& session,
                            protocol::PlayerInfo player, const std::string& name,
                            protocol::RoomOptionsMsg options, const RefereeMaker& referee,
                            std::int64_t balance);
    /// Oldest visible, open, not full room whose properties include `expected`
    /// and whose fee the player can pay.
    JoinResult joinRandom(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                          const protocol::RoomProperties& expected, std::int64_t balance);

    /// Frees the seat; returns the sessions still seated (to be told PlayerLeft).
    /// An emptied room is removed.
    std::vector<std::shared_ptr<RoomSession>> leave(const std::shared_ptr<Room>& room,
                                                    std::uint32_t actorNr);

    /// Merges `props` (a None value removes the key); returns every seated
    /// session and the merged properties.
    std::vector<std::shared_ptr<RoomSession>> setProperties(const std::shared_ptr<Room>& room,
                                                            const protocol::RoomProperties& props,
                                                            protocol::RoomProperties& merged);

    std::size_t size() const;

    /// Shares the rooms with other nodes: names are unique across them, a
    /// join finds a room on any node, and match rooms wait in one queue per
    /// table. Set once, before the first session; null (the default) keeps
    /// every room to this node.
    void setCluster(std::shared_ptr<RoomCluster> cluster) { cluster_ = std::move(cluster); }
    /// Match rooms on this node that wait for a second player.
    std::vector<RoomCluster::Offer> waitingMatchRooms() const;

private:
    /// The answer that sends a player to a room on another node: a seat in
    /// a stand-in room that belongs to no registry, whose properties name
    /// the node's room address.
    JoinResult elsewhere(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                         const RoomCluster::Found& found);
    /// Tells the cluster what a seat changed: a room now full leaves the
    /// queue, a match room remembers its player.
    void afterSeat(const JoinResult& r, const std::string& player);
    JoinResult createClustered(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                               std::string name, protocol::RoomOptionsMsg options,
                               const RefereeMaker& referee, std::int64_t balance);
    JoinResult joinRandomClustered(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                                   int table, const protocol::RoomProperties& expected, std::int64_t balance);

    JoinResult seatLocked(const std::shared_ptr<Room>& room,
                          const std::shared_ptr<RoomSession>& session,
                          protocol::PlayerInfo player, std::int64_t balance);
    JoinResult createLocked(const std::shared_ptr<RoomSession>& session,
                            protocol::PlayerInfo player, std::string name,
                            protocol::RoomOptionsMsg options, const RefereeMaker& referee,
                            std::int64_t balance);
    std::string uniqueNameLocked();

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Room>> byName_;
    std::map<std::uint64_t, std::shared_ptr<Room>> visible_;  ///< by creation order
    std::uint64_t nextOrder_ = 1;
    std::mt19937_64 rng_;
    Gauge& roomsGauge_;
    std::uint8_t maxPlayersCap_;
    std::shared_ptr<RoomCluster> cluster_;
};

}  // namespace bs::server::rooms
