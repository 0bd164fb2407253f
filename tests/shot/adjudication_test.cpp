// The rules of a finished shot, driven by the facts the balls record during
// the motion, and a few real shots on the physics table.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "config/static_strings.h"
#include "shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;

// ---------------------------------------------------------------------------
// checkShot over the decision summary (online shooter, after the break)
// ---------------------------------------------------------------------------

struct Facts {
    // The defaults describe a legal contact without a pot: a ball was hit, one cushion contact was
    // recorded, no foul. A row names only the facts that differ, so an empty initialiser is the
    // shot that simply passes the turn.
    bool firstBallTouched = true;
    int ballTouchedBand = 1;
    bool validPot = false;
    bool wasFault = false;
    std::string faultMessage = "";
    bool iWon = false;
    bool iLost = false;
};

// Seen from the shooter. Keeps and Passes leave the match running and move the controller on to
// Settling, while Won and Lost end the match and leave it in Running.
enum class Outcome { Keeps, Passes, Won, Lost };

// One line of the decision table. The name becomes the suffix of the test name, so it must be
// unique within the suite and free of spaces and punctuation.
struct DecisionRow {
    const char* name;
    Facts facts;
    Outcome outcome;
    std::string message;  // the foul message left for the other device
    // When true, the cue ball must end on the re-spot line with x above -1 and at most 0. When
    // false, it must still lie at (2, 1), where the test put it.
    bool respotCentre = false;
};

// The fixture is empty because it only ties the row type to TEST_P. The test body builds its own
// Match, so rows share no state.
class CheckShotDecision : public ::testing::TestWithParam<DecisionRow> {};

// Writes a row's facts into the game state, calls checkShot directly, and then calls showLines to
// see what the other device is told. The balls' real motion plays no part in the verdict.
TEST_P(CheckShotDecision, FollowsTheDecisionSummary) {
    const DecisionRow& row = GetParam();
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    gm.ballsStruck = true;  // not the opening shot
    gm.firstBallTouched = row.facts.firstBallTouched;
    gm.ballTouchedBand = row.facts.ballTouchedBand;
    gm.validPot = row.facts.validPot;
    gm.wasFault = row.facts.wasFault;
    gm.faultMessage = row.facts.faultMessage;
    gm.iWon = row.facts.iWon;
    gm.iLost = row.facts.iLost;
    m.place(0, 2.0f, 1.0f);  // somewhere a re-spot would visibly move it from
    // A real (feather) strike puts the controller where a shot leaves it:
    // running, waiting for the other device's replay to stop.
    m.aim(90.0f);
    ASSERT_TRUE(m.shoot(1));
    ASSERT_EQ(m.cc->shotPhase(), ShotPhase::Running);
    // Position and facts are written again after the strike, so the verdict rests on the row
    // whatever the strike itself recorded. iWon and iLost are not repeated and keep the values set
    // before it.
    m.place(0, 2.0f, 1.0f);
    gm.firstBallTouched = row.facts.firstBallTouched;
    gm.ballTouchedBand = row.facts.ballTouchedBand;
    gm.validPot = row.facts.validPot;
    gm.wasFault = row.facts.wasFault;
    gm.faultMessage = row.facts.faultMessage;
    gm.stopTimer = false;
    // Drops what the strike sent, so the counts below cover checkShot alone.
    m.sender->sent.clear();

    m.cc->checkShot();

    switch (row.outcome) {
    case Outcome::Won:
        EXPECT_TRUE(gm.iWon);
        // The event names the receiver's result, not the sender's: a win here is sent as
        // ReceiverLost, and a loss as ReceiverWon.
        EXPECT_EQ(m.sender->count(EventCode::ReceiverLost), 1);
        EXPECT_EQ(m.sender->count(EventCode::ReceiverWon), 0);
        EXPECT_EQ(m.sender->count(EventCode::FirstShotAdjudicated), 0);
        EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Running) << "a game over leaves the final stop handling off";
        break;
    case Outcome::Lost:
        // A foul takes the win back. Both EightWithFoul rows go in with iWon set and must come out
        // with it cleared and iLost set.
        EXPECT_FALSE(gm.iWon);
        EXPECT_TRUE(gm.iLost) << "the match is over for the shooter";
        EXPECT_EQ(m.sender->count(EventCode::ReceiverWon), 1);
        EXPECT_EQ(m.sender->count(EventCode::ReceiverLost), 0);
        EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Running);
        break;
    case Outcome::Keeps:
        EXPECT_FALSE(gm.wasFault);
        EXPECT_TRUE(m.cc->isServer);
        EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Settling) << "judged: waiting for the last ball here";
        EXPECT_EQ(m.sender->count(EventCode::FirstShotAdjudicated), 1);
        break;
    case Outcome::Passes:
        EXPECT_TRUE(gm.wasFault);
        EXPECT_FALSE(m.cc->isServer) << "the shooter becomes the observer";
        EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Settling);
        EXPECT_EQ(m.sender->count(EventCode::FirstShotAdjudicated), 1);
        break;
    }
    // The message matters only while the match goes on. The lost rows with a foul start with a
    // message but have an empty expected one, so comparing there would be meaningless.
    if (row.outcome == Outcome::Keeps || row.outcome == Outcome::Passes) {
        EXPECT_EQ(gm.faultMessage, row.message);
    }

    const glm::vec3 white = m.ball(0)->transform().position();
    if (row.respotCentre) {
        EXPECT_NEAR(white.y, table::kRespotLineY, 1e-4f);
        EXPECT_LE(white.x, 0.0f);
        EXPECT_GT(white.x, -1.0f);
    } else {
        EXPECT_NEAR(white.x, 2.0f, 1e-4f);
        EXPECT_NEAR(white.y, 1.0f, 1e-4f);
    }

    // The shooter announces the outcome once its own balls rest.
    m.sender->sent.clear();
    // Called by hand in place of waiting for the balls to rest. The branches below check what it
    // sends only for Keeps and Passes.
    m.cc->showLines();
    if (row.outcome == Outcome::Keeps) {
        // Comparing the whole list of codes, rather than counting one of them, also catches an
        // extra event.
        EXPECT_EQ(m.sender->codes(), (std::vector<protocol::EventCode>{protocol::EventCode::ShooterKeepsTurn}));
    } else if (row.outcome == Outcome::Passes && row.message.empty()) {
        EXPECT_EQ(m.sender->codes(), (std::vector<protocol::EventCode>{protocol::EventCode::TurnToReceiver}));
    } else if (row.outcome == Outcome::Passes) {
        // The order is part of the rule: the foul text goes out before the turn changes hands.
        // This is an ASSERT because the next check reads the first entry.
        ASSERT_EQ(m.sender->codes(), (std::vector<protocol::EventCode>{protocol::EventCode::FoulMessage, protocol::EventCode::TurnToReceiver}));
        EXPECT_EQ(*m.sender->sent[0].content.asText(), row.message);
        // Sending the message also empties it, so it cannot be announced again for a later shot.
        EXPECT_EQ(gm.faultMessage, "");
    }
}

const std::string kSolid = StaticStrings::failedToHitSolid;
const std::string kPotedCue = StaticStrings::pottedCueBall;

// Rows with several facts at once fix the precedence. A recorded foul outweighs a valid pot, and
// its message survives a missing cushion contact. For the eight, iWon without a foul wins even if
// iLost is set too; with a foul, or with iLost alone, the match is lost.
INSTANTIATE_TEST_SUITE_P(
    Summary, CheckShotDecision,
    ::testing::Values(
        DecisionRow{"LegalPot", {.validPot = true}, Outcome::Keeps, ""},
        DecisionRow{"LegalContactNoPot", {}, Outcome::Passes, ""},
        DecisionRow{"NoContact", {.firstBallTouched = false, .ballTouchedBand = 0}, Outcome::Passes,
                    StaticStrings::faultCueBallDidntStrike},
        DecisionRow{"ContactNoCushion", {.ballTouchedBand = 0}, Outcome::Passes,
                    StaticStrings::invalidShotNoBandContact},
        DecisionRow{"WrongFirstBallThenOwnPot",
                    {.ballTouchedBand = 2, .validPot = true, .wasFault = true, .faultMessage = kSolid},
                    Outcome::Passes, kSolid},
        DecisionRow{"WrongFirstBallNoCushionKeepsItsMessage",
                    {.ballTouchedBand = 0, .wasFault = true, .faultMessage = kSolid}, Outcome::Passes, kSolid},
        DecisionRow{"CueBallPotted", {.ballTouchedBand = 2, .validPot = true, .wasFault = true,
                                      .faultMessage = kPotedCue},
                    Outcome::Passes, kPotedCue, true},
        DecisionRow{"EightLegally", {.validPot = true, .iWon = true, .iLost = true}, Outcome::Won, ""},
        DecisionRow{"EightWithFoul",
                    {.wasFault = true, .faultMessage = kPotedCue, .iWon = true, .iLost = true}, Outcome::Lost,
                    ""},
        DecisionRow{"EightWithFoulOnly",  // the eight's pot marks only iWon
                    {.wasFault = true, .faultMessage = kPotedCue, .iWon = true}, Outcome::Lost, ""},
        DecisionRow{"EightEarly", {.iLost = true}, Outcome::Lost, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The break rule
// ---------------------------------------------------------------------------

struct BreakRow {
    const char* name;
    // How many object balls are entered in ballTouchBeforeStrike before the verdict.
    int cushionBalls;
    bool validPot;
    bool invalid;
};

class BreakRule : public ::testing::TestWithParam<BreakRow> {};

// Here ballsStruck is left untouched, so checkShot treats the shot as the break. No strike is
// needed, since the facts are written straight into a fresh match.
TEST_P(BreakRule, InvalidStrikeOnlyForAWeakBreak) {
    const BreakRow& row = GetParam();
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    // Enters the names Ball1, Ball2 and so on. With a count of 0 the loop does not run and the
    // list stays empty.
    for (int i = 1; i <= row.cushionBalls; ++i) gm.ballTouchBeforeStrike.push_back("Ball" + std::to_string(i));
    // A touched ball and five cushion contacts rule out the ordinary fouls, leaving the break rule
    // as the only source of a foul message.
    gm.firstBallTouched = true;
    gm.ballTouchedBand = 5;
    gm.validPot = row.validPot;
    m.place(0, 1.5f, 0.5f);

    m.cc->checkShot();

    EXPECT_TRUE(gm.ballsStruck) << "the break is over whatever it was";
    EXPECT_EQ(m.sender->count(EventCode::FirstShotAdjudicated), 1);
    const glm::vec3 white = m.ball(0)->transform().position();
    if (row.invalid) {
        EXPECT_EQ(gm.faultMessage, StaticStrings::invalidStrike);
        EXPECT_TRUE(gm.ballTouchBeforeStrike.empty());
        EXPECT_LE(white.x, table::kHeadSpot.x + 1e-4f) << "re-spotted behind the head string";
        EXPECT_NEAR(white.y, table::kRespotLineY, 1e-4f);
        EXPECT_FALSE(m.cc->isServer) << "the opponent breaks on with ball in hand";
    } else {
        // Only the break foul and the re-spot are excluded here. Who plays next after a valid
        // break is not checked.
        EXPECT_NE(gm.faultMessage, StaticStrings::invalidStrike);
        EXPECT_NEAR(white.x, 1.5f, 1e-4f);
    }
}

// Three and four cushion balls sit on either side of the limit. The last row shows that a pot
// makes the break valid even with no cushion ball at all.
INSTANTIATE_TEST_SUITE_P(Rows, BreakRule,
                         ::testing::Values(BreakRow{"ThreeCushionBalls", 3, false, true},
                                           BreakRow{"NoCushionBall", 0, false, true},
                                           BreakRow{"FourCushionBalls", 4, false, false},
                                           BreakRow{"PotWithoutCushions", 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No cushion ball is listed and nothing was potted, which on a break would give invalidStrike.
// With ballsStruck already set, the ordinary no-contact foul must be reported instead.
TEST(BreakRule, SecondShotNeverAppliesIt) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    gm.ballsStruck = true;  // the first shot was adjudicated (even if invalid)
    gm.firstBallTouched = false;
    m.cc->checkShot();
    EXPECT_EQ(gm.faultMessage, StaticStrings::faultCueBallDidntStrike);
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

TEST(Groups, OnlySolidsPottedAssignsSolidsToTheShooter) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    // Keeps the break rule out of the way, so only the group assignment is under test.
    gm.ballsStruck = true;
    gm.noTypesPottedSolid = true;
    gm.validPot = true;
    m.cc->checkShot();
    EXPECT_TRUE(gm.playersHaveTypes);
    EXPECT_TRUE(gm.ownSolids);
    // Checked first because the next line dereferences the result.
    ASSERT_NE(m.sender->last(EventCode::GroupsAssigned), nullptr);
    // The boolean is written from the receiver's side: true means the receiver owns solids. The
    // shooter took solids, so it sends false.
    EXPECT_EQ(*m.sender->last(EventCode::GroupsAssigned)->asBoolean(), false) << "the opponent gets stripes";
    // The flag is used up by the assignment.
    EXPECT_FALSE(gm.noTypesPottedSolid);
}

TEST(Groups, OneOfEachLeavesTheTableOpen) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    // With both flags set the pot favours neither group, so nothing is assigned and nothing is
    // sent, although the pot itself was valid.
    gm.noTypesPottedSolid = gm.noTypesPottedStriped = true;
    gm.validPot = true;
    m.cc->checkShot();
    EXPECT_FALSE(gm.playersHaveTypes);
    EXPECT_EQ(m.sender->count(EventCode::GroupsAssigned), 0);
}

TEST(Groups, ObserverTakesTheGroupItIsTold) {
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    auto& gm = m.gm();
    gm.noTypesPottedStriped = true;  // its replay saw a stripe go down
    // The event says solids while the local replay flag says stripes. The shooter's word must win,
    // or the two devices could disagree about the groups.
    m.cc->OnEvent(protocol::EventCode::GroupsAssigned, protocol::EventContent(true), 1);
    EXPECT_TRUE(gm.playersHaveTypes);
    EXPECT_TRUE(gm.ownSolids);
}

// ---------------------------------------------------------------------------
// Real shots on the table, offline
// ---------------------------------------------------------------------------

TEST(RealShot, SoftBreakAwayFromTheRackIsAnInvalidStrike) {
    Match m({.offline = true, .roomOwner = true});
    auto& gm = m.gm();
    ASSERT_TRUE(gm.hasCueInHand) << "the breaker has ball in hand";
    m.aim(90.0f);  // straight at the top cushion: no object ball moves
    ASSERT_TRUE(m.shoot(8));
    ASSERT_TRUE(m.runUntilRest());
    EXPECT_TRUE(gm.ballsStruck);
    // Offline the players are numbered 1 and 2 on one device, so passing the turn shows up as a
    // change of this number.
    EXPECT_EQ(gm.offlinePlayerTurn, 2);
    EXPECT_TRUE(gm.hasCueInHand) << "the incoming player places the cue ball";
    const glm::vec3 white = m.ball(0)->transform().position();
    EXPECT_LE(white.x, table::kHeadSpot.x + 1e-4f);
    EXPECT_NEAR(white.y, table::kRespotLineY, 1e-3f);
    EXPECT_TRUE(m.sender->sent.empty()) << "offline nothing is sent";
}

TEST(RealShot, PottingAnOwnBallKeepsTheTurnWithoutBallInHand) {
    Match m({.offline = true, .roomOwner = true});
    auto& gm = m.gm();
    // Starts past the break and without ball in hand, so that a false hasCueInHand at the end
    // means the pot did not grant it.
    gm.ballsStruck = true;
    gm.hasCueInHand = false;
    m.clearTable();
    // Ball 3 on the diagonal in front of the top-left corner pocket, the
    // cue ball close behind it: a stun shot along the diagonal.
    const glm::vec2 pocket = table::kPockets[0].centre;
    // Unit vector from the corner into the table, about (0.707, -0.707). The object ball lies 1.2
    // along it from the pocket and the cue ball 1.8, so all three are in line.
    const glm::vec2 out = glm::normalize(glm::vec2(1.0f, -1.0f));
    const glm::vec2 obj = pocket + out * 1.2f;
    const glm::vec2 cueBall = obj + out * 0.6f;
    m.place(3, obj.x, obj.y);
    m.place(0, cueBall.x, cueBall.y);
    m.engine->runFrames(1);
    // 135 degrees is the direction (-0.707, 0.707), the reverse of the vector above: from the cue
    // ball through ball 3 into the pocket.
    m.aim(135.0f);
    m.engine->runFrames(1);
    ASSERT_TRUE(m.shoot(12));
    ASSERT_TRUE(m.runUntilRest());
    EXPECT_EQ(gm.solidPotted, 1);
    EXPECT_EQ(gm.offlinePlayerTurn, 1) << "a legal pot keeps the turn";
    EXPECT_FALSE(gm.hasCueInHand);
    // No groups were set beforehand, so potting ball 3 on the open table also gives the shooter
    // solids.
    EXPECT_TRUE(gm.playersHaveTypes);
    EXPECT_TRUE(gm.ownSolids);
}

TEST(RealShot, MissingEverythingPassesTheTurnWithBallInHand) {
    Match m({.offline = true, .roomOwner = true});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    gm.hasCueInHand = false;
    m.aim(-90.0f);  // at the bottom cushion, away from every ball
    ASSERT_TRUE(m.shoot(5));
    ASSERT_TRUE(m.runUntilRest());
    EXPECT_EQ(gm.offlinePlayerTurn, 2);
    EXPECT_TRUE(gm.hasCueInHand);
    // The hand marker must be visible as well as the flag set.
    EXPECT_TRUE(m.cc->ballHand->activeSelf());
}

}  // namespace
}  // namespace bs::testing

namespace bs::testing {
namespace {

TEST(RealShot, ScratchRespotsTheCueBallOnTheCentreLine) {
    Match m({.offline = true, .roomOwner = true});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    gm.hasCueInHand = false;
    // From the head spot straight into the bottom-left corner pocket.
    const glm::vec2 pocket = table::kPockets[3].centre;
    const glm::vec2 d = pocket - table::kHeadSpot;
    // atan2 returns radians and aim takes degrees; 57.29578 is 180 / pi.
    m.aim(std::atan2(d.y, d.x) * 57.29578f);
    ASSERT_TRUE(m.shoot(12));
    ASSERT_TRUE(m.runUntilRest());
    EXPECT_EQ(gm.offlinePlayerTurn, 2);
    EXPECT_TRUE(gm.hasCueInHand);
    GameObject* white = m.ball(0);
    // A potted cue ball has to be back in play, not left switched off.
    EXPECT_TRUE(white->activeSelf());
    // Let the table settle: the re-spotted ball must stay where it was put.
    m.engine->runFrames(30);
    const glm::vec3 p = white->transform().position();
    // After a scratch the ball goes to x = 0, unlike an invalid break, which puts it at or behind
    // the head spot.
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, table::kRespotLineY, 1e-3f);
    // The height shows that the ball lies on the cloth again and has not stayed down in the
    // pocket.
    EXPECT_NEAR(p.z, table::kBallZ, 1e-3f);
}

}  // namespace
}  // namespace bs::testing
