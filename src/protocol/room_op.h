#pragma once
// Operation codes, error codes and disconnect causes of the room protocol.

#include <cstdint>

namespace bs::protocol {

/// The wire version written in every frame; a peer speaking another is refused.
inline constexpr std::uint8_t kRoomProtocolVersion = 1;

/// The op of a frame. Client-to-server ops are below 64, server-to-client from 64.
/// Every op is sequenced (carries a per-direction sequence number, replayed after
/// a reconnect) except Hello, Resume, Resumed, Ack and the final Disconnected.
enum class RoomOp : std::uint8_t {
    // client -> server
    Hello = 1,              ///< first frame of a new session: version, username, token, nickname
    Resume = 2,             ///< first frame of a reconnect: resume key; ack = last seq received
    JoinLobby = 10,
    JoinRandomRoom = 11,    ///< expected custom properties
    CreateRoom = 12,        ///< name (may be empty) and options
    JoinOrCreateRoom = 13,  ///< name and options
    JoinRoom = 14,          ///< name
    SetRoomProperties = 15, ///< properties to merge
    LeaveRoom = 16,
    RaiseEvent = 17,        ///< code and content, to the other players of the room
    Disconnect = 18,        ///< ends the session at once (no resume)
    Ack = 19,               ///< both directions: only the cumulative ack field counts

    // server -> client
    Connected = 64,          ///< user id, resume key, resume window
    Resumed = 65,            ///< ack = last client seq the server has
    JoinedLobby = 66,
    RandomJoinFailed = 67,   ///< error code, message
    CreatedRoom = 68,        ///< the room (followed by JoinedRoom)
    JoinedRoom = 69,         ///< the room, own actor number, player list
    LeftRoom = 70,
    PlayerEntered = 71,      ///< the player
    PlayerLeft = 72,         ///< actor number, reason
    Event = 73,              ///< sender actor number, code, content
    OperationFailed = 74,    ///< op, error code, message
    RoomPropertiesChanged = 75,
    Disconnected = 76,       ///< cause, message; the socket closes after it
};

/// Error codes of OperationFailed, RandomJoinFailed and Disconnected texts.
enum class RoomError : std::uint16_t {
    None = 0,
    NoMatchFound = 1,
    RoomFull = 2,
    RoomClosed = 3,
    RoomNotFound = 4,
    RoomExists = 5,
    NotInRoom = 6,
    AlreadyInRoom = 7,
    ReservedEventCode = 8,
    BadContent = 9,
    InvalidRequest = 10,
    NotInLobbyState = 11,
    InsufficientCoins = 12,  ///< the player cannot pay the table's fee
    EventRefused = 13,       ///< wrong seat, wrong content or not a match event
    PropertyLocked = 14,     ///< "tbl" is fixed when the room is made
    NotReady = 15,           ///< a rack before both players are ready for a match
};

/// Why a session ended, sent in Disconnected and reported by the client.
enum class DisconnectCause : std::uint16_t {
    None = 0,
    ClientDisconnect = 1,      ///< the client asked to disconnect
    AuthenticationFailed = 2,  ///< bad token, or the username is not the token's player
    ProtocolError = 3,         ///< malformed frame, unknown op, wrong sequence
    MessageTooBig = 4,
    RateLimited = 5,           ///< too many messages per second
    QueueOverflow = 6,         ///< the client reads too slowly
    ReplayOverflow = 7,        ///< more unacknowledged messages than the seat may keep
    ResumeTimedOut = 8,        ///< no reconnect within the resume window
    ResumeRefused = 9,         ///< unknown or expired resume key
    ServerShutdown = 10,
    ConnectionLost = 11,       ///< client side: the socket broke and could not be resumed
    BackgroundTimeout = 12,    ///< client side: the app stayed paused too long
    VersionMismatch = 13,
    Replaced = 14,             ///< the same session resumed on another socket
};

/// Why a player left a room (PlayerLeft).
enum class LeaveReason : std::uint8_t {
    Left = 0,          ///< leaveRoom or a clean disconnect
    TimedOut = 1,      ///< the socket broke and no resume came in time
    Disconnected = 2,  ///< the session was ended by the server (rate, overflow, ...)
};

constexpr bool isSequenced(RoomOp op) {
    return op != RoomOp::Hello && op != RoomOp::Resume && op != RoomOp::Resumed &&
           op != RoomOp::Ack && op != RoomOp::Disconnected;
}

const char* toString(RoomError e);
const char* toString(DisconnectCause c);

}  // namespace bs::protocol
