#include "match/match_event_sender.h"

#include "match/match_state.h"
#include "protocol/content_codec.h"
#include "platform/engine/log.h"

#include <string>

namespace bs {

bool isPauseOrResumeEvent(protocol::EventCode code) {
    using protocol::EventCode;
    return code == EventCode::OpponentPausedWaiting || code == EventCode::OpponentResumedWaiting ||
           code == EventCode::OpponentPausedMatch || code == EventCode::OpponentResumedMatch;
}

bool raiseMatchEvent(Engine& engine, protocol::EventCode code, const protocol::EventContent& content) {
    MatchState& gm = MatchState::of(engine);
    if (gm.offlineMode && !isPauseOrResumeEvent(code)) {
        return false;  // one device, nobody to tell
    }
    if (!protocol::isGameEventCode(protocol::toByte(code))) {
        log::error("match event code out of range", static_cast<int>(code));
        return false;
    }
    // A NaN or an infinity would be refused by the room service and the
    // event lost on the way; a position or a snapshot must never leave with one.
    if (const auto bad = protocol::ContentCodec::validate(content); bad != protocol::ContentError::None) {
        log::error("match event not sent, its content cannot travel",
                   std::to_string(static_cast<int>(code)) + ": " + protocol::toString(bad));
        return false;
    }
    if (!gm.eventSender) {
        log::warn("match event dropped, no sender", static_cast<int>(code));
        return false;
    }
    gm.eventSender->raiseEvent(code, content);
    return true;
}

}  // namespace bs
