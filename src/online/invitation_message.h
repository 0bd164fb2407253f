#pragma once
// The private chat messages of a challenge between two friends: their text
// on the wire and how an incoming one is read. Fields are separated by ";"
// (names are not escaped). The private room of a challenge is named by the
// challenged player's backend id followed at once by the challenger's.

#include <cstdint>
#include <optional>
#include <string>

namespace bs::online {

enum class InvitationKind {
    Challenge,  ///< "INVITE_SEND;room;challenger;stake;table"
    Accept,     ///< "INVITE_ACCEPT;room;acceptor"
    Refuse,     ///< "INVITE_REJECT;room;refuser"
    Go,         ///< "INVITE_START;room;challenger"
    Withdraw,   ///< "INVITE_STOP;room;challenger"
};

struct InvitationMessage {
    InvitationKind kind = InvitationKind::Challenge;
    std::string roomName;
    std::string name;  ///< the sender's name
    std::int32_t stake = 0;        ///< Challenge only
    std::int32_t tableNumber = 0;  ///< Challenge only
};

/// The text published on "invitationsChannel" after each challenge; every
/// receiver ignores channel messages.
inline constexpr const char* kInvitationsChannel = "invitationsChannel";
inline constexpr const char* kChannelFarewell = "So Long, and Thanks for All the Fish!";

/// challenged id + challenger id, no separator.
std::string challengeRoomName(const std::string& challengedId, const std::string& challengerId);

/// The wire text of a message.
std::string invitationText(const InvitationMessage& message);

/// Reads a received text. Kinds are told apart by the first of "INVITE_SEND",
/// "INVITE_ACCEPT", "INVITE_REJECT", "INVITE_START", "INVITE_STOP" that the
/// text contains; nullopt for other texts and for malformed ones (too few
/// fields, a stake or table number that is not a decimal integer).
std::optional<InvitationMessage> parseInvitation(const std::string& text);

}  // namespace bs::online
