/*
 * Seats players in rooms, creates and removes those rooms, and hands back the sessions to notify.
 * A new room goes into byName_ and, when visible, into visible_; both maps are guarded by mutex_,
 * while members and properties are guarded by the room's own mutex. Where both are held, mutex_ is
 * taken first, and new code must keep that order. With cluster_ set, names are also reserved
 * across nodes and waiting match rooms are offered to other nodes. A player whose room lies on
 * another node gets a private one-seat room carrying that node's address.
 */
#include "server/rooms/room_registry.h"

#include <cstdio>

#include "server/core/metrics.h"
#include "server/rooms/match_referee.h"

namespace bs::server::rooms {

using protocol::RoomError;

namespace {
// With a cluster, an integer under this key sends joinRandom to that table's queue. Otherwise it
// is matched like the other expected properties.
const std::string kTableProperty = "tbl";
}  // namespace

RoomRegistry::RoomRegistry(Gauge& roomsGauge, std::uint8_t maxPlayersCap)
    : rng_(std::random_device{}()), roomsGauge_(roomsGauge), maxPlayersCap_(maxPlayersCap) {}

// Caller holds mutex_, which guards both rng_ and byName_. The draw is padded to 16 hex digits, so
// 255 gives room-00000000000000ff without a cluster. Only this node's names are checked here;
// createClustered reserves the result across nodes.
std::string RoomRegistry::uniqueNameLocked() {
    for (;;) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng_()));
        // Among several nodes a generated name carries the node's id.
        std::string name = (cluster_ ? cluster_->roomNamePrefix() : std::string("room-")) + buf;
        if (!byName_.count(name)) return name;
    }
}

// Caller holds mutex_ but not room->mutex, which is locked here. The checks run before anything
// changes, so a refusal leaves the room as it was and names the first reason found.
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
    // A balance equal to the fee is enough: with a fee of 100, 100 passes and 99 is refused.
    if (room->referee && room->referee->fee() > balance) {
        r.error = RoomError::InsufficientCoins;
        return r;
    }
    // Collected before the newcomer is added, so others holds just the players already there. A
    // member whose session has expired is skipped but keeps its entry until leave removes it.
    for (auto& m : room->members)
        if (auto s = m.session.lock()) r.others.push_back(std::move(s));
    // Numbers come from a counter and are not reused after a leave, so an old actorNr cannot point
    // at a later player. A master number of 0 means there is none yet, and the newcomer takes the
    // role.
    player.actorNr = room->nextActorNr++;
    if (room->masterActorNr == 0) room->masterActorNr = player.actorNr;
    room->members.push_back({session, player});
    r.room = room;
    r.actorNr = player.actorNr;
    r.info = room->info(player.actorNr);
    return r;
}

// Caller holds mutex_ from the name check to the insertion, so two calls cannot both enter the
// same name. The name and fee checks come before the maps and the gauge are touched, so failing
// them leaves no trace.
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
    options.customProperties.erase(kRoomAddressProperty);  // the server's alone
    // The referee is made only once the name is known to be free. A missing maker, or one that
    // returns null, gives an ordinary room without a fee.
    auto referee = makeReferee ? makeReferee() : nullptr;
    if (referee && referee->fee() > balance) {
        JoinResult r;
        r.error = RoomError::InsufficientCoins;
        return r;
    }
    // Zero asks for the largest room allowed. With a cap of 8, both 0 and 12 become 8, while 5
    // stays 5.
    if (options.maxPlayers == 0 || options.maxPlayers > maxPlayersCap_)
        options.maxPlayers = maxPlayersCap_;
    // A match is for two.
    if (referee) options.maxPlayers = 2;
    auto room = std::make_shared<Room>(name, options, nextOrder_++);
    room->referee = std::move(referee);
    byName_.emplace(name, room);
    // A hidden room is reachable by name only, because joinRandom and waitingMatchRooms walk
    // visible_.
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
    // Branches before locking, since createClustered takes mutex_ itself and must not hold it
    // while the name is being reserved.
    if (cluster_) return createClustered(session, std::move(player), name, std::move(options), referee, balance);
    std::lock_guard lock(mutex_);
    return createLocked(session, std::move(player), name, std::move(options), referee, balance);
}

JoinResult RoomRegistry::join(const std::shared_ptr<RoomSession>& session,
                              protocol::PlayerInfo player, const std::string& name,
                              std::int64_t balance) {
    // Copied first because player is moved into seatLocked, and afterSeat needs the id afterwards.
    const std::string who = player.userId;
    {
        std::lock_guard lock(mutex_);
        auto it = byName_.find(name);
        if (it != byName_.end()) {
            auto r = seatLocked(it->second, session, std::move(player), balance);
            if (cluster_) afterSeat(r, who);
            return r;
        }
    }
    if (cluster_) {
        // Asked outside the lock: it waits for Redis.
        if (auto found = cluster_->locate(name); found && !found->local)
            return elsewhere(session, std::move(player), *found);
    }
    JoinResult r;
    r.error = RoomError::RoomNotFound;
    return r;
}

// A room that exists but refuses the player, for example because it is full, returns that error;
// no second room is made. Without a cluster, lookup and creation share one lock, so of two
// simultaneous calls with the same name the later one finds the first one's room.
JoinResult RoomRegistry::joinOrCreate(const std::shared_ptr<RoomSession>& session,
                                      protocol::PlayerInfo player, const std::string& name,
                                      protocol::RoomOptionsMsg options, const RefereeMaker& referee,
                                      std::int64_t balance) {
    if (cluster_) {
        {
            std::lock_guard lock(mutex_);
            if (byName_.count(name)) {
                const std::string who = player.userId;
                auto r = seatLocked(byName_[name], session, std::move(player), balance);
                afterSeat(r, who);
                return r;
            }
        }
        if (auto found = cluster_->locate(name); found && !found->local)
            return elsewhere(session, std::move(player), *found);
        // Not here and nowhere else: made here, unless another node took the
        // name meanwhile (then the player goes there).
        return createClustered(session, std::move(player), name, std::move(options), referee, balance);
    }
    std::lock_guard lock(mutex_);
    auto it = byName_.find(name);
    if (it != byName_.end()) return seatLocked(it->second, session, std::move(player), balance);
    return createLocked(session, std::move(player), name, std::move(options), referee, balance);
}

JoinResult RoomRegistry::joinRandom(const std::shared_ptr<RoomSession>& session,
                                    protocol::PlayerInfo player,
                                    const protocol::RoomProperties& expected, std::int64_t balance) {
    // Among several nodes a match table's waiting rooms are found through
    // its queue alone, so a room claimed by a player on their way from
    // another node is not given to someone else here meanwhile.
    if (cluster_) {
        auto t = expected.find(kTableProperty);
        // A value that is not an integer names no queue, so the search falls through to this
        // node's visible rooms.
        if (t != expected.end() && t->second.asInteger())
            return joinRandomClustered(session, std::move(player), *t->second.asInteger(), expected, balance);
    }
    std::lock_guard lock(mutex_);
    for (auto& [order, room] : visible_) {
        bool candidate;
        {
            // This inner scope releases the room's mutex before seatLocked locks it again. Rooms
            // the player cannot afford are passed over here, so they end in NoMatchFound rather
            // than InsufficientCoins.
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

// Removes the player and returns the sessions that remain, for the caller to notify. An actorNr
// that is not in the room removes nobody. Both locks are held while the room is emptied and marked
// closed, so no join can slip in before it leaves the maps.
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
        // The lowest remaining number becomes master: if 1 leaves 4, 2 and 3 behind, the loop
        // takes 4 and then 2. It stays 0 when nobody is left.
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
        // The name alone is not enough. A one-seat room from elsewhere is never in byName_, and a
        // repeated leave may find a newer room under the same name; neither may remove that entry,
        // lower the gauge or release the name.
        if (it != byName_.end() && it->second == room) {
            byName_.erase(it);
            visible_.erase(room->order());
            roomsGauge_.dec();
            if (cluster_) {
                cluster_->unoffer(room->name());
                cluster_->releaseName(room->name());
            }
        }
    }
    return others;
}

// Merges props into the room and returns every live session, the caller's included, along with the
// full result in merged. Keys not mentioned are kept and a none value deletes: a=1, b=2 updated
// with a=none, c=3 becomes b=2, c=3.
std::vector<std::shared_ptr<RoomSession>> RoomRegistry::setProperties(
    const std::shared_ptr<Room>& room, const protocol::RoomProperties& props,
    protocol::RoomProperties& merged) {
    std::vector<std::shared_ptr<RoomSession>> all;
    std::lock_guard lock(mutex_);
    std::lock_guard rl(room->mutex);
    for (auto& [k, v] : props) {
        if (k == kRoomAddressProperty) continue;  // the server's alone
        if (v.isNone()) room->properties.erase(k);
        else room->properties[k] = v;
    }
    // A waiting match room is queued with its properties: queued anew.
    if (cluster_ && room->referee) {
        if (room->open && room->visible && !room->full())
            cluster_->offer({room->referee->table(), room->name(), room->referee->fee(), room->properties});
        else
            cluster_->unoffer(room->name());
    }
    merged = room->properties;
    for (auto& m : room->members)
        if (auto s = m.session.lock()) all.push_back(std::move(s));
    return all;
}

// ---------------------------------------------------------------- several nodes

JoinResult RoomRegistry::elsewhere(const std::shared_ptr<RoomSession>& session, protocol::PlayerInfo player,
                                   const RoomCluster::Found& found) {
    protocol::RoomOptionsMsg o;
    o.maxPlayers = 1;
    o.visible = false;
    o.customProperties[kRoomAddressProperty] = protocol::EventContent(found.address);
    auto room = std::make_shared<Room>(found.room, o, 0);
    JoinResult r;
    std::lock_guard lock(room->mutex);
    player.actorNr = room->nextActorNr++;
    room->masterActorNr = player.actorNr;
    room->members.push_back({session, player});
    r.room = room;
    r.actorNr = player.actorNr;
    r.info = room->info(player.actorNr);
    return r;
}

// Tells the cluster about a successful seat and does nothing after a failed one. Needs cluster_
// set, and the caller must not hold the room's mutex, which is taken here just long enough to read
// the two flags.
void RoomRegistry::afterSeat(const JoinResult& r, const std::string& player) {
    if (r.error != RoomError::None || !r.room) return;
    bool full, match;
    {
        std::lock_guard rl(r.room->mutex);
        full = r.room->full();
        match = r.room->referee != nullptr;
    }
    if (full) cluster_->unoffer(r.room->name());
    if (match) cluster_->seatedInMatch(r.room->name(), player);
}

// Works in three steps: pick and check the name under mutex_, reserve it with no lock held, then
// create under mutex_ again. The name is settled in the first step so that the reserved name and
// the room's name are the same.
JoinResult RoomRegistry::createClustered(const std::shared_ptr<RoomSession>& session,
                                         protocol::PlayerInfo player, std::string name,
                                         protocol::RoomOptionsMsg options, const RefereeMaker& referee,
                                         std::int64_t balance) {
    {
        std::lock_guard lock(mutex_);
        if (name.empty()) name = uniqueNameLocked();
        if (byName_.count(name)) {
            JoinResult r;
            r.error = RoomError::RoomExists;
            return r;
        }
    }
    // The name must be free on every node; asked outside the lock.
    if (!cluster_->reserveName(name)) {
        JoinResult r;
        r.error = RoomError::RoomExists;
        return r;
    }
    const std::string who = player.userId;
    JoinResult r;
    {
        std::lock_guard lock(mutex_);
        // Checks byName_ again, since another call may have entered the name while the lock was
        // released.
        r = createLocked(session, std::move(player), name, std::move(options), referee, balance);
    }
    if (r.error != RoomError::None) {
        // After RoomExists the name belongs to a room already listed here, so its reservation must
        // stay. After a refusal such as InsufficientCoins no room was entered, and the reservation
        // made above is given back.
        if (r.error != RoomError::RoomExists) cluster_->releaseName(name);
        return r;
    }
    afterSeat(r, who);
    RoomCluster::Offer offer;
    bool waits;
    {
        std::lock_guard rl(r.room->mutex);
        // Read afresh because the room has been joinable since mutex_ was released and may already
        // be full. The offer is copied under the room's lock and sent after it.
        waits = r.room->referee && r.room->visible && r.room->open && !r.room->full();
        if (waits) offer = {r.room->referee->table(), name, r.room->referee->fee(), r.room->properties};
    }
    if (waits) cluster_->offer(offer);
    return r;
}

JoinResult RoomRegistry::joinRandomClustered(const std::shared_ptr<RoomSession>& session,
                                             protocol::PlayerInfo player, int table,
                                             const protocol::RoomProperties& expected,
                                             std::int64_t balance) {
    const std::string who = player.userId;
    // A claimed room of this node may have filled or closed meanwhile: then
    // the next one.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Claimed with no lock held; the guard below ends with each pass, so a continue releases
        // mutex_ before the next claim.
        auto found = cluster_->claim(table, expected, balance);
        if (!found) break;
        if (!found->local) return elsewhere(session, std::move(player), *found);
        std::lock_guard lock(mutex_);
        auto it = byName_.find(found->room);
        if (it == byName_.end()) continue;
        bool fits;
        {
            std::lock_guard rl(it->second->mutex);
            // Properties may have changed through setProperties since the room was offered, so
            // they are compared again before seating.
            fits = it->second->matches(expected);
        }
        if (!fits) continue;
        // Passes a copy of player, because a refused seat leads to another attempt that still
        // needs it. After four misses the answer is NoMatchFound.
        auto r = seatLocked(it->second, session, player, balance);
        if (r.error != RoomError::None) continue;
        afterSeat(r, who);
        return r;
    }
    JoinResult r;
    r.error = RoomError::NoMatchFound;
    return r;
}

// Lists the visible match rooms where one player waits for an opponent. It is a snapshot: once the
// locks are released, a listed room may fill or close.
std::vector<RoomCluster::Offer> RoomRegistry::waitingMatchRooms() const {
    std::vector<RoomCluster::Offer> out;
    std::lock_guard lock(mutex_);
    for (auto& [order, room] : visible_) {
        std::lock_guard rl(room->mutex);
        if (room->referee && room->open && !room->closed && !room->full() && room->members.size() == 1)
            out.push_back({room->referee->table(), room->name(), room->referee->fee(), room->properties});
    }
    return out;
}

// Counts hidden rooms too, but not the one-seat rooms made by elsewhere.
std::size_t RoomRegistry::size() const {
    std::lock_guard lock(mutex_);
    return byName_.size();
}

}  // namespace bs::server::rooms
