/*
 * Decides whether an actor may send a given match event now, and follows whose turn it is. A table
 * gives each known code its sender role and content shape; contentFits tests the shape, and
 * MatchRoles::check adds the role and the state of the current shot. check changes nothing, so
 * apply has to be called for each accepted event, in order, to keep the shooter and the shot flags
 * right. start must come before the first shooter or observer event.
 */
#include "protocol/match_rules.h"

#include <array>
#include <charconv>
#include <string_view>

namespace bs::protocol {

namespace {

using S = EventSender;
using T = ContentType;

// The codes are the numeric values of EventCode. A code without a row is refused as UnknownCode,
// so a new event needs a row here as well as its enumerator. The final `true` on the rack row lets
// that event also arrive with no content.
constexpr EventRule kRules[] = {
    {0, S::Shooter, T::VectorArray, 2},              // strike: force, point
    {5, S::Shooter, T::VectorArray, kSnapshotVectors},
    {6, S::Shooter, T::VectorArray, kSnapshotVectors},
    {7, S::Shooter, T::Rotation},
    {8, S::Shooter, T::Vector},
    {9, S::Shooter, T::Vector},
    {10, S::Observer, T::None},
    {11, S::Shooter, T::Vector},
    {12, S::Shooter, T::Vector},
    {13, S::Shooter, T::Text},
    {14, S::Shooter, T::Integer},
    {15, S::Shooter, T::Vector},
    {16, S::Shooter, T::Integer},
    {17, S::Shooter, T::Integer},
    {18, S::Shooter, T::Integer},
    {19, S::Shooter, T::None},
    {20, S::Shooter, T::None},
    {21, S::Shooter, T::Boolean},
    {22, S::Shooter, T::Integer},
    {141, S::Either, T::Integer},
    {142, S::Either, T::Integer},
    {151, S::Either, T::Integer},
    {152, S::Either, T::Integer},
    {192, S::Either, T::Integer},
    {193, S::Either, T::Text},
    {194, S::Either, T::Integer},
    {195, S::Either, T::Integer},
    {198, S::Owner, T::VectorArray, kRackVectors, true},
    {199, S::Either, T::Text},
};

// Rows by code, built once.
const std::array<const EventRule*, 256>& byCode() {
    // A function-local static is initialised once, even with several threads calling. The 256
    // slots cover every uint8_t, so lookups need no bounds check, and codes without a row stay
    // null.
    static const auto table = [] {
        std::array<const EventRule*, 256> t{};
        for (const auto& r : kRules) t[r.code] = &r;
        return t;
    }();
    return table;
}

// Accepts one to three digits, so 0 to 999. The digit test is needed because from_chars would take
// a minus sign.
bool parseSmall(std::string_view s, int& out) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

const EventRule* eventRule(std::uint8_t code) { return byCode()[code]; }

const char* toString(EventFault f) {
    switch (f) {
        case EventFault::None: return "ok";
        case EventFault::UnknownCode: return "not a match event code";
        case EventFault::WrongContent: return "wrong content for this event";
        case EventFault::WrongSeat: return "the sender does not hold the role for this event";
        case EventFault::NoShotYet: return "no shot of this turn has come to rest on both tables";
    }
    return "?";
}

// Splits at the first dash: "12-30" gives 12 and 30, while "1-2-3" fails because "2-3" is not a
// number. cueIndex may already be written when the second half fails, so use the outputs only on
// true.
bool parseReadyWithCue(std::string_view text, int& cueIndex, int& cueTime) {
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    return parseSmall(text.substr(0, dash), cueIndex) && parseSmall(text.substr(dash + 1), cueTime);
}

bool contentFits(const EventRule& rule, const EventContent& content) {
    // None is settled first because the rack row allows it beside its own type. From the type test
    // onward the content has exactly the rule's type, which is what the dereferences below rely
    // on.
    if (content.isNone()) return rule.content == ContentType::None || rule.mayBeNone;
    if (content.type() != rule.content) return false;
    if (rule.vectors > 0 && content.asVectorArray()->size() != static_cast<std::size_t>(rule.vectors))
        return false;
    if (rule.code == toByte(EventCode::PocketCalled)) {
        auto pocket = *content.asInteger();
        return pocket >= 0 && pocket <= 5;
    }
    if (rule.code == toByte(EventCode::ReadyWithCue)) {
        int index, time;
        return parseReadyWithCue(*content.asText(), index, time);
    }
    return true;
}

// The owner always shoots first, and shot flags from an earlier match are cleared.
void MatchRoles::start(int ownerActor, int otherActor) {
    owner_ = ownerActor;
    other_ = otherActor;
    shooter_ = ownerActor;
    struck_ = replayAtRest_ = false;
}

// The tests run from code to content to role to shot, and the first that fails is the one
// reported.
EventFault MatchRoles::check(int sender, std::uint8_t code, const EventContent& content) const {
    const EventRule* rule = eventRule(code);
    if (!rule) return EventFault::UnknownCode;
    if (!contentFits(*rule, content)) return EventFault::WrongContent;
    switch (rule->sender) {
        case EventSender::Either:
            break;
        case EventSender::Owner:
            if (sender != owner_) return EventFault::WrongSeat;
            break;
        case EventSender::Shooter:
            if (!started() || sender != shooter_) return EventFault::WrongSeat;
            break;
        case EventSender::Observer:
            if (!started() || sender != observer()) return EventFault::WrongSeat;
            break;
    }
    // Both events come from the shooter, so the role test alone would let them through at any
    // point of the turn.
    if ((code == toByte(EventCode::ReceiverLost) || code == toByte(EventCode::ReceiverWon)) &&
        !shotSeenByBoth())
        return EventFault::NoShotYet;
    return EventFault::None;
}

// Validates nothing, so pass it only events that check has accepted; a stray TurnToReceiver would
// hand the turn over.
void MatchRoles::apply(int sender, std::uint8_t code) {
    switch (static_cast<EventCode>(code)) {
        case EventCode::Strike:
            struck_ = true;
            replayAtRest_ = false;
            break;
        case EventCode::ReplayAtRest:
            // A report of rest without a strike before it in this turn is ignored.
            if (struck_) replayAtRest_ = true;
            break;
        case EventCode::TurnToReceiver:
            // The turn goes to whichever player did not send the event: with owner 1 and other 2,
            // a message from 1 makes 2 the shooter.
            shooter_ = sender == owner_ ? other_ : owner_;
            struck_ = replayAtRest_ = false;
            break;
        case EventCode::ShooterKeepsTurn:
            // The shooter stays, but the next shot must again be struck and come to rest before it
            // counts.
            struck_ = replayAtRest_ = false;
            break;
        default:
            break;
    }
}

}  // namespace bs::protocol
