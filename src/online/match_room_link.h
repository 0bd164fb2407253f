#pragma once
// MatchRoomLink: the one door between a match and its room. It lives in the
// match scene of an online match and is both halves of the conversation:
// the sender the match raises its events through (MatchState::eventSender),
// and the room listener that hands the other device's events to the match,
// as protocol::EventCode, after checking that the sender may send them. It
// also owns the match's side of a pause (the room's background timeout and
// the flush of the pause notice), the opponent leaving mid-match (this side
// wins), this side leaving mid-match (a forfeit: the room is left) and the
// connection going away (the connection-lost dialog).
//
// The same door serves the game-over screen ("WinnerScene") of an online
// match: it hands the screen the chat, rematch and leave-to-menu events
// (193-195), sends what the screen asks, and shows the balance the server
// answers after it settled the match.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/services/room_listener.h"
#include "protocol/event_code.h"

namespace bs {

class CueController;
class Engine;
class MatchEventSender;
class WinnerControllerScript;

class MatchRoomLink : public Component, public services::RoomListener {
public:
    /// Tolerance (world units) within which the two tables count as the same.
    static constexpr float kTableTolerance = 0.05f;

    /// Seconds after the game-over screen comes up at which the balance is
    /// asked again (the server settles once both devices reported the end).
    static constexpr float kCoinsRecheck = 2.5f;

    /// Makes every later online match scene and game-over screen of `engine`
    /// carry a link.
    static void install(Engine& engine);

    /// Installs the sender in the match state (done when the scene is built,
    /// so the rack's first event already goes out).
    void open();

    /// Whether an event from the other device may be acted on here, given who
    /// holds the turn on this device: what only a shooter sends is taken
    /// while this device watches, what only a watcher sends while it shoots.
    static bool senderHoldsTheRole(protocol::EventCode code, bool localIsShooter);

    /// What the door saw of the last match (kept per engine, so the game-over
    /// screen's door still tells it): final snapshots compared with this
    /// device's replayed table, how many matched within kTableTolerance, and
    /// events dropped because their sender did not hold the role or their
    /// content is not what the code carries (a snapshot short of 48 vectors).
    struct Tally {
        int tablesCompared = 0;
        int tablesAgreed = 0;
        int refused = 0;
    };
    int tablesCompared() const { return tally().tablesCompared; }
    int tablesAgreed() const { return tally().tablesAgreed; }
    int refusedEvents() const { return tally().refused; }
    /// True on the game-over screen, false in the match.
    bool gameOverScreen() const { return gameOverScreen_; }

    void Awake() override;
    /// Hands the match what arrived while its scene was loading (first frame).
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    void OnEvent(std::uint8_t code, const protocol::EventContent& content, int senderId) override;
    void OnPlayerLeftRoom(const services::RoomPlayer& player, protocol::LeaveReason reason) override;
    void OnDisconnected(protocol::DisconnectCause cause, const std::string& message) override;

    /// Sends one event through the room (the match's sender calls this).
    void send(protocol::EventCode code, const protocol::EventContent& content);

private:
    CueController* cueController();
    WinnerControllerScript* chat();
    Tally& tally() const;
    void compareTables(const protocol::EventContent& finalSnapshot);
    void openGameOver(WinnerControllerScript& screen);
    void askCoins();
    /// The match has ended one way or the other (leaving the scene then is no forfeit).
    bool matchEnded();

    Ref<CueController> cue_;
    Ref<WinnerControllerScript> chat_;
    bool gameOverScreen_ = false;
    bool ended_ = false;
    std::shared_ptr<MatchEventSender> sender_;
    bool listening_ = false;
    bool earlyEventsTaken_ = false;
    /// Events that arrived after Awake and before the first frame.
    std::vector<std::pair<std::uint8_t, protocol::EventContent>> heldEvents_;
    mutable Tally* tally_ = nullptr;
};

}  // namespace bs
