/*
 * Filters outgoing match events by mode, code range and presence of a sender, then hands the
 * survivors to the sender held by GameManager. The enum overload converts its code and goes
 * through the same checks.
 */
#include "config/match_event_sender.h"

#include "config/game_manager.h"
#include "platform/engine/log.h"

namespace bs {

bool isPauseOrResumeEvent(std::uint8_t code) {
    using protocol::EventCode;
    using protocol::toByte;
    return code == toByte(EventCode::OpponentPausedWaiting) ||
           code == toByte(EventCode::OpponentResumedWaiting) ||
           code == toByte(EventCode::OpponentPausedMatch) ||
           code == toByte(EventCode::OpponentResumedMatch);
}

bool raiseMatchEvent(std::uint8_t code, const protocol::EventContent& content) {
    GameManager& gm = GameManager::Instance();
    // Pause and resume codes pass even offline, but still need a sender. This test comes first, so
    // other codes are dropped offline without a log entry.
    if (gm.offlineMode && !isPauseOrResumeEvent(code)) {
        return false;  // one device, nobody to tell
    }
    if (!protocol::isGameEventCode(code)) {
        log::error("match event code out of range", static_cast<int>(code));
        return false;
    }
    if (!gm.eventSender) {
        log::warn("match event dropped, no sender", static_cast<int>(code));
        return false;
    }
    gm.eventSender->raiseEvent(code, content);
    // True means the event was handed to the sender, not that the opponent received it.
    return true;
}

bool raiseMatchEvent(protocol::EventCode code, const protocol::EventContent& content) {
    return raiseMatchEvent(protocol::toByte(code), content);
}

}  // namespace bs
