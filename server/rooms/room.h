#pragma once
// One room of the room service: its options, custom properties and seats.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/room_messages.h"
#include "server/rooms/match_referee.h"

namespace bs::server::rooms {

class RoomSession;

/// A seat: the session sitting in it and the player it shows to the room.
struct RoomMember {
    std::weak_ptr<RoomSession> session;
    protocol::PlayerInfo info;
};

/// Shared by the registry and the sessions seated in it. Every field is
/// guarded by `mutex`, which is held briefly and never across a send.
class Room {
public:
    Room(std::string name, const protocol::RoomOptionsMsg& options, std::uint64_t order);

    const std::string& name() const { return name_; }
    std::uint64_t order() const { return order_; }  ///< creation order, oldest first

    /// Fills `out` with the live sessions of every seat except `actorNr`.
    void others(std::uint32_t actorNr, std::vector<std::shared_ptr<RoomSession>>& out) const;

    // ---- the rest is for the registry, with `mutex` held ----
    mutable std::mutex mutex;
    std::uint8_t maxPlayers = 2;
    bool visible = true;
    bool open = true;
    bool closed = false;  ///< emptied and removed from the registry
    protocol::RoomProperties properties;
    std::vector<std::string> lobbyProperties;
    std::vector<RoomMember> members;
    std::uint32_t masterActorNr = 0;
    std::uint32_t nextActorNr = 1;
    /// Set for a match room (made with a "tbl" property): its fee and referee.
    std::unique_ptr<MatchReferee> referee;

    bool full() const { return maxPlayers != 0 && members.size() >= maxPlayers; }
    /// The room as a client sees it, for the seat `ownActorNr`.
    protocol::RoomInfoMsg info(std::uint32_t ownActorNr) const;
    /// True when every expected property is present with an equal value.
    bool matches(const protocol::RoomProperties& expected) const;

private:
    std::string name_;
    std::uint64_t order_;
};

}  // namespace bs::server::rooms
