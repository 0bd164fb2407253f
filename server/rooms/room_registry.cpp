#include "server/rooms/room_registry.h"

#include <cstdio>

#include "server/core/metrics.h"

namespace bs::server::rooms {

using protocol::RoomError;

RoomRegistry::RoomRegistry(Gauge& roomsGauge, std::uint8_t maxPlayersCap)
    : rng_(std::random_device{}()), roomsGauge_(roomsGauge), maxPlayersCap_(maxPlayersCap) {}

std::string RoomRegistry::uniqueNameLocked() {
    for (;;) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "room-%016llx", static_cast<unsigned long long>(rng_()));
        if (!byName_.count(buf)) return buf;
    }
}

JoinResult RoomRegistry::seatLocked(const std::shared_ptr<Room>& room,
                                    const std::shared_ptr<RoomSession>& session,
                                    protocol::PlayerInfo player, std::int64_t balance) {
    JoinResult r;
    std::lock_guard lock(room->mutex);
    if (room->closed) {
        r.error = RoomError::RoomNotFound;
        return r;
    }
    if (!room->open) {
        r.error = RoomError::RoomClosed;
        return r;
    }
    if (room->full()) {
        r.error = RoomError::RoomFull;
        return r;
    }
    if (room->referee && room->referee->fee() > balance) {
        r.error = RoomError::InsufficientCoins;
        return r;
    }
    for (auto& m : room->members)
        if (auto s = m.session.lock()) r.others.push_back(std::move(s));
    player.actorNr = room->nextActorNr++;
    if (room->masterActorNr == 0) room->masterActorNr = player.actorNr;
    room->members.push_back({session, player});
    r.room = room;
    r.actorNr = player.actorNr;
    r.info = room->info(player.actorNr);
    return r;
}

JoinResult RoomRegistry::createLocked(const std::shared_ptr<RoomSession>& session,
                                      protocol::PlayerInfo player, std::string name,
                                      protocol::RoomOptionsMsg options, const RefereeMaker& makeReferee,
                                      std::int64_t balance) {
    if (name.empty()) name = uniqueNameLocked();
    if (byName_.count(name)) {
        JoinResult r;
        r.error = RoomError::RoomExists;
        return r;
    }
    auto referee = makeReferee ? makeReferee() : nullptr;
    if (referee && referee->fee() > balance) {
        JoinResult r;
        r.error = RoomError::InsufficientCoins;
        return r;
    }
    if (options.maxPlayers == 0 || options.maxPlayers > maxPlayersCap_)
        options.maxPlayers = maxPlayersCap_;
    // A match is for two.
    if (referee) options.maxPlayers = 2;
    auto room = std::make_shared<Room>(name, options, nextOrder_++);
    room->referee = std::move(referee);
    byName_.emplace(name, room);
    if (room->visible) visible_.emplace(room->order(), room);
    roomsGauge_.inc();
    auto r = seatLocked(room, session, std::move(player), balance);
    r.created = true;
    return r;
}

JoinResult RoomRegistry::create(const std::shared_ptr<RoomSession>& session,
                                protocol::PlayerInfo player, const std::string& name,
                                protocol::RoomOptionsMsg options, const RefereeMaker& referee,
                                std::int64_t balance) {
    std::lock_guard lock(mutex_);
    return createLocked(session, std::move(player), name, std::move(options), referee, balance);
}

JoinResult RoomRegistry::join(const std::shared_ptr<RoomSession>& session,
                              protocol::PlayerInfo player, const std::string& name,
                              std::int64_t balance) {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(name);
    if (it == byName_.end()) {
        JoinResult r;
        r.error = RoomError::RoomNotFound;
        return r;
    }
    return seatLocked(it->second, session, std::move(player), balance);
}

JoinResult RoomRegistry::joinOrCreate(const std::shared_ptr<RoomSession>& session,
                                      protocol::PlayerInfo player, const std::string& name,
                                      protocol::RoomOptionsMsg options, const RefereeMaker& referee,
                                      std::int64_t balance) {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(name);
    if (it != byName_.end()) return seatLocked(it->second, session, std::move(player), balance);
    return createLocked(session, std::move(player), name, std::move(options), referee, balance);
}

JoinResult RoomRegistry::joinRandom(const std::shared_ptr<RoomSession>& session,
                                    protocol::PlayerInfo player,
                                    const protocol::RoomProperties& expected, std::int64_t balance) {
    std::lock_guard lock(mutex_);
    for (auto& [order, room] : visible_) {
        bool candidate;
        {
            std::lock_guard rl(room->mutex);
            candidate = room->open && !room->full() && !room->closed && room->matches(expected) &&
                        !(room->referee && room->referee->fee() > balance);
        }
        // The registry lock is still held, so the room cannot fill in between.
        if (candidate) return seatLocked(room, session, player, balance);
    }
    JoinResult r;
    r.error = RoomError::NoMatchFound;
    return r;
}

std::vector<std::shared_ptr<RoomSession>> RoomRegistry::leave(const std::shared_ptr<Room>& room,
                                                              std::uint32_t actorNr) {
    std::vector<std::shared_ptr<RoomSession>> others;
    std::lock_guard lock(mutex_);
    bool empty;
    {
        std::lock_guard rl(room->mutex);
        auto& ms = room->members;
        for (auto it = ms.begin(); it != ms.end(); ++it) {
            if (it->info.actorNr == actorNr) {
                ms.erase(it);
                break;
            }
        }
        if (room->masterActorNr == actorNr) {
            room->masterActorNr = 0;
            for (auto& m : ms)
                if (room->masterActorNr == 0 || m.info.actorNr < room->masterActorNr)
                    room->masterActorNr = m.info.actorNr;
        }
        for (auto& m : ms)
            if (auto s = m.session.lock()) others.push_back(std::move(s));
        empty = ms.empty();
        if (empty) room->closed = true;
    }
    if (empty) {
        auto it = byName_.find(room->name());
        if (it != byName_.end() && it->second == room) {
            byName_.erase(it);
            visible_.erase(room->order());
            roomsGauge_.dec();
        }
    }
    return others;
}

std::vector<std::shared_ptr<RoomSession>> RoomRegistry::setProperties(
    const std::shared_ptr<Room>& room, const protocol::RoomProperties& props,
    protocol::RoomProperties& merged) {
    std::vector<std::shared_ptr<RoomSession>> all;
    std::lock_guard lock(mutex_);
    std::lock_guard rl(room->mutex);
    for (auto& [k, v] : props) {
        if (v.isNone()) room->properties.erase(k);
        else room->properties[k] = v;
    }
    merged = room->properties;
    for (auto& m : room->members)
        if (auto s = m.session.lock()) all.push_back(std::move(s));
    return all;
}

std::size_t RoomRegistry::size() const {
    std::lock_guard lock(mutex_);
    return byName_.size();
}

}  // namespace bs::server::rooms
