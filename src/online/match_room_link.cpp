#include "online/match_room_link.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <cstdio>

#include "config/static_strings.h"
#include "hud/game_controller_script.h"
#include "hud/winner_controller_script.h"
#include "match/match_event_sender.h"
#include "match/match_state.h"
#include "online/connection_lost_controller.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/services/backend_client.h"
#include "platform/services/backend_error.h"
#include "platform/services/room_client.h"
#include "protocol/match_rules.h"
#include "scenes/match_scene_parts.h"
#include "scenes/winner_scene.h"
#include "shot/cue_controller.h"
#include "table/table_geometry.h"

namespace bs {

namespace {

using protocol::EventCode;

/// Hands the match's events to its link while the link lives.
class LinkSender : public MatchEventSender {
public:
    explicit LinkSender(Ref<MatchRoomLink> link) : link_(link) {}
    void raiseEvent(EventCode code, const protocol::EventContent& content) override {
        if (MatchRoomLink* l = link_.get()) l->send(code, content);
    }

private:
    Ref<MatchRoomLink> link_;
};

/// Seconds a paused app keeps its seat during a match.
constexpr double kMatchBackgroundTimeout = 45.0;

}  // namespace

void MatchRoomLink::install(Engine& engine) {
    scenes::addMatchSceneExtra(engine, [](Scene& scene) {
        Engine& e = scene.engine();
        online::OnlineServices& net = online::OnlineServices::of(e);
        if (MatchState::of(e).offlineMode || !net.isOpen() || !net.rooms().inRoom()) return;
        scene.createObject("MatchRoom").addComponent<MatchRoomLink>().open();
    });
    // The game-over screen needs the door even when the room is gone (the
    // opponent left): the balance is still the server's to tell.
    scenes::addWinnerSceneExtra(engine, [](Scene& scene) {
        Engine& e = scene.engine();
        if (MatchState::of(e).offlineMode || !online::OnlineServices::of(e).isOpen()) return;
        scene.createObject("MatchRoom").addComponent<MatchRoomLink>();
    });
}

bool MatchRoomLink::senderHoldsTheRole(EventCode code, bool localIsShooter) {
    switch (code) {
    // Sent by the player at the table (the shooter, or the one placing the
    // cue ball): taken only while this device watches.
    case EventCode::Strike:
    case EventCode::Snapshot:
    case EventCode::FinalSnapshot:
    case EventCode::CueRotation:
    case EventCode::CuePosition:
    case EventCode::TurnToReceiver:
    case EventCode::SpinMarker:
    case EventCode::ShooterKeepsTurn:
    case EventCode::FoulMessage:
    case EventCode::CueBallPickedUpBeforeBreak:
    case EventCode::CueBallMoved:
    case EventCode::CueBallPutDown:
    case EventCode::CueBallPickedUp:
    case EventCode::FirstShotAdjudicated:
    case EventCode::ReceiverLost:
    case EventCode::ReceiverWon:
    case EventCode::GroupsAssigned:
    case EventCode::PocketCalled:
        return !localIsShooter;
    // Sent by the watcher when its replay stops: taken only by the shooter.
    case EventCode::ReplayAtRest:
        return localIsShooter;
    // Either side, at any moment.
    case EventCode::OpponentPausedMatch:
    case EventCode::OpponentResumedMatch:
    case EventCode::FriendRequest:
        return true;
    default:
        return false;  // not the match's
    }
}

void MatchRoomLink::open() {
    sender_ = std::make_shared<LinkSender>(Ref<MatchRoomLink>::from(this));
    MatchState::of(engine()).eventSender = sender_;
}

MatchRoomLink::Tally& MatchRoomLink::tally() const {
    if (!tally_) tally_ = &engine().state<Tally>();
    return *tally_;
}

void MatchRoomLink::Awake() {
    const WinnerControllerScript* screen = chat();
    // A new match starts its own count; the game-over screen's door keeps
    // the one of the match it follows.
    if (!screen || screen->isGameScene) tally() = Tally{};
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (!net.isOpen()) return;
    net.rooms().addCallbackTarget(this);
    listening_ = true;
    if (WinnerControllerScript* screen = chat(); screen && !screen->isGameScene) {
        openGameOver(*screen);
        return;
    }
    net.rooms().setBackgroundTimeout(kMatchBackgroundTimeout);
    if (CueController* cc = cueController()) {
        // The pause notice must be on its way before the app sleeps.
        cc->onFlushEvents = [this] { online::OnlineServices::of(engine()).rooms().sendOutgoingCommands(); };
    }
}

void MatchRoomLink::openGameOver(WinnerControllerScript& screen) {
    gameOverScreen_ = true;
    ended_ = true;
    Engine& e = engine();
    // Nobody waits on a paused app any more: the match is over.
    online::OnlineServices::of(e).rooms().setBackgroundTimeout(0);
    screen.room.sendChat = [this](const std::string& text) { send(EventCode::ChatMessage, protocol::EventContent(text)); };
    // The rematch and the way out are the session's handshakes (it starts
    // the new match once both asked, and forgets the room when it is left).
    screen.room.requestRematch = [this] {
        if (OnlineSessionManager* session = OnlineSessionManager::find(engine())) session->requestRematch();
        else send(EventCode::RematchRequest, protocol::EventContent(std::int32_t{1}));
    };
    screen.room.leaveToMenu = [this] {
        if (OnlineSessionManager* session = OnlineSessionManager::find(engine())) {
            session->leaveGameOver();
            return;
        }
        send(EventCode::LeftGameOver, protocol::EventContent(std::int32_t{1}));
        services::RoomClient& rooms = online::OnlineServices::of(engine()).rooms();
        if (rooms.inRoom()) rooms.leaveRoom();
    };
    if (!online::OnlineServices::of(e).rooms().inRoom() || MatchState::of(e).opponentDisconnected)
        screen.opponentLeftRoom();
    askCoins();
    after(kCoinsRecheck, [this] { askCoins(); });
}

void MatchRoomLink::askCoins() {
    const Ref<MatchRoomLink> self = Ref<MatchRoomLink>::from(this);
    online::OnlineServices::of(engine()).backend().getPlayerData(
        "",
        [self](std::map<std::string, services::PlayerDataRecord> data) {
            MatchRoomLink* link = self.get();
            if (!link) return;
            auto it = data.find("Coins");
            if (it == data.end()) return;
            char* end = nullptr;
            const long v = std::strtol(it->second.value.c_str(), &end, 10);
            if (end == it->second.value.c_str() || *end != '\0' || v < 0 || v > INT32_MAX) {
                log::warn("balance the server sent is not a number", it->second.value);
                return;
            }
            if (WinnerControllerScript* screen = link->chat()) screen->showCoins(static_cast<int>(v));
        },
        [](const services::BackendError& err) { log::warn("balance not read", err.errorMessage); });
}

WinnerControllerScript* MatchRoomLink::chat() {
    if (!chat_) chat_ = Ref<WinnerControllerScript>::from(engine().findObjectOfType<WinnerControllerScript>(true));
    return chat_.get();
}

bool MatchRoomLink::matchEnded() {
    const MatchState& gm = MatchState::of(engine());
    if (gm.iWon || gm.iLost) ended_ = true;
    return ended_;
}

void MatchRoomLink::Update() {
    matchEnded();
    if (earlyEventsTaken_) return;
    // Every Start of the scene has run: the cue controller knows its role.
    // What came before the scene, then what came before this frame, in order.
    earlyEventsTaken_ = true;
    std::vector<std::pair<std::uint8_t, protocol::EventContent>> events;
    if (OnlineSessionManager* session = OnlineSessionManager::find(engine())) events = session->takeEarlyMatchEvents();
    for (auto& e : heldEvents_) events.push_back(std::move(e));
    heldEvents_.clear();
    for (auto& [code, content] : events) OnEvent(code, content, 0);
}

void MatchRoomLink::OnDestroy() {
    MatchState& gm = MatchState::of(engine());
    if (gm.eventSender == sender_) gm.eventSender.reset();
    if (!listening_) return;
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (net.isOpen()) {
        net.rooms().removeCallbackTarget(this);
        // Leaving a match that is still on (the pause menu's "Leave match")
        // is a forfeit: out of the room, so the other side wins at once.
        if (!gameOverScreen_ && !matchEnded() && net.rooms().inRoom()) {
            log::info("left the match before its end: forfeit", net.rooms().roomName());
            net.rooms().leaveRoom();
        }
    }
    listening_ = false;
}

void MatchRoomLink::OnApplicationPause(bool paused) {
    // The cue controller raises the notice itself (and flushes through the
    // hook above); the room client learns of the pause from the session
    // manager, which outlives the scene.
    (void)paused;
}

CueController* MatchRoomLink::cueController() {
    if (!cue_) cue_ = Ref<CueController>::from(engine().findObjectOfType<CueController>());
    return cue_.get();
}

void MatchRoomLink::send(EventCode code, const protocol::EventContent& content) {
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (!net.isOpen() || !net.rooms().inRoom()) return;
    net.rooms().raiseEvent(protocol::toByte(code), content);
}

void MatchRoomLink::OnEvent(std::uint8_t raw, const protocol::EventContent& content, int senderId) {
    if (!earlyEventsTaken_) {
        heldEvents_.emplace_back(raw, content);
        return;
    }
    const auto code = static_cast<EventCode>(raw);
    // A content that is not what the code carries is refused whole: a
    // snapshot short of its 48 vectors would move some balls and not others.
    if (const protocol::EventRule* rule = protocol::eventRule(raw); rule && !protocol::contentFits(*rule, content)) {
        ++tally().refused;
        log::warn("match event with the wrong content, ignored", static_cast<int>(raw));
        return;
    }
    if (code == EventCode::ChatMessage || code == EventCode::LeftGameOver || code == EventCode::RematchRequest) {
        if (WinnerControllerScript* c = chat()) c->OnEvent(code, content);
        return;
    }
    if (gameOverScreen_) return;
    CueController* cc = cueController();
    if (!cc) return;
    const bool result = code == EventCode::ReceiverLost || code == EventCode::ReceiverWon;
    if (result) ended_ = true;
    if (result && cc->isServer) return;  // the other side's agreement with this side's result: the server's
    if (!senderHoldsTheRole(code, cc->isServer)) {
        // Not the match's at all, or sent by a seat that does not hold the role.
        if (raw <= protocol::toByte(EventCode::PocketCalled) || code == EventCode::OpponentPausedMatch ||
            code == EventCode::OpponentResumedMatch) {
            ++tally().refused;
            log::warn("match event from a seat without the role, ignored", static_cast<int>(raw));
        }
        return;
    }
    if (code == EventCode::FinalSnapshot) compareTables(content);
    cc->OnEvent(code, content, senderId);
    if (result) {
        // This side saw the same end: say so back, so the room settles the
        // stakes at once (the mirror: "you won" for "you lost", and back).
        send(code == EventCode::ReceiverLost ? EventCode::ReceiverWon : EventCode::ReceiverLost, {});
    }
}

void MatchRoomLink::compareTables(const protocol::EventContent& finalSnapshot) {
    const auto* snap = finalSnapshot.asVectorArray();
    CueController* cc = cueController();
    if (!snap || !cc || snap->size() != static_cast<size_t>(protocol::kSnapshotVectors)) return;
    const auto& balls = cc->balls();
    bool same = true;
    for (size_t i = 0; i < balls.size() && 3 * i < snap->size(); ++i) {
        const GameObject* b = balls[i].get();
        if (!b || !b->activeInHierarchy()) continue;
        const glm::vec3 mine = b->transform().position();
        const glm::vec3 theirs = (*snap)[3 * i];
        // Only balls on the cloth: potted ones roll down the trough on their own.
        if (std::fabs(mine.z - table::kBallZ) > 0.05f || std::fabs(theirs.z - table::kBallZ) > 0.05f) continue;
        const float off = std::hypot(mine.x - theirs.x, mine.y - theirs.y);
        if (off > kTableTolerance) {
            same = false;
            char line[96];
            std::snprintf(line, sizeof line, "ball %zu off by %.3f", i, static_cast<double>(off));
            log::warn("tables differ at the end of a shot", line);
        }
    }
    ++tally().tablesCompared;
    if (same) ++tally().tablesAgreed;
}

void MatchRoomLink::OnPlayerLeftRoom(const services::RoomPlayer&, protocol::LeaveReason) {
    MatchState& gm = MatchState::of(engine());
    if (gameOverScreen_) {
        if (WinnerControllerScript* screen = chat()) screen->opponentLeftRoom();
        return;
    }
    CueController* cc = cueController();
    if (!cc || matchEnded()) return;
    ended_ = true;
    // The one left at the table wins.
    cc->hideAllControllers();
    gm.playerDisconnected = true;
    gm.iWon = true;
    gm.stopTimer = true;
    if (GameControllerScript* hud = cc->gameControllerScript.get())
        hud->showMessage(gm.nameOpponent + " disconnected from room");
    cc->showGameOverBanner(false);
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (net.isOpen() && net.rooms().inRoom()) net.rooms().leaveRoom();
}

void MatchRoomLink::OnDisconnected(protocol::DisconnectCause, const std::string& message) {
    // The room service is gone for good (no resume): the match cannot go on.
    // It stops where it is, and the dialog says why; it outlives the scene.
    log::warn("room service lost during an online match", message);
    ended_ = true;
    if (!gameOverScreen_) {
        MatchState& gm = MatchState::of(engine());
        gm.stopTimer = true;
        if (CueController* cc = cueController()) {
            cc->hideAllControllers();
            cc->removeOnEventCall();
        }
    }
    ConnectionLostController::create(engine()).showDialog();
}

}  // namespace bs
