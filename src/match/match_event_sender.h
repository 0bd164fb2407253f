#pragma once
// The one way game code sends a match event to the other device.
//
// Game code never talks to the room client directly: it calls
// raiseMatchEvent(), which hands the event to the sender installed in the
// engine's MatchState::eventSender. In an offline match nothing is sent,
// except the pause and resume events (141, 142, 151, 152), which always go
// out. Tests install a recording sender; the room-backed sender is installed
// by the room flow.

#include "protocol/event_code.h"
#include "protocol/event_content.h"

namespace bs {

class Engine;

/// Receives the events the game raises. Implementations deliver them reliably
/// and in order to the other player of the room (or record them in a test).
class MatchEventSender {
public:
    virtual ~MatchEventSender() = default;
    /// Sends one event; `content` is copied if kept.
    virtual void raiseEvent(protocol::EventCode code, const protocol::EventContent& content) = 0;
};

/// True for the pause/resume events that are sent even offline.
bool isPauseOrResumeEvent(protocol::EventCode code);

/// Hands the event to the engine's installed sender unless the match is
/// offline (and the event is not a pause/resume event). Returns true when a
/// sender took it; false when skipped offline, when no sender is installed,
/// or when the content cannot travel (a NaN or infinite float, an oversized
/// text or array; logged as an error, nothing sent).
bool raiseMatchEvent(Engine& engine, protocol::EventCode code, const protocol::EventContent& content = {});

}  // namespace bs
