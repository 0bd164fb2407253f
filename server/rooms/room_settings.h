#pragma once
// Knobs of the room service. Defaults suit a phone game; each can be changed
// by an environment variable (names below) for operators and tests.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace bs::server {
struct Settings;
}

namespace bs::server::rooms {

struct RoomSettings {
    /// How long a seat whose socket broke waits for its client to resume
    /// (BREAKSHOT_ROOM_RESUME_MS). Only past this does the room hear player-left.
    std::chrono::milliseconds resumeWindow{45000};
    /// Unacknowledged frames a seat keeps for replay (BREAKSHOT_ROOM_REPLAY_FRAMES);
    /// past this (or replayBytes) the seat ends with an explicit error.
    std::size_t replayFrames = 4096;
    std::size_t replayBytes = 4 * 1024 * 1024;  ///< BREAKSHOT_ROOM_REPLAY_BYTES
    /// Largest frame accepted (taken from the server's WebSocket message cap).
    std::size_t maxMessageBytes = 8 * 1024;
    /// Frames waiting to be written on one socket before it is dropped as too
    /// slow (BREAKSHOT_ROOM_QUEUE_FRAMES); its seat may still resume.
    std::size_t maxQueueFrames = 2048;
    std::size_t maxQueueBytes = 2 * 1024 * 1024;  ///< BREAKSHOT_ROOM_QUEUE_BYTES
    /// Control frames (pongs, pings, the close) waiting on one socket, in
    /// bytes (BREAKSHOT_ROOM_CONTROL_BYTES); a pong still waiting is replaced
    /// by the newest, so only a socket that does not read can reach this.
    std::size_t maxControlBytes = 1024;
    /// A write that makes no progress for this long means the client does not
    /// read: its socket is dropped (BREAKSHOT_ROOM_WRITE_STALL_MS).
    std::chrono::milliseconds writeStallTimeout{10000};
    /// Sustained messages per second a client may send, and the burst above it
    /// (BREAKSHOT_ROOM_RATE, BREAKSHOT_ROOM_BURST). Pings, pongs and closes count too.
    double ratePerSecond = 250;
    double rateBurst = 500;
    /// A silent socket is pinged after half of this and dropped after all of it.
    std::chrono::milliseconds idleTimeout{10000};
    /// Time a new socket has to send Hello or Resume.
    std::chrono::milliseconds helloTimeout{10000};
    /// An ack is sent on its own after this many unacknowledged frames or this delay.
    std::size_t ackEvery = 32;
    std::chrono::milliseconds ackDelay{100};
    /// Cap on players per room whatever the client asks.
    std::uint8_t maxPlayersCap = 16;

    /// The defaults, the server's WebSocket cap and ping period, then the environment.
    static RoomSettings fromEnvironment(const Settings& server);
};

}  // namespace bs::server::rooms
