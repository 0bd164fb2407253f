/*
 * Builds the room service's settings in layers: compiled defaults first, then values taken from
 * the server's own settings, then environment variables, then lower limits. A variable that is
 * unset, empty or malformed leaves the earlier layer's value in place, so the order of the reads
 * decides what each setting falls back to.
 */
#include "server/rooms/room_settings.h"

#include <cstdlib>
#include <string>

#include <spdlog/spdlog.h>

#include "server/core/log_text.h"
#include "server/core/settings.h"

namespace bs::server::rooms {

namespace {

// The whole text must parse, so "12x" and "-1" are logged and leave `out` alone. Zero is accepted,
// and an integer T drops the fraction: "2.9" gives 2.
template <class T>
void readNumber(const char* name, T& out) {
    const char* v = std::getenv(name);
    if (!v || !*v) return;
    char* end = nullptr;
    double d = std::strtod(v, &end);
    if (end == v || *end != '\0' || d < 0) {
        spdlog::warn("rooms: ignoring {}={} (not a non-negative number)", name, logText(v));
        return;
    }
    out = static_cast<T>(d);
}

void readMillis(const char* name, std::chrono::milliseconds& out) {
    double ms = static_cast<double>(out.count());
    readNumber(name, ms);
    out = std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

RoomSettings RoomSettings::fromEnvironment(const Settings& server) {
    RoomSettings s;
    s.maxMessageBytes = server.maxWsMessageBytes;
    s.idleTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(server.pingInterval * 2);
    readMillis("BREAKSHOT_ROOM_RESUME_MS", s.resumeWindow);
    readNumber("BREAKSHOT_ROOM_REPLAY_FRAMES", s.replayFrames);
    readNumber("BREAKSHOT_ROOM_REPLAY_BYTES", s.replayBytes);
    readNumber("BREAKSHOT_ROOM_QUEUE_FRAMES", s.maxQueueFrames);
    readNumber("BREAKSHOT_ROOM_QUEUE_BYTES", s.maxQueueBytes);
    readNumber("BREAKSHOT_ROOM_CONTROL_BYTES", s.maxControlBytes);
    readNumber("BREAKSHOT_ROOM_RATE", s.ratePerSecond);
    readNumber("BREAKSHOT_ROOM_BURST", s.rateBurst);
    readMillis("BREAKSHOT_ROOM_IDLE_MS", s.idleTimeout);
    // Follows the idle read so that it inherits the override: an idle time of 6000 alone makes
    // both timeouts 6000 ms.
    s.writeStallTimeout = s.idleTimeout;
    readMillis("BREAKSHOT_ROOM_WRITE_STALL_MS", s.writeStallTimeout);
    // A pong and a close must always fit.
    if (s.maxControlBytes < 2 * 127 + 2 * 14) s.maxControlBytes = 2 * 127 + 2 * 14;
    if (s.writeStallTimeout.count() < 200) s.writeStallTimeout = std::chrono::milliseconds(200);
    if (s.replayFrames < 16) s.replayFrames = 16;
    if (s.idleTimeout.count() < 200) s.idleTimeout = std::chrono::milliseconds(200);
    return s;
}

}  // namespace bs::server::rooms
