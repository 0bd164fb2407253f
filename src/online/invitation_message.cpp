/*
 * Turns challenge messages into text and back, with one table pairing kinds and tags for both
 * directions. Parsing settles the kind first, then splits the text and checks the field count and
 * numbers, so a malformed text gives nullopt and not a half-filled message.
 */
#include "online/invitation_message.h"

#include <charconv>
#include <vector>

namespace bs::online {

namespace {

struct KindName {
    InvitationKind kind;
    const char* tag;
};
// The order the kinds are looked for in a received text.
constexpr KindName kKinds[] = {
    {InvitationKind::Challenge, "INVITE_SEND"},  {InvitationKind::Accept, "INVITE_ACCEPT"},
    {InvitationKind::Refuse, "INVITE_REJECT"},   {InvitationKind::Go, "INVITE_START"},
    {InvitationKind::Withdraw, "INVITE_STOP"},
};

// Empty parts are kept, so field positions hold: "a;;b" gives "a", "" and "b". The result has at
// least one element, even for an empty text.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        auto end = text.find(';', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return out;
        at = end + 1;
    }
}

std::optional<std::int32_t> decimal(const std::string& s) {
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "12x". "-5" passes, "+5" does not, and a value beyond 32 bits sets `ec`.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string challengeRoomName(const std::string& challengedId, const std::string& challengerId) {
    // The order matters: ids "12" and "34" give "1234", so both players must put the challenged
    // one first to meet in one room.
    return challengedId + challengerId;
}

std::string invitationText(const InvitationMessage& m) {
    const char* tag = "";
    for (const auto& k : kKinds)
        if (k.kind == m.kind) tag = k.tag;
    std::string out = std::string(tag) + ";" + m.roomName + ";" + m.name;
    if (m.kind == InvitationKind::Challenge)
        out += ";" + std::to_string(m.stake) + ";" + std::to_string(m.tableNumber);
    return out;
}

std::optional<InvitationMessage> parseInvitation(const std::string& text) {
    const KindName* kind = nullptr;
    for (const auto& k : kKinds)
        if (text.find(k.tag) != std::string::npos) {
            kind = &k;
            break;
        }
    if (!kind) return std::nullopt;
    const auto fields = split(text);
    InvitationMessage m;
    m.kind = kind->kind;
    if (m.kind == InvitationKind::Challenge) {
        // Further fields are ignored: "INVITE_SEND;r;Ann;50;2;x" still reads as stake 50 and table
        // 2.
        if (fields.size() < 5) return std::nullopt;
        auto stake = decimal(fields[3]);
        auto table = decimal(fields[4]);
        if (!stake || !table) return std::nullopt;
        m.stake = *stake;
        m.tableNumber = *table;
    } else if (fields.size() < 3) {
        return std::nullopt;
    }
    m.roomName = fields[1];
    m.name = fields[2];
    return m;
}

}  // namespace bs::online
