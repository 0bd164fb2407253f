#include "match/match_event_sender.h"

#include "match/match_state.h"
#include "platform/engine/log.h"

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
    if (!gm.eventSender) {
        log::warn("match event dropped, no sender", static_cast<int>(code));
        return false;
    }
    gm.eventSender->raiseEvent(code, content);
    return true;
}

}  // namespace bs
