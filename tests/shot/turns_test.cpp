// Turns: ball in hand offline, the foul message on the receiving device,
// pocket calls, the app pause, and the cue ball dragged by hand.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "config/static_strings.h"
#include "platform/engine/text.h"
#include "shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;

// ---------------------------------------------------------------------------
// Offline hand-over: ball in hand on every turn change
// ---------------------------------------------------------------------------

struct OfflineRow {
    const char* name;
    // The first three values are the judged result that the test writes into the match state.
    bool validPot;
    bool wasFault;
    std::string message;
    // Expected outcome: true means player 2 takes the table with ball in hand, false means player
    // 1 carries on without it.
    bool changes;
};

class OfflineTurn : public ::testing::TestWithParam<OfflineRow> {};

// No shot is played. The test writes the result of one into the match state and calls the
// hand-over directly, so each row isolates the decision about who plays next. Ball in hand is
// expected exactly when the turn changes.
TEST_P(OfflineTurn, IncomingPlayerAlwaysGetsBallInHand) {
    const OfflineRow& row = GetParam();
    Match m({.offline = true, .roomOwner = true});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    // The flag and the hand marker are both cleared first, so finding them set afterwards proves
    // that the hand-over granted them.
    gm.hasCueInHand = false;
    m.cc->ballHand->setActive(false);
    // A touched ball and one cushion contact are the same in every row, which leaves the pot, the
    // fault flag and its message as the only differences.
    gm.firstBallTouched = true;
    gm.ballTouchedBand = 1;
    gm.validPot = row.validPot;
    gm.wasFault = row.wasFault;
    gm.faultMessage = row.message;

    m.cc->setTurnOffline(true);

    EXPECT_EQ(gm.offlinePlayerTurn, row.changes ? 2 : 1);
    EXPECT_EQ(gm.hasCueInHand, row.changes);
    EXPECT_EQ(m.cc->ballHand->activeSelf(), row.changes);
    EXPECT_TRUE(m.cc->isServer) << "offline the device is always at the table";
    // The fault and its text must be gone after the hand-over, or the next player's shot would
    // start with the last player's foul.
    EXPECT_FALSE(gm.wasFault);
    EXPECT_EQ(gm.faultMessage, "");
    // Covers the whole life of the match, setup included: offline play here raises no event at
    // all.
    EXPECT_TRUE(m.sender->sent.empty());
}

// The foul row also has a valid pot, so it shows that a foul outweighs a pot. The names become
// part of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, OfflineTurn,
                         ::testing::Values(OfflineRow{"LegalPotContinues", true, false, "", false},
                                           OfflineRow{"NoPotChanges", false, false, "", true},
                                           OfflineRow{"FoulChanges", true, true, StaticStrings::failedToHitSolid,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Player 1's group stays fixed in offlinePlayer1OwnSolid, while ownSolids describes whoever is at
// the table. With player 1 on solids it therefore goes true, false, true over two hand-overs.
TEST(OfflineTurn, PlayersGroupsSwapWithTheTurn) {
    Match m({.offline = true, .roomOwner = true});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    gm.playersHaveTypes = true;
    gm.offlinePlayer1OwnSolid = true;
    gm.ownSolids = true;
    gm.firstBallTouched = true;
    gm.ballTouchedBand = 1;
    m.cc->setTurnOffline(true);  // no pot: player 2
    EXPECT_EQ(gm.offlinePlayerTurn, 2);
    EXPECT_FALSE(gm.ownSolids);
    // The second hand-over starts from the same contacts as the first, so it is again a shot
    // without a pot and the turn goes back.
    gm.firstBallTouched = true;
    gm.ballTouchedBand = 1;
    m.cc->setTurnOffline(true);  // and back
    EXPECT_EQ(gm.offlinePlayerTurn, 1);
    EXPECT_TRUE(gm.ownSolids);
}

// ---------------------------------------------------------------------------
// The foul message on the receiving device (event 13)
// ---------------------------------------------------------------------------

TEST(FoulMessage, ReceiverGetsBallInHandAndTheShootersName) {
    // A device that does not own the room needs its ball positions handed to it. Passing a
    // non-empty rack also makes the fixture mark those positions as received.
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    auto& gm = m.gm();
    // Starts the ball right of the centre and off the re-spot line, so the checks below fail if
    // the event leaves it there.
    m.place(0, 3.0f, 1.0f);
    m.cc->OnEvent(protocol::EventCode::FoulMessage, protocol::EventContent(StaticStrings::pottedCueBall), 1);
    EXPECT_TRUE(gm.hasCueInHand);
    EXPECT_TRUE(m.cc->ballHand->activeSelf());
    const glm::vec3 white = m.ball(0)->transform().position();
    EXPECT_NEAR(white.y, table::kRespotLineY, 1e-4f);
    // An upper bound rather than an exact value, because the re-spot starts at x = 0 and steps
    // toward negative x while the place is taken.
    EXPECT_LE(white.x, 0.0f);
    const glm::vec3 hand = m.cc->ballHand->transform().position();
    EXPECT_NEAR(hand.x, white.x, 1e-4f);
    EXPECT_NEAR(hand.y, white.y, 1e-4f);
    // The receiver shows the message but does not keep it as a fault of its own.
    EXPECT_EQ(gm.faultMessage, "");
    // The bubble holds messages 6 s apart; the break announcement came first.
    m.engine->runFrames(60 * 7);
    GameObject* bubble = m.engine->find("BubbleText");
    ASSERT_NE(bubble, nullptr);
    // "Ann" is the opponent name that the fixture sets, so the text has to be put together on this
    // device from that name and the message it received.
    EXPECT_EQ(bubble->getComponent<Text>()->text, "Ann poted cue ball");
}

// This message uses the head spot instead of the re-spot line. The bound allows for a ball on the
// spot, which would push the cue ball further toward negative x; the small margin absorbs
// rounding.
TEST(FoulMessage, InvalidStrikeRespotsBehindTheHeadString) {
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    m.place(0, 3.0f, 1.0f);
    m.cc->OnEvent(protocol::EventCode::FoulMessage, protocol::EventContent(StaticStrings::invalidStrike), 1);
    const glm::vec3 white = m.ball(0)->transform().position();
    EXPECT_LE(white.x, table::kHeadSpot.x + 1e-4f);
}

// Ball in hand is still granted, but only the position tells this case from the two above: the cue
// ball stays at x = 3 where it lay.
TEST(FoulMessage, OtherMessagesLeaveTheCueBall) {
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    m.place(0, 3.0f, 1.0f);
    m.cc->OnEvent(protocol::EventCode::FoulMessage, protocol::EventContent(StaticStrings::failedToHitSolid), 1);
    EXPECT_TRUE(m.gm().hasCueInHand);
    EXPECT_NEAR(m.ball(0)->transform().position().x, 3.0f, 1e-4f);
}

TEST(Events, WrongRoleOrWrongContentIsIgnored) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});  // the shooter
    auto& gm = m.gm();
    // Remembered so that a vector from one of the events below, wrongly taken as a cue position,
    // would show up as a moved cue.
    const glm::vec3 cueBefore = m.cc->cue->transform().position();
    m.cc->OnEvent(protocol::EventCode::TurnToReceiver, protocol::EventContent(glm::vec3(1, 2, 3)), 1);   // observer only
    m.cc->OnEvent(protocol::EventCode::ShooterKeepsTurn, protocol::EventContent(glm::vec3(1, 2, 3)), 1);  // observer only
    m.cc->OnEvent(protocol::EventCode::GroupsAssigned, protocol::EventContent(true), 1);                // observer only
    // Snapshots feed the replay on the observing device. The shooter must not queue one, or
    // multiplayerDataArray would no longer be empty.
    m.cc->OnEvent(protocol::EventCode::Snapshot, protocol::EventContent(std::vector<glm::vec3>(48)), 1);
    EXPECT_TRUE(m.cc->isServer);
    EXPECT_FALSE(gm.playersHaveTypes);
    EXPECT_TRUE(m.cc->multiplayerDataArray.empty());
    // Exact comparison is right here, since an ignored event leaves the position untouched rather
    // than nearly the same.
    EXPECT_EQ(m.cc->cue->transform().position(), cueBefore);
}

TEST(Events, ObserverIgnoresMalformedAndShooterOnlyEvents) {
    Match o({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    o.cc->OnEvent(protocol::EventCode::TurnToReceiver, protocol::EventContent(std::int32_t{1}), 1);  // no vector: ignored
    // The table has six pockets, indexed 0 to 5, so 40 must be rejected before it is used as an
    // index.
    o.cc->OnEvent(protocol::EventCode::PocketCalled, protocol::EventContent(std::int32_t{40}), 1);  // no such pocket
    o.cc->OnEvent(protocol::EventCode::ReplayAtRest, protocol::EventContent(), 1);                 // shooter only
    // A few frames give anything an event wrongly started, such as a coroutine, the time to show
    // its effect.
    o.engine->runFrames(3);
    EXPECT_FALSE(o.cc->isServer);
    EXPECT_EQ(o.cc->shotPhase(), ShotPhase::Aiming) << "only the shooter judges a shot";
}

// ---------------------------------------------------------------------------
// Pocket calls
// ---------------------------------------------------------------------------

struct CallRow {
    const char* name;
    int table;
    // Turned into 7 or 3 potted solids by the online test. The offline test further down shares
    // this row type but does not read this field.
    bool groupCleared;
    // Expected outcome: whether the turn stops and waits for the player to call a pocket.
    bool asked;
};

class PocketCall : public ::testing::TestWithParam<CallRow> {};

// Starts a turn on the shooter's device and checks that aiming either comes back at once or is
// held until a pocket is called.
TEST_P(PocketCall, AskedWhereTheTableDemands) {
    const CallRow& row = GetParam();
    Match m({.offline = false, .roomOwner = true, .tableNumber = row.table});
    auto& gm = m.gm();
    gm.playersHaveTypes = true;
    gm.ownSolids = true;
    // Seven potted solids are the whole group, which leaves only the black; three leave the group
    // open.
    gm.solidPotted = row.groupCleared ? 7 : 3;
    m.cc->hideAllControllers();  // as the strike of the last shot left them
    // setMyTurn is a coroutine, so starting it is not enough: the frames that follow carry it to
    // the point where it shows the controls or waits for a call.
    m.cc->StartCoroutine(m.cc->setMyTurn(true));
    m.engine->runFrames(30);
    // calledPocket reads as "nothing left to call": it is already true on a table that asks for no
    // call, and false while the game waits for one.
    EXPECT_EQ(gm.calledPocket, !row.asked);
    EXPECT_EQ(m.cc->canShowControllers, !row.asked);
    EXPECT_EQ(m.cc->targetLine->activeSelf(), !row.asked) << "aiming waits for the call";
    // Checked before the loop because an empty list would let the loop pass without testing a
    // single button.
    ASSERT_EQ(m.cc->callPocketsButtons.size(), 6u);
    for (const auto& b : m.cc->callPocketsButtons) EXPECT_EQ(b->activeSelf(), row.asked);
    if (!row.asked) return;

    // The player calls pocket 3: the turn goes on and aiming comes back.
    gm.calledPocketID = 3;
    // Set after the pocket number, so the number is already in place when the waiting turn sees
    // the flag and goes on.
    gm.calledPocket = true;
    m.engine->runFrames(40);
    EXPECT_TRUE(m.cc->canShowControllers);
    EXPECT_TRUE(m.cc->targetLine->activeSelf());
}

// Table 2 appears twice to show the condition: with 3 solids potted no call is asked, with 7 it
// is. Tables 4 and 6 ask even while the group is open.
INSTANTIATE_TEST_SUITE_P(Rows, PocketCall,
                         ::testing::Values(CallRow{"TableOneNever", 1, true, false},
                                           CallRow{"TableTwoGroupOpen", 2, false, false},
                                           CallRow{"TableTwoGroupCleared", 2, true, true},
                                           CallRow{"TableThreeGroupCleared", 3, true, true},
                                           CallRow{"TableFourEveryShot", 4, false, true},
                                           CallRow{"TableSixEveryShot", 6, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Offline with a table's rules applied (the headless program's --table): the
// player who takes the table is asked for a call where the table demands one.
class OfflinePocketCall : public ::testing::TestWithParam<CallRow> {};

// The same checks as online, but reached through setTurnOffline, which has to start the pocket
// call itself for the player who takes the table.
TEST_P(OfflinePocketCall, AskedOnEveryOfflineTurn) {
    const CallRow& row = GetParam();
    Match m({.offline = true, .roomOwner = true, .tableNumber = row.table});
    auto& gm = m.gm();
    // The controls are hidden first, so seeing them again proves that the hand-over brought them
    // back.
    m.cc->hideAllControllers();
    m.cc->setTurnOffline(true);
    m.engine->runFrames(30);
    EXPECT_EQ(gm.calledPocket, !row.asked);
    EXPECT_EQ(m.cc->canShowControllers, !row.asked);
    ASSERT_EQ(m.cc->callPocketsButtons.size(), 6u);
    for (const auto& b : m.cc->callPocketsButtons) EXPECT_EQ(b->activeSelf(), row.asked);
    if (!row.asked) return;
    gm.calledPocketID = 2;
    gm.calledPocket = true;
    m.engine->runFrames(40);
    EXPECT_TRUE(m.cc->canShowControllers);
    EXPECT_TRUE(m.cc->targetLine->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Rows, OfflinePocketCall,
                         ::testing::Values(CallRow{"TableZeroNever", 0, false, false},
                                           CallRow{"TableOneNever", 1, true, false},
                                           CallRow{"TableFourEveryShot", 4, false, true},
                                           CallRow{"TableSixEveryShot", 6, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The event carries a zero-based pocket index. A neighbouring marker is checked as well, so
// lighting them all would fail.
TEST(PocketCall, ObserverMarksTheCalledPocket) {
    Match m({.offline = false, .roomOwner = false, .tableNumber = 4}, simpleRack());
    m.cc->OnEvent(protocol::EventCode::PocketCalled, protocol::EventContent(std::int32_t{2}), 1);
    ASSERT_EQ(m.cc->calledPockets.size(), 6u);
    EXPECT_TRUE(m.cc->calledPockets[2]->activeSelf());
    EXPECT_FALSE(m.cc->calledPockets[1]->activeSelf());
}

// ---------------------------------------------------------------------------
// A run-out clock
// ---------------------------------------------------------------------------

struct ClockRow {
    const char* name;
    bool offline;
    // Number of the player whose clock ran out. Online, 1 is this device's own player and 2 is the
    // opponent.
    int clock;
    bool turnEventSent;  // event 9 to the other device
    bool atTableAfter;   // this device's isServer afterwards
    bool ballInHand;     // the player now at the table may place the cue ball
    bool clockFrozen;    // no clock runs until the other device hands the turn on
};

class ClockExpiry : public ::testing::TestWithParam<ClockRow> {};

TEST_P(ClockExpiry, PassesTheTurn) {
    const ClockRow& row = GetParam();
    Match m({.offline = row.offline, .roomOwner = true, .tableNumber = row.offline ? 0 : 1});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    gm.hasCueInHand = false;
    // Drops whatever was raised while the match was set up, so the count below belongs to the
    // expiry alone.
    m.sender->sent.clear();
    m.cc->onClockExpired(row.clock);
    EXPECT_EQ(m.sender->count(EventCode::TurnToReceiver), row.turnEventSent ? 1 : 0);
    EXPECT_EQ(m.cc->isServer, row.atTableAfter);
    EXPECT_EQ(gm.hasCueInHand, row.ballInHand);
    EXPECT_EQ(gm.stopTimer, row.clockFrozen);
    if (row.offline) {
        EXPECT_EQ(gm.offlinePlayerTurn, 2) << "the other player is at the table";
    }
}

// Online, an own expiry sends the turn away, while the opponent's expiry seats this device at once
// but keeps the clock frozen and sends nothing. Both offline rows end with player 2, because both
// start with player 1 at the table and differ only in the clock number.
INSTANTIATE_TEST_SUITE_P(Rows, ClockExpiry,
                         ::testing::Values(ClockRow{"OnlineOwnClock", false, 1, true, false, false, false},
                                           ClockRow{"OnlineOpponentsClock", false, 2, false, true, false, true},
                                           ClockRow{"OfflinePlayerOne", true, 1, false, true, true, false},
                                           ClockRow{"OfflinePlayerTwo", true, 2, false, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The app paused on the other device
// ---------------------------------------------------------------------------

TEST(Pause, OpponentAwayBlocksTheStrikeUntilBack) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    // The event does two things: it marks the opponent as away and stops the timer, and the strike
    // must wait while that lasts.
    m.cc->OnEvent(protocol::EventCode::OpponentPausedMatch, protocol::EventContent(std::int32_t{1}), 1);
    EXPECT_FALSE(gm.opponentActive);
    EXPECT_TRUE(gm.stopTimer);
    m.aim(90.0f);
    m.strike(10);
    // An armed strike normally goes within a frame, so five frames without one show that it is
    // being held back.
    m.engine->runFrames(5);
    EXPECT_FALSE(m.cc->ballsInMovement) << "no strike while the opponent is away";
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Armed) << "the strike stays armed";
    m.cc->OnEvent(protocol::EventCode::OpponentResumedMatch, protocol::EventContent(std::int32_t{1}), 1);
    EXPECT_TRUE(gm.opponentActive);
    EXPECT_FALSE(gm.stopTimer);
    // The strike is not armed again: the one armed during the pause has to fire by itself.
    m.engine->runFrames(2);
    EXPECT_TRUE(m.cc->ballsInMovement) << "and fires once the opponent is back";
}

// The codes are named from the receiver's side, so this device's own pause goes out as
// OpponentPausedMatch. Comparing the whole list also fixes the order and rules out extra events.
TEST(Pause, OwnPauseIsAnnouncedEvenOffline) {
    Match m({.offline = true, .roomOwner = true});
    m.engine->pauseApplication(true);
    m.engine->pauseApplication(false);
    EXPECT_EQ(m.sender->codes(), (std::vector<protocol::EventCode>{protocol::EventCode::OpponentPausedMatch, protocol::EventCode::OpponentResumedMatch}));
}

// ---------------------------------------------------------------------------
// Ball in hand: dragging the cue ball
// ---------------------------------------------------------------------------

class BallInHand : public ::testing::Test {
protected:
    // Built afresh for every test in this group, with this device at the table and the break not
    // yet played.
    Match m{{.offline = false, .roomOwner = true, .tableNumber = 1}};

    /// Presses at `from`, moves through `path` the way a finger does (small
    /// steps, one per frame) and lets go at its end.
    void drag(glm::vec3 from, std::initializer_list<glm::vec3> path) {
        Engine& e = *m.engine;
        e.input().injectPointerDownWorld(from);
        // Each pointer change gets its own frame, so the game reads the press before the first
        // move arrives.
        e.runFrames(1);
        glm::vec3 last = from;
        for (glm::vec3 p : path) {
            // Splits the way into steps of at most 0.1 units: a distance of 0.35 gives ceil(3.5) =
            // 4 steps of 0.0875. The minimum of 1 still sends one move when the point equals the
            // last one.
            const int n = std::max(1, static_cast<int>(std::ceil(glm::length(p - last) / 0.1f)));
            for (int i = 1; i <= n; ++i) {
                // Interpolates from the last point; the final step, i = n, arrives at p.
                e.input().injectPointerMoveWorld(last + (p - last) * (static_cast<float>(i) / n));
                e.runFrames(1);
            }
            last = p;
        }
        e.input().injectPointerUpWorld(last);
        e.runFrames(1);
    }
    glm::vec3 white() { return m.ball(0)->transform().position(); }
};

TEST_F(BallInHand, BeforeTheBreakOnlyBehindTheHeadString) {
    ASSERT_TRUE(m.gm().hasCueInHand);
    const glm::vec3 start = white();
    // The second point lies beyond the head string. Only x is held at the line; y still follows
    // the finger to -1.5.
    drag(start, {start + glm::vec3(0.5f, 0.3f, 0), glm::vec3(2.0f, -1.5f, 0)});
    EXPECT_NEAR(white().x, table::kHeadStringX, 1e-4f);
    EXPECT_NEAR(white().y, -1.5f, 1e-4f);
    EXPECT_NEAR(white().z, table::kBallZ, 1e-4f);
    // The other device saw it: picked up before the break, moved, put down.
    EXPECT_EQ(m.sender->count(EventCode::CueBallPickedUpBeforeBreak), 1);
    // A lower bound, because the number of position updates depends on how the drag is split into
    // frames, while picking up and putting down happen once each.
    EXPECT_GE(m.sender->count(EventCode::CueBallMoved), 1);
    EXPECT_EQ(m.sender->count(EventCode::CueBallPutDown), 1);
    EXPECT_FALSE(m.cc->movingWhiteBall);
    EXPECT_TRUE(m.cc->targetLine->activeSelf());
}

TEST_F(BallInHand, AfterTheBreakTheWholeTableButNotOntoABall) {
    // This flag alone widens the area from behind the head string to the whole table, and it also
    // selects the CueBallPickedUp event counted at the end.
    m.gm().ballsStruck = true;
    m.clearTable();
    // Placed after clearTable, which moves all the object balls away; ball 5 is then the only
    // obstacle.
    m.place(5, 1.0f, 0.0f);
    m.engine->runFrames(1);
    const glm::vec3 start = white();
    drag(start, {glm::vec3(0.5f, 0.0f, 0)});
    EXPECT_NEAR(white().x, 0.5f, 1e-4f);
    // Onto ball 5: the cue ball stops at the last spot that was clear of it.
    drag(white(), {glm::vec3(0.9f, 0.1f, 0)});
    const glm::vec3 b5 = m.ball(5)->transform().position();
    // The finger ends about 0.14 from the centre of ball 5, too close for the cue ball, so the
    // ball has to stay at least kBallClearance away.
    EXPECT_GE(std::hypot(white().x - b5.x, white().y - b5.y), CueController::kBallClearance);
    // Shows that the ball followed the finger part of the way instead of refusing the whole drag.
    EXPECT_GT(white().x, 0.5f);
    drag(white(), {glm::vec3(9.0f, 9.0f, 0)});
    // The finger goes far outside the table, and each axis is limited on its own, which leaves the
    // ball in the corner of the drag area.
    EXPECT_NEAR(white().x, table::kDragMaxX, 1e-4f);
    EXPECT_NEAR(white().y, table::kDragMaxY, 1e-4f);
    // One pick-up for each of the three drags, including the blocked one and the one that ran off
    // the table.
    EXPECT_EQ(m.sender->count(EventCode::CueBallPickedUp), 3);
}

// No pointer input is used: the three events alone show the limits, move the ball and bring the
// aiming line back.
TEST(BallInHandMirror, ObserverMirrorsTheDrag) {
    Match o({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    o.cc->OnEvent(protocol::EventCode::CueBallPickedUpBeforeBreak, protocol::EventContent(std::int32_t{1}), 1);
    EXPECT_TRUE(o.cc->whiteBallLimits->activeSelf());
    EXPECT_FALSE(o.cc->targetLine->activeSelf());
    o.cc->OnEvent(protocol::EventCode::CueBallMoved, protocol::EventContent(glm::vec3(-4.0f, 0.5f, table::kBallZ)), 1);
    EXPECT_NEAR(o.ball(0)->transform().position().x, -4.0f, 1e-4f);
    o.cc->OnEvent(protocol::EventCode::CueBallPutDown, protocol::EventContent(std::int32_t{1}), 1);
    EXPECT_FALSE(o.cc->whiteBallLimits->activeSelf());
    EXPECT_TRUE(o.cc->targetLine->activeSelf());
}

// ---------------------------------------------------------------------------
// Bad input changes nothing
// ---------------------------------------------------------------------------

TEST_F(BallInHand, PressOutsideAnyControlMovesNothing) {
    const glm::vec3 start = white();
    // The press starts away from the cue ball, so the long move that follows must not pick it up,
    // even though ball in hand is granted.
    drag(glm::vec3(3.0f, 1.5f, 0), {glm::vec3(-4.0f, 0.0f, 0)});
    EXPECT_EQ(white(), start);
    EXPECT_TRUE(m.gm().hasCueInHand);
    EXPECT_EQ(m.sender->count(EventCode::CueBallMoved), 0);
    EXPECT_EQ(m.sender->count(EventCode::CueBallPickedUpBeforeBreak), 0);
}

TEST_F(BallInHand, NoDragWithoutBallInHand) {
    // The press lands right on the cue ball, so the missing permission is the only reason left for
    // it to stay put.
    m.gm().hasCueInHand = false;
    const glm::vec3 start = white();
    drag(start, {start + glm::vec3(0.3f, 0.3f, 0)});
    EXPECT_EQ(white(), start);
    for (auto code : {EventCode::CueBallPickedUp, EventCode::CueBallPickedUpBeforeBreak, EventCode::CueBallMoved,
                      EventCode::CueBallPutDown})
        EXPECT_EQ(m.sender->count(code), 0);
}

TEST(BallInHandMirror, PlayerNotAtTheTableCannotDrag) {
    Match o({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    o.gm().hasCueInHand = true;  // granted by a foul message, but the turn has not come yet
    const glm::vec3 start = o.ball(0)->transform().position();
    // The pointer steps are written out because drag() belongs to a fixture whose match is on the
    // shooter's side.
    Engine& e = *o.engine;
    e.input().injectPointerDownWorld(start);
    e.runFrames(1);
    e.input().injectPointerMoveWorld(start + glm::vec3(-0.5f, 0.2f, 0));
    e.runFrames(1);
    e.input().injectPointerUpWorld(start + glm::vec3(-0.5f, 0.2f, 0));
    e.runFrames(1);
    EXPECT_EQ(o.ball(0)->transform().position(), start);
    // Nothing may reach the other device, or the player who is at the table would see the ball
    // move.
    EXPECT_TRUE(o.sender->sent.empty());
    EXPECT_FALSE(o.cc->movingWhiteBall);
}

TEST_F(BallInHand, NoDragDuringAShot) {
    m.gm().ballsStruck = true;
    m.aim(90.0f);
    m.strike(4);
    m.engine->runUntil([&] { return m.cc->ballsInMovement; }, 10);
    m.gm().hasCueInHand = true;  // even if something granted it mid-shot
    // Counted before the press, so the check compares against the events already sent instead of
    // assuming there were none.
    const auto sentBefore = m.sender->count(EventCode::CueBallPickedUp);
    // Read after the strike, so the press goes to where the rolling ball is now and not to where
    // it started.
    const glm::vec3 at = white();
    Engine& e = *m.engine;
    e.input().injectPointerDownWorld(at);
    e.runFrames(1);
    e.input().injectPointerUpWorld(at);
    e.runFrames(1);
    EXPECT_EQ(m.sender->count(EventCode::CueBallPickedUp), sentBefore);
    EXPECT_FALSE(m.cc->movingWhiteBall);
}

// ---------------------------------------------------------------------------
// Re-spot
// ---------------------------------------------------------------------------

TEST(Respot, StepsTowardTheBreakingCushionUntilFree) {
    Match m({.offline = true, .roomOwner = true});
    m.clearTable();
    // True starts the search at x = 0 and false starts it at the head spot. With the table clear,
    // the first place is free and is used as it is.
    m.cc->getNewWhiteBallPosition(true);
    EXPECT_NEAR(m.ball(0)->transform().position().x, 0.0f, 1e-4f);
    // Ball 4 now covers the first place, so the search takes one step of 0.4 toward negative x and
    // ends at -0.4.
    m.place(4, 0.0f, -0.69f);
    m.cc->getNewWhiteBallPosition(true);
    EXPECT_NEAR(m.ball(0)->transform().position().x, -0.4f, 1e-3f);
    // The same from the other start: with the head spot taken, the ball ends one step of 0.4
    // beyond it.
    m.place(4, table::kHeadSpot.x, table::kHeadSpot.y);
    m.cc->getNewWhiteBallPosition(false);
    EXPECT_NEAR(m.ball(0)->transform().position().x, table::kHeadSpot.x - 0.4f, 1e-3f);
    EXPECT_NEAR(m.ball(0)->transform().position().z, table::kBallZ, 1e-4f);
}

}  // namespace
}  // namespace bs::testing

namespace bs::testing {
namespace {

// A scratched cue ball lies in a pocket below the cloth; the re-spot puts it
// back on the table, and the anti-tunnelling guard must not sweep that move
// and drop it back by the pocket.
TEST(Respot, TheCueBallStaysOnItsSpotWithTheGuardOn) {
    // clearTable is not called here, because it would switch off the very guard this test is
    // about.
    Match m({.offline = true, .roomOwner = true});
    // Without the guard on the ball the rest would pass and prove nothing.
    ASSERT_NE(m.ball(0)->getComponent<DontGoThroughThings>(), nullptr);
    const glm::vec3 inPocket(-5.029f, 1.982f, 0.004f);
    // Body and transform are moved together, as place() does, so the two agree on where the ball
    // is.
    m.body(0)->setPosition(inPocket);
    m.ball(0)->transform().setPosition(inPocket);
    // Lets the guard run with the ball in the pocket, so the re-spot is a long jump from there.
    m.engine->runFrames(2);
    m.cc->getNewWhiteBallPosition(true);
    // Gives the guard several physics steps in which it could pull the ball back; checking at once
    // would miss that.
    m.engine->runFrames(10);
    const glm::vec3 p = m.ball(0)->transform().position();
    EXPECT_NEAR(p.x, 0.0f, 0.05f);
    EXPECT_NEAR(p.y, -0.69f, 0.05f);
    // Tighter than the x and y limits, since depth is what tells a ball on the cloth from one
    // lying in the pocket.
    EXPECT_NEAR(p.z, table::kBallZ, 1e-3f);
}

}  // namespace
}  // namespace bs::testing
