#pragma once
// The referee of a match room (one made with a "tbl" property): it holds the
// roles of the match, refuses events out of role, takes both stakes when the
// owner racks and pays the prize, or refunds, once per match.
//
// The result rule:
// - The shooter's 19 ("you lost": the shooter won) or 20 ("you won": the
//   shooter lost) is the claim. It is accepted only after a shot of this
//   turn was struck by the shooter and the observer's replay of it came to
//   rest (10): a result before any shot is refused and never relayed.
// - The other device answers the claim. It agrees by its own 19/20 naming
//   the same winner (its 20 "you won" to a claimer who won, its 19 to a
//   claimer who lost), or by leaving the game-over screen (194), asking for
//   a rematch (195) or leaving the room. It disagrees by a 19/20 naming the
//   other winner: both stakes come back and the match is logged disputed.
// - With no claim, a player who leaves the room (also by staying away past
//   the resume window) loses: the one still seated is paid. A match that
//   ends with nobody left to pay, or by a server stop, is refunded and
//   logged disputed.
// Every method is called with the room's mutex held.

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/event_content.h"
#include "protocol/match_rules.h"
#include "protocol/room_op.h"

namespace bs::server {
class Store;
}

namespace bs::server::rooms {

class Room;

/// The referee's answer to one event.
struct RefereeVerdict {
    protocol::RoomError error = protocol::RoomError::None;  ///< None: relay it
    std::string why;
};

class MatchReferee {
public:
    MatchReferee(Store& store, int table, std::int64_t fee) : store_(store), table_(table), fee_(fee) {}

    int table() const { return table_; }
    std::int64_t fee() const { return fee_; }
    bool live() const { return live_; }

    /// Checks one event from `sender` and moves the match on if it passes.
    RefereeVerdict onEvent(Room& room, std::uint32_t sender, std::uint8_t code,
                           const protocol::EventContent& content);
    /// `actor` has left the room (already removed from its members).
    /// `stopping`: the server is shutting down.
    void onLeave(Room& room, std::uint32_t actor, bool stopping);

private:
    std::uint32_t otherOf(std::uint32_t actor) const { return actor == actorA_ ? actorB_ : actorA_; }
    const std::string& userOf(std::uint32_t actor) const { return actor == actorA_ ? userA_ : userB_; }
    RefereeVerdict startMatch(Room& room, std::uint32_t sender);
    /// Ends the live match: `winner` (an actor) is paid, 0 refunds both.
    void settle(std::uint32_t winner, const std::string& note);

    Store& store_;
    int table_;
    std::int64_t fee_;

    std::uint32_t readyMask_ = 0;  ///< bit 0: owner ready, bit 1: the other
    std::uint32_t readyActors_[2] = {0, 0};
    int matchesPlayed_ = 0;

    bool live_ = false;
    std::string matchId_;
    std::uint32_t actorA_ = 0, actorB_ = 0;  ///< A is the owner
    std::string userA_, userB_;
    protocol::MatchRoles roles_;
    std::uint32_t claimer_ = 0;  ///< who sent the result (0: none yet)
    std::uint32_t claimedWinner_ = 0;
};

}  // namespace bs::server::rooms
