#pragma once
// The codes of the match events two devices exchange through their room.
// Codes 0 to 199 belong to the game; the room service refuses 200 and above.

#include <cstdint>

namespace bs::protocol {

/// One byte on the wire. The names say what the event means to its receiver.
enum class EventCode : std::uint8_t {
    Strike = 0,                       ///< vector array of 2: force, application point
    Snapshot = 5,                     ///< 48 vectors while the balls move
    FinalSnapshot = 6,                ///< 48 vectors once all balls rest
    CueRotation = 7,                  ///< rotation of the cue
    CuePosition = 8,                  ///< vector: cue world position (power pull)
    TurnToReceiver = 9,               ///< vector: cue position; the receiver's turn starts
    ReplayAtRest = 10,                ///< none: the observer's replay has stopped
    SpinMarker = 11,                  ///< vector: spin marker local position
    ShooterKeepsTurn = 12,            ///< vector: cue position
    FoulMessage = 13,                 ///< text: the foul message; ball in hand
    CueBallPickedUpBeforeBreak = 14,  ///< integer 1
    CueBallMoved = 15,                ///< vector: cue ball world position
    CueBallPutDown = 16,              ///< integer 1
    CueBallPickedUp = 17,             ///< integer 1
    FirstShotAdjudicated = 18,        ///< integer 1
    ReceiverLost = 19,                ///< none
    ReceiverWon = 20,                 ///< none
    GroupsAssigned = 21,              ///< boolean: the receiver's group is solids
    PocketCalled = 22,                ///< integer: pocket index 0 to 5
    OpponentPausedWaiting = 141,      ///< integer 1 (waiting screen)
    OpponentResumedWaiting = 142,     ///< integer 1 (waiting screen)
    OpponentPausedMatch = 151,        ///< integer 1 (match)
    OpponentResumedMatch = 152,       ///< integer 1 (match)
    FriendRequest = 192,              ///< integer 1
    ChatMessage = 193,                ///< text: the message
    LeftGameOver = 194,               ///< integer 1
    RematchRequest = 195,             ///< integer 1
    Rack = 198,                       ///< vector array of 15 ball positions
    ReadyWithCue = 199,               ///< text: "cueIndex-cueTime"
};

/// The first code the room service refuses.
inline constexpr std::uint8_t kFirstReservedEventCode = 200;

/// Balls on the table, and the entries of one snapshot (position, velocity,
/// angular velocity per ball).
inline constexpr int kBallCount = 16;
inline constexpr int kSnapshotVectors = 3 * kBallCount;
/// Entries of a rack: the positions of balls 1 to 15.
inline constexpr int kRackVectors = kBallCount - 1;

/// True for a code the room service relays (0 to 199).
constexpr bool isGameEventCode(std::uint8_t code) { return code < kFirstReservedEventCode; }

constexpr std::uint8_t toByte(EventCode code) { return static_cast<std::uint8_t>(code); }

}  // namespace bs::protocol
