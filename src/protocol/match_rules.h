#pragma once
// Who may send which match event, with what content, and the roles a match
// moves through. One table serves both ends: the room service refuses an
// event that breaks it, and a device can ignore one that should never have
// come (an observer's "you lost", a snapshot with a missing ball).
//
// Roles: the room owner racks (198) and breaks, so it is the first shooter.
// The shooter alone plays the table (strike, snapshots, cue, ball in hand,
// adjudication and its outcome); the turn passes to the other player only by
// the shooter's 9. The observer alone reports that its replay is at rest (10).
// Pause notices, chat, rematch, friend requests and the ready-with-cue event
// may come from either seat.

#include <cstdint>
#include <string_view>

#include "protocol/event_code.h"
#include "protocol/event_content.h"

namespace bs::protocol {

/// The seat that may send an event.
enum class EventSender : std::uint8_t {
    Shooter,   ///< the player at the table
    Observer,  ///< the player watching the replay
    Owner,     ///< the room owner, whatever the turn
    Either,
};

/// One row of the event table.
struct EventRule {
    std::uint8_t code;
    EventSender sender;
    ContentType content;
    /// Entries a vector array must have exactly (0: not an array).
    int vectors = 0;
    /// The content may also be absent (the rack may be sent empty).
    bool mayBeNone = false;
};

/// The row of `code`, or nullptr for a code that is not a match event.
const EventRule* eventRule(std::uint8_t code);

/// Why an event breaks the table (None: it fits).
enum class EventFault : std::uint8_t {
    None,
    UnknownCode,   ///< not a code of the table
    WrongContent,  ///< wrong type, wrong array length, pocket out of range, bad 199 text
    WrongSeat,     ///< the sender does not hold the role the code needs
    NoShotYet,     ///< a result (19/20) before a shot of this turn came to rest on both tables
};

const char* toString(EventFault f);

/// True when `content` is what `rule` asks for.
bool contentFits(const EventRule& rule, const EventContent& content);

/// Splits a ready-with-cue text "cueIndex-cueTime" (both decimal, 0..999).
bool parseReadyWithCue(std::string_view text, int& cueIndex, int& cueTime);

/// The roles of one match between two seats (actor numbers), as the events
/// that have passed move them. Plain value; not thread-safe.
class MatchRoles {
public:
    MatchRoles() = default;
    /// A new match: the owner racks and breaks.
    MatchRoles(int ownerActor, int otherActor) { start(ownerActor, otherActor); }
    void start(int ownerActor, int otherActor);

    bool started() const { return owner_ != 0; }
    int owner() const { return owner_; }
    int shooter() const { return shooter_; }
    int observer() const { return shooter_ == owner_ ? other_ : owner_; }
    /// The shooter of this turn has struck and the observer's replay of that
    /// shot has come to rest: the shot has been seen on both tables.
    bool shotSeenByBoth() const { return struck_ && replayAtRest_; }

    /// Whether `sender` may send `code` with `content` now.
    EventFault check(int sender, std::uint8_t code, const EventContent& content) const;
    /// Moves the roles on after an event that passed check().
    void apply(int sender, std::uint8_t code);

private:
    int owner_ = 0, other_ = 0, shooter_ = 0;
    bool struck_ = false, replayAtRest_ = false;
};

}  // namespace bs::protocol
