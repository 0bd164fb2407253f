#pragma once
// Payloads of the room protocol's frames, with their encoders and decoders.
// Strings are u16-length-prefixed UTF-8; properties are a u16 count of
// (key string, content) pairs; contents use ContentCodec.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/event_content.h"
#include "protocol/room_op.h"

namespace bs::protocol {

/// Custom properties of a room, sorted by key.
using RoomProperties = std::map<std::string, EventContent>;

/// Limits both sides enforce when decoding.
inline constexpr std::size_t kMaxNameBytes = 128;   ///< room names, user ids, nicknames, versions
inline constexpr std::size_t kMaxTokenBytes = 256;
inline constexpr std::size_t kMaxPropertyKeys = 32;
inline constexpr std::size_t kMaxKeyBytes = 64;
inline constexpr std::size_t kMaxMessageText = 512;
inline constexpr std::size_t kMaxPlayersPerRoom = 16;

struct HelloMsg {
    std::string appVersion;
    std::string username;  ///< must be the player the token belongs to
    std::string token;     ///< room-service token from the backend (a secret: never logged)
    std::string nickname;
};

struct ResumeMsg {
    std::string resumeKey;  ///< from Connected (a secret: never logged)
    /// The last sequence number the client had sent before the break (0:
    /// not told). Frames up to it are the backlog it resends, not new traffic.
    std::uint32_t lastSent = 0;
};

struct RoomOptionsMsg {
    std::uint8_t maxPlayers = 2;  ///< 0 means no limit (capped by the server)
    bool visible = true;          ///< listed in the lobby and found by random join
    bool open = true;
    RoomProperties customProperties;
    std::vector<std::string> lobbyProperties;  ///< keys listed in the lobby
};

/// CreateRoom and JoinOrCreateRoom.
struct CreateRoomMsg {
    std::string name;  ///< empty: the service picks one (CreateRoom only)
    RoomOptionsMsg options;
};

/// JoinRoom.
struct JoinRoomMsg {
    std::string name;
};

/// JoinRandomRoom (expected), SetRoomProperties, RoomPropertiesChanged.
struct PropertiesMsg {
    RoomProperties properties;
};

struct RaiseEventMsg {
    std::uint8_t code = 0;
    EventContent content;
};

struct ConnectedMsg {
    std::string userId;
    std::string resumeKey;
    std::uint32_t resumeWindowMs = 0;
};

struct PlayerInfo {
    std::uint32_t actorNr = 0;
    std::string userId;
    std::string nickname;
    friend bool operator==(const PlayerInfo&, const PlayerInfo&) = default;
};

/// CreatedRoom and JoinedRoom.
struct RoomInfoMsg {
    std::string name;
    std::uint8_t maxPlayers = 0;
    bool visible = true;
    bool open = true;
    RoomProperties customProperties;
    std::vector<std::string> lobbyProperties;
    std::uint32_t masterActorNr = 0;
    std::uint32_t ownActorNr = 0;
    std::vector<PlayerInfo> players;
};

struct PlayerEnteredMsg {
    PlayerInfo player;
};

struct PlayerLeftMsg {
    std::uint32_t actorNr = 0;
    LeaveReason reason = LeaveReason::Left;
};

struct EventMsg {
    std::uint32_t senderActorNr = 0;
    std::uint8_t code = 0;
    EventContent content;
};

/// OperationFailed and RandomJoinFailed.
struct FailedMsg {
    RoomOp op = RoomOp::Ack;
    RoomError error = RoomError::None;
    std::string message;
};

struct DisconnectedMsg {
    DisconnectCause cause = DisconnectCause::None;
    std::string message;
};

/// Encoders return the payload; decoders return false for malformed,
/// truncated or oversized payloads (and for trailing bytes).
class RoomMessages {
public:
    static std::string encode(const HelloMsg& m);
    static std::string encode(const ResumeMsg& m);
    static std::string encode(const CreateRoomMsg& m);
    static std::string encode(const JoinRoomMsg& m);
    static std::string encode(const PropertiesMsg& m);
    static std::string encode(const RaiseEventMsg& m);
    static std::string encode(const ConnectedMsg& m);
    static std::string encode(const RoomInfoMsg& m);
    static std::string encode(const PlayerEnteredMsg& m);
    static std::string encode(const PlayerLeftMsg& m);
    static std::string encode(const EventMsg& m);
    static std::string encode(const FailedMsg& m);
    static std::string encode(const DisconnectedMsg& m);

    static bool decode(std::string_view p, HelloMsg& m);
    static bool decode(std::string_view p, ResumeMsg& m);
    static bool decode(std::string_view p, CreateRoomMsg& m);
    static bool decode(std::string_view p, JoinRoomMsg& m);
    static bool decode(std::string_view p, PropertiesMsg& m);
    static bool decode(std::string_view p, RaiseEventMsg& m);
    static bool decode(std::string_view p, ConnectedMsg& m);
    static bool decode(std::string_view p, RoomInfoMsg& m);
    static bool decode(std::string_view p, PlayerEnteredMsg& m);
    static bool decode(std::string_view p, PlayerLeftMsg& m);
    static bool decode(std::string_view p, EventMsg& m);
    static bool decode(std::string_view p, FailedMsg& m);
    static bool decode(std::string_view p, DisconnectedMsg& m);

    /// Builds an Event payload from already validated content bytes, so the
    /// server relays what it received without decoding it twice.
    static std::string encodeEvent(std::uint32_t senderActorNr, std::uint8_t code,
                                   std::string_view contentBytes);
};

}  // namespace bs::protocol
