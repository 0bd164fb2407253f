/*
 * Answers questions about a room's seats and settings: who else is connected, how the room looks
 * to one player, and whether it fits a search.
 */
#include "server/rooms/room.h"

namespace bs::server::rooms {

Room::Room(std::string name, const protocol::RoomOptionsMsg& options, std::uint64_t order)
    : maxPlayers(options.maxPlayers),
      visible(options.visible),
      open(options.open),
      properties(options.customProperties),
      lobbyProperties(options.lobbyProperties),
      name_(std::move(name)),
      order_(order) {}

// Takes the mutex itself, so the caller must not hold it, whereas info and matches expect it held.
// Appends to out without clearing it.
void Room::others(std::uint32_t actorNr, std::vector<std::shared_ptr<RoomSession>>& out) const {
    std::lock_guard lock(mutex);
    for (auto& m : members) {
        if (m.info.actorNr == actorNr) continue;
        // A seat whose session object is gone is skipped.
        if (auto s = m.session.lock()) out.push_back(std::move(s));
    }
}

protocol::RoomInfoMsg Room::info(std::uint32_t ownActorNr) const {
    protocol::RoomInfoMsg i;
    i.name = name_;
    i.maxPlayers = maxPlayers;
    i.visible = visible;
    i.open = open;
    i.customProperties = properties;
    i.lobbyProperties = lobbyProperties;
    i.masterActorNr = masterActorNr;
    i.ownActorNr = ownActorNr;
    for (auto& m : members) i.players.push_back(m.info);
    return i;
}

// An empty expectation matches, and properties not asked for are ignored.
bool Room::matches(const protocol::RoomProperties& expected) const {
    for (auto& [k, v] : expected) {
        auto it = properties.find(k);
        if (it == properties.end() || !(it->second == v)) return false;
    }
    return true;
}

}  // namespace bs::server::rooms
