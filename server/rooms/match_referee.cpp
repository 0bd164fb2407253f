/*
 * Decides for each event of a match room whether it may be relayed, and moves the match and its
 * stakes along. Ready events from both seats fill a mask, and the owner's rack then opens the
 * match in the store. Events tied to a role must pass the role checks, and a result becomes a
 * claim that waits for the other device. Answers and departures both end the match through settle.
 */
#include "server/rooms/match_referee.h"

#include <random>

#include <spdlog/spdlog.h>

#include "protocol/event_code.h"
#include "server/core/log_text.h"
#include "server/rooms/room.h"
#include "server/store/store.h"

namespace bs::server::rooms {

using namespace protocol;

namespace {

RefereeVerdict refuse(RoomError e, std::string why) { return {e, std::move(why)}; }

// Joins room name, match number and 16 random hex digits, as in hall/1/ and the digits. The random
// part tells matches apart when a room name is used again. The generator is per thread, so it
// needs no lock.
std::string matchIdFor(const std::string& room, int n) {
    static thread_local std::mt19937_64 rng(std::random_device{}());
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    return room + "/" + std::to_string(n) + "/" + suffix;
}

// The pointer leads into room.members, so it holds only until that vector changes.
const RoomMember* memberOf(const Room& room, std::uint32_t actor) {
    for (auto& m : room.members)
        if (m.info.actorNr == actor) return &m;
    return nullptr;
}

/// True when the ready-with-cue text names the cue the sender really uses.
bool readyMatchesUsedCue(Store& store, const std::string& userId, const std::string& text) {
    int index = 0, time = 0;
    if (!parseReadyWithCue(text, index, time)) return false;
    auto data = store.userData(userId);
    auto it = data.find("UsedCue");
    std::string used = it == data.end() ? "'0';'0';'0';'0'" : it->second.value;
    // "'i';'p';'a';'t'": the first and the last number are what 199 carries.
    std::vector<int> parts;
    std::string digits;
    // The added semicolon closes the last number, and quotes are skipped: '3';'1';'0';'7' gives 3,
    // 1, 0, 7 and matches index 3 with time 7.
    for (char c : used + ";") {
        if (c >= '0' && c <= '9') digits += c;
        else if (c == ';') {
            // An empty field becomes -1, so it cannot pass for a 0.
            parts.push_back(digits.empty() ? -1 : std::atoi(digits.c_str()));
            digits.clear();
        }
    }
    return parts.size() == 4 && parts[0] == index && parts[3] == time;
}

}  // namespace

RefereeVerdict MatchReferee::onEvent(Room& room, std::uint32_t sender, std::uint8_t code,
                                     const EventContent& content) {
    const EventRule* rule = eventRule(code);
    if (!rule) return refuse(RoomError::EventRefused, "event " + std::to_string(code) + ": " +
                                                          toString(EventFault::UnknownCode));
    if (!contentFits(*rule, content))
        return refuse(RoomError::EventRefused,
                      "event " + std::to_string(code) + ": " + toString(EventFault::WrongContent));
    const auto ev = static_cast<EventCode>(code);
    const bool result = ev == EventCode::ReceiverLost || ev == EventCode::ReceiverWon;

    // The other device's answer to a claimed result.
    if (live_ && claimer_ != 0 && sender != claimer_) {
        if (result) {
            // 19 from the answering side says the claimer lost: it won itself.
            std::uint32_t named = ev == EventCode::ReceiverLost ? sender : claimer_;
            // If actor 1 claimed with 19, claimedWinner_ is 1: a 20 from actor 2 names 1 and pays,
            // a 19 names 2 and refunds.
            if (named == claimedWinner_) settle(claimedWinner_, "both devices agree");
            else settle(0, "the devices disagree on the winner");
            return {};
        }
        if (ev == EventCode::LeftGameOver || ev == EventCode::RematchRequest) {
            // settle clears live_ and raises matchesPlayed_, which is what lets the 195 case below
            // count this same event.
            settle(claimedWinner_, "the other device went on from the game-over screen");
            // falls through: 195 also counts towards the next match below
        }
    }

    switch (ev) {
        case EventCode::ReadyWithCue: {
            const RoomMember* m = memberOf(room, sender);
            if (!m || !readyMatchesUsedCue(store_, m->info.userId, *content.asText()))
                return refuse(RoomError::EventRefused, "event 199 does not name the cue in use");
            // Only the first match is readied by 199; later ones need 195 from both sides.
            if (matchesPlayed_ == 0 && !live_) {
                readyMask_ |= sender == room.masterActorNr ? 1u : 2u;
                readyActors_[sender == room.masterActorNr ? 0 : 1] = sender;
            }
            return {};
        }
        case EventCode::RematchRequest:
            if (matchesPlayed_ > 0 && !live_) {
                readyMask_ |= sender == room.masterActorNr ? 1u : 2u;
                readyActors_[sender == room.masterActorNr ? 0 : 1] = sender;
            }
            return {};
        case EventCode::Rack:
            if (sender != room.masterActorNr)
                return refuse(RoomError::EventRefused, "event 198: only the room owner racks");
            return startMatch(room, sender);
        default:
            break;
    }

    if (rule->sender == EventSender::Either) return {};
    if (result && !live_)
        return refuse(RoomError::EventRefused, "event " + std::to_string(code) + ": the match is over");
    if (auto fault = roles_.check(static_cast<int>(sender), code, content); fault != EventFault::None)
        return refuse(RoomError::EventRefused, "event " + std::to_string(code) + ": " + toString(fault));
    if (result) {
        // The other player's result has already returned above, so this is the claimer repeating
        // itself.
        if (claimer_ != 0)
            return refuse(RoomError::EventRefused, "event " + std::to_string(code) +
                                                       ": the result was already given");
        claimer_ = sender;
        claimedWinner_ = ev == EventCode::ReceiverLost ? sender : otherOf(sender);
        // With the other device already gone, nobody is left to answer.
        if (!memberOf(room, otherOf(sender))) settle(claimedWinner_, "the opponent had left");
        return {};
    }
    roles_.apply(static_cast<int>(sender), code);
    return {};
}

// Opens the match in the store first and changes the referee's own state only when that succeeds,
// so after a refusal the ready marks stand and the owner can rack again.
RefereeVerdict MatchReferee::startMatch(Room& room, std::uint32_t sender) {
    if (live_) return refuse(RoomError::NotReady, "event 198: a match is already running");
    if (room.members.size() != 2 || readyMask_ != 3u)
        return refuse(RoomError::NotReady, "event 198: both players must be ready first");
    const RoomMember* owner = memberOf(room, sender);
    const RoomMember* other = nullptr;
    for (auto& m : room.members)
        if (m.info.actorNr != sender) other = &m;
    // The mask alone does not prove that the seated opponent is ready. Say actor 1 leaves and
    // actor 2, ready in slot 1, becomes owner and readies again in slot 0: the mask is 3 though
    // newcomer actor 3 has sent nothing. Comparing 3 with slot 1 catches it.
    if (!owner || !other || other->info.actorNr != readyActors_[1])
        return refuse(RoomError::NotReady, "event 198: both players must be ready first");
    MatchRecord rec;
    rec.matchId = matchIdFor(room.name(), matchesPlayed_ + 1);
    rec.room = room.name();
    rec.table = table_;
    rec.fee = fee_;
    rec.playerA = owner->info.userId;
    rec.playerB = other->info.userId;
    auto st = store_.openMatch(rec);
    if (st == StoreStatus::Insufficient)
        return refuse(RoomError::InsufficientCoins, "event 198: a player cannot pay the table's fee");
    if (st != StoreStatus::Ok) return refuse(RoomError::InvalidRequest, "event 198: the stakes could not be taken");
    live_ = true;
    matchId_ = rec.matchId;
    actorA_ = sender;
    actorB_ = other->info.actorNr;
    // Kept apart from the member list, since the winner may have left it by the time of payment.
    userA_ = rec.playerA;
    userB_ = rec.playerB;
    roles_.start(static_cast<int>(actorA_), static_cast<int>(actorB_));
    claimer_ = claimedWinner_ = 0;
    readyMask_ = 0;
    readyActors_[0] = readyActors_[1] = 0;
    spdlog::info("rooms: match {} staked {} each at table {}", logText(matchId_), fee_, table_);
    return {};
}

void MatchReferee::onLeave(Room& room, std::uint32_t actor, bool stopping) {
    for (auto& a : readyActors_)
        if (a == actor) a = 0;
    // Rebuilt from the slots rather than by clearing one bit, as one actor may fill both.
    readyMask_ = (readyActors_[0] ? 1u : 0u) | (readyActors_[1] ? 2u : 0u);
    if (!live_ || (actor != actorA_ && actor != actorB_)) return;
    // Comes before the claim check, so a shutdown refunds even a match with a claimed winner.
    if (stopping) return settle(0, "the server stopped");
    if (claimer_ != 0) {
        // The claimer going away changes nothing: its opponent still answers.
        if (actor != claimer_) settle(claimedWinner_, "the opponent left after the result");
        return;
    }
    std::uint32_t remaining = otherOf(actor);
    if (memberOf(room, remaining)) settle(remaining, "the opponent left the match");
    else settle(0, "the room ended without a result");
}

// Clearing live_ before the store call makes a second call for the same match return at once. If
// the store fails, the match still counts as played and is not tried again here; the error log
// keeps its id.
void MatchReferee::settle(std::uint32_t winner, const std::string& note) {
    if (!live_) return;
    live_ = false;
    ++matchesPlayed_;
    std::string winnerId = winner ? userOf(winner) : std::string();
    auto st = store_.settleMatch(matchId_, winnerId, note);
    if (st != StoreStatus::Ok) {
        spdlog::error("rooms: match {} could not be settled ({})", logText(matchId_),
                      static_cast<int>(st));
        return;
    }
    // The logged prize is both stakes: a fee of 50 shows as 100.
    if (winner) spdlog::info("rooms: match {} paid {} to {}: {}", logText(matchId_), 2 * fee_, winnerId, note);
    else spdlog::warn("rooms: match {} disputed, both stakes refunded: {}", logText(matchId_), note);
}

}  // namespace bs::server::rooms
