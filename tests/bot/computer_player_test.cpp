// The computer player at the table: pots, legal targets, ball in hand and
// pocket calls, all played through the pointer.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bot_fixture.h"
#include "match/match_event_sender.h"
#include "protocol/event_code.h"
#include "protocol/event_content.h"

namespace bs::testing {
namespace {

using bot::ShotKind;

float distance2d(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---------------------------------------------------------------------------
// Pots
// ---------------------------------------------------------------------------

TEST(ComputerPlayerPots, StraightShotIntoTheCornerKeepsTheTurn) {
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    // Ball 3 on the diagonal to the bottom-right corner, the cue ball behind it.
    m.place(0, 0.5f, 0.6f);
    m.place(3, 3.0f, -1.4f);
    m.place(11, -3.0f, 1.0f);  // something left on the table, well out of the way
    auto& bot = m.seat(3, {1});
    ASSERT_TRUE(m.playOneShot(bot));
    EXPECT_EQ(bot.currentPlan().kind, ShotKind::Pot);
    EXPECT_EQ(bot.currentPlan().pocket, 6);
    EXPECT_TRUE(m.potted(3));
    EXPECT_FALSE(m.potted(0));
    EXPECT_EQ(m.gm().offlinePlayerTurn, 1) << "a legal pot keeps the table";
    // The strike went where it meant to aim: the pointer drags turned the cue.
    const float struck = std::atan2(m.cc->shotDirection.y, m.cc->shotDirection.x) * 57.29578f;
    EXPECT_NEAR(struck, bot.intendedAimDegrees(), 0.05f);
}

TEST(ComputerPlayerPots, CutShotIntoTheSidePocket) {
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    m.place(0, -1.6f, -1.2f);
    m.place(5, -0.45f, 1.2f);
    auto& bot = m.seat(3, {1});
    ASSERT_TRUE(m.playOneShot(bot));
    EXPECT_EQ(bot.currentPlan().pocket, 2);
    EXPECT_GT(bot.currentPlan().cutDegrees, 5.0f);
    EXPECT_TRUE(m.potted(5));
}

TEST(ComputerPlayerPots, DrawsAStraightShotEvenWithABallUnderTheSpinControl) {
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    m.gm().playersHaveTypes = true;
    m.gm().ownSolids = m.gm().offlinePlayer1OwnSolid = true;
    m.place(0, 0.5f, 0.6f);
    m.place(3, 3.0f, -1.4f);
    // A stripe right under the middle of the large spin ball: a touch there
    // would go to the ball on the table.
    GameObject* spinBall = m.cc->cueSpinObject.get();
    ASSERT_TRUE(spinBall);
    m.place(13, 0.0f, -0.65f);
    auto& bot = m.seat(3, {1});
    ASSERT_TRUE(m.engine->runUntil([&] { return m.cc->shotInPlay(); }, 60 * 30));
    EXPECT_LT(bot.currentPlan().spin.y, 0.0f) << "a straight shot is drawn";
    EXPECT_GT(m.cc->trickShotAdd.z, 0.02f) << "struck below the centre";
    EXPECT_FALSE(m.cc->spinShowed) << "the spin ball was closed again";
    ASSERT_TRUE(m.playOneShot(bot));
    EXPECT_TRUE(m.potted(3));
}

// ---------------------------------------------------------------------------
// Legal targets
// ---------------------------------------------------------------------------

struct TargetRow {
    const char* name;
    bool groups;       // groups assigned
    bool ownSolids;
    int solidsDown;    // solids already potted
    int easyBall;      // straight in, but not legal to play
    int legalBall;     // harder, but the one to play
};

class ComputerPlayerTargets : public ::testing::TestWithParam<TargetRow> {};

TEST_P(ComputerPlayerTargets, PlaysALegalBallOverAnEasierIllegalOne) {
    const TargetRow& row = GetParam();
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    m.gm().playersHaveTypes = row.groups;
    m.gm().ownSolids = row.ownSolids;
    m.gm().offlinePlayer1OwnSolid = row.ownSolids;
    m.gm().solidPotted = row.solidsDown;
    m.place(0, 0.5f, 0.6f);
    m.place(row.easyBall, 3.0f, -1.4f);     // dead straight into pocket 6
    m.place(row.legalBall, -3.2f, 1.2f);    // a cut into pocket 1
    auto& bot = m.seat(3, {1});
    const glm::vec3 legalBefore = m.at(row.legalBall);
    ASSERT_TRUE(m.playOneShot(bot));
    EXPECT_EQ(bot.currentPlan().targetBall, row.legalBall);
    EXPECT_FALSE(m.potted(row.easyBall) && !m.potted(row.legalBall));
    EXPECT_TRUE(m.potted(row.legalBall) || distance2d(m.at(row.legalBall), legalBefore) > 0.01f)
        << "the legal ball was hit";
}

INSTANTIATE_TEST_SUITE_P(Rows, ComputerPlayerTargets,
                         ::testing::Values(TargetRow{"SolidsLeaveTheStripe", true, true, 0, 9, 2},
                                           TargetRow{"StripesLeaveTheSolid", true, false, 0, 2, 12},
                                           TargetRow{"ClearedGroupPlaysTheEight", true, true, 7, 9, 8},
                                           TargetRow{"OpenTableNeverTheEight", false, true, 0, 8, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Slow cuts into a side pocket from across the table: the balls' friction
// throws the object ball 2 to 3 degrees off the line of centres at this pace
// (the model of the physics world), so the computer aims for the throw: the
// object ball leaves along the pot line, and drops.
struct SlowCutRow {
    const char* name;
    float cutDegrees;  ///< positive: the cue ball comes from the left of the pot line
    float cueBack;     ///< distance from the cue ball to the ghost ball
    float objectX;     ///< the object ball's place across from the pocket
};
class ComputerPlayerSlowCuts : public ::testing::TestWithParam<SlowCutRow> {};

TEST_P(ComputerPlayerSlowCuts, AimForTheThrowSoTheObjectBallLeavesAlongThePotLine) {
    const SlowCutRow& row = GetParam();
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    const table::Pocket& side = table::kPockets[4];  // bottom middle
    const glm::vec2 object(side.centre.x + row.objectX, table::kTopCushionY - 1.2f);
    const glm::vec2 u = glm::normalize(side.centre - object);
    const glm::vec2 ghost = object - u * (2.0f * table::kBallRadius);
    const float a = row.cutDegrees * 3.14159265f / 180.0f;
    const glm::vec2 in(u.x * std::cos(a) - u.y * std::sin(a), u.x * std::sin(a) + u.y * std::cos(a));
    const glm::vec2 cue = ghost - in * row.cueBack;
    m.place(0, cue.x, cue.y);
    m.place(3, object.x, object.y);
    auto& bot = m.seat(3, {1});
    float departure = 180.0f;  // degrees off the line to the pocket's centre
    ASSERT_TRUE(m.engine->runUntil(
        [&] {
            const glm::vec2 p(m.at(3));
            if (departure == 180.0f && glm::length(p - object) > 0.3f) {
                const glm::vec2 d = glm::normalize(p - object);
                departure = std::atan2(u.x * d.y - u.y * d.x, glm::dot(u, d)) * 180.0f / 3.14159265f;
            }
            return bot.shotsPlayed() > 0 && !m.cc->shotInPlay();
        },
        60 * 40));
    ASSERT_EQ(bot.currentPlan().kind, ShotKind::Pot);
    ASSERT_EQ(bot.currentPlan().pocket, side.number);
    EXPECT_LE(bot.currentPlan().steps, 6) << "a slow shot, where the throw is large";
    std::printf("  %-24s object ball left %.2f deg off the pot line (aimed without the throw: 2-3 deg)\n", row.name,
                departure);
    EXPECT_LT(std::fabs(departure), 0.8f);
    EXPECT_TRUE(m.potted(3));
}

INSTANTIATE_TEST_SUITE_P(Rows, ComputerPlayerSlowCuts,
                         ::testing::Values(SlowCutRow{"ThirtyFromTheLeft", 30.0f, 0.8f, -1.6f},
                                           SlowCutRow{"ThirtyFromTheRight", -30.0f, 0.8f, 1.6f},
                                           SlowCutRow{"FortyFiveFromTheLeft", 45.0f, 0.7f, -1.6f},
                                           SlowCutRow{"FortyFiveFromTheRight", -45.0f, 0.7f, 1.6f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Ball in hand
// ---------------------------------------------------------------------------

TEST(ComputerPlayerBallInHand, BreaksFromBehindTheHeadString) {
    BotMatch m;  // the room owner breaks with ball in hand
    ASSERT_TRUE(m.gm().hasCueInHand);
    ASSERT_FALSE(m.gm().ballsStruck);
    auto& bot = m.seat(2, {1});
    ASSERT_TRUE(m.playOneShot(bot));
    EXPECT_EQ(bot.currentPlan().kind, ShotKind::Break);
    ASSERT_EQ(bot.cueBallPlacements(), 1) << "it dragged the cue ball to its spot";
    EXPECT_LE(m.cc->initShotPos.x, table::kHeadStringX) << "struck from the kitchen";
    EXPECT_NEAR(m.cc->initShotPos.x, bot.currentPlan().cueBallSpot.x, 0.02f);
    EXPECT_NEAR(m.cc->initShotPos.y, bot.currentPlan().cueBallSpot.y, 0.02f);
    EXPECT_TRUE(m.gm().ballsStruck) << "the break was judged";
}

TEST(ComputerPlayerBallInHand, PlacesTheCueBallFreeAndPotsFromThere) {
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    m.gm().hasCueInHand = true;  // after the opponent's foul
    m.place(0, -4.5f, -2.8f);    // far from anything useful
    m.place(6, 3.6f, 1.1f);
    m.place(4, 3.2f, 0.7f);      // a neighbour the spot has to keep clear of
    m.place(14, -1.0f, -2.0f);
    const glm::vec3 others[] = {m.at(4), m.at(6), m.at(14)};
    auto& bot = m.seat(3, {1});
    ASSERT_TRUE(m.playOneShot(bot));
    ASSERT_EQ(bot.cueBallPlacements(), 1);
    const glm::vec3 from = m.cc->initShotPos;
    EXPECT_NEAR(from.x, bot.currentPlan().cueBallSpot.x, 0.02f);
    EXPECT_NEAR(from.y, bot.currentPlan().cueBallSpot.y, 0.02f);
    EXPECT_GE(from.x, table::kDragMinX);
    EXPECT_LE(from.x, table::kDragMaxX);
    EXPECT_GE(from.y, table::kDragMinY);
    EXPECT_LE(from.y, table::kDragMaxY);
    for (const glm::vec3& o : others)
        EXPECT_GE(distance2d(from, o), CueController::kBallClearance) << "dropped clear of every ball";
    EXPECT_GT(distance2d(from, glm::vec3(-4.5f, -2.8f, 0.0f)), 1.0f) << "it did move the cue ball";
    EXPECT_TRUE(m.potted(bot.currentPlan().targetBall));
}

// ---------------------------------------------------------------------------
// Pocket call (a device whose turn comes from the other device, table 4)
// ---------------------------------------------------------------------------

class RecordingSender : public MatchEventSender {
public:
    struct Sent {
        protocol::EventCode code;
        protocol::EventContent content;
    };
    std::vector<Sent> sent;
    void raiseEvent(protocol::EventCode code, const protocol::EventContent& content) override {
        sent.push_back({code, content});
    }
};

TEST(ComputerPlayerPocketCall, CallsThePocketItPlaysOnTableFour) {
    BotMatch m({.offline = false, .roomOwner = false, .tableNumber = 4});
    auto sender = std::make_shared<RecordingSender>();
    m.gm().eventSender = sender;
    m.clearTable();
    m.gm().ballsStruck = true;
    m.place(0, 0.5f, 0.6f);
    m.place(3, 3.0f, -1.4f);
    m.place(12, -3.0f, 1.0f);
    auto& bot = m.seat(3, {});
    bot.playsWhenShooter = true;
    ASSERT_FALSE(m.cc->isServer);
    // The other device hands over the turn.
    m.cc->OnEvent(protocol::EventCode::TurnToReceiver,
                  protocol::EventContent(m.at(0)), 1);
    ASSERT_TRUE(m.engine->runUntil([&] { return bot.pocketsCalled() > 0; }, 60 * 20));
    const int pocket = bot.currentPlan().pocket;
    EXPECT_EQ(pocket, 6);
    EXPECT_TRUE(m.gm().calledPocket);
    EXPECT_EQ(m.gm().calledPocketID, pocket);
    ASSERT_EQ(m.cc->calledPockets.size(), 6u);
    EXPECT_TRUE(m.cc->calledPockets[static_cast<size_t>(pocket - 1)]->activeSelf());
    bool announced = false;
    for (const auto& s : sender->sent)
        if (s.code == protocol::EventCode::PocketCalled && s.content.asInteger())
            announced = *s.content.asInteger() == pocket - 1;
    EXPECT_TRUE(announced) << "the other device hears which pocket";
    // And then it plays the shot into that pocket.
    ASSERT_TRUE(m.engine->runUntil([&] { return bot.shotsPlayed() > 0; }, 60 * 20));
    EXPECT_EQ(bot.currentPlan().targetBall, 3);
}

}  // namespace
}  // namespace bs::testing
