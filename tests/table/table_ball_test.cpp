// The facts a shot leaves in the match state, made by real contacts and pots
// on the match table: cushion counts, first contact and its fouls, the pot
// rules, the cue ball in a pocket, the ball return and the sleep rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/static_strings.h"
#include "hud/potted_balls_tray.h"
#include "platform/engine/sphere_renderer.h"
#include "table/fake_shadow_controller.h"
#include "table_fixture.h"

namespace bs {
namespace {

using testing_support::TableFixture;
using namespace bs::table;

// Adds one shot to the shared table fixture. It starts 2 units to the side of the table's centre,
// so that the ball meets the cushion and not the side pocket in the middle of the long rail.
class TableBallTest : public TableFixture {
protected:
    // A ball sent straight at the top cushion from the middle of the table.
    void sendAtTopCushion(int n) { place(n, {kTableCentre.x + 2.0f, kTableCentre.y}, {0.0f, 6.0f}); }
};

TEST_F(TableBallTest, CushionHitsCountOnlyOnceTheCueBallHasTouchedABall) {
    buildTable();
    keepOnly({0, 3});
    MatchState& gm = MatchState::of(engine());

    // The two records work differently: a cushion hit before the cue ball's first contact puts the
    // ball's name on the list but leaves the count at 0.
    sendAtTopCushion(3);
    run(1.0f);
    EXPECT_EQ(gm.ballTouchedBand, 0) << "no cue-ball contact yet";
    ASSERT_EQ(gm.ballTouchBeforeStrike, (std::vector<std::string>{"Ball3"}));

    // Set by hand in place of a real cue-ball contact, so the second identical shot differs from
    // the first in this flag alone.
    gm.firstBallTouched = true;
    sendAtTopCushion(3);
    run(1.0f);
    // A lower bound, because the ball may rebound into another cushion within the second.
    EXPECT_GE(gm.ballTouchedBand, 1);
    EXPECT_EQ(gm.ballTouchBeforeStrike, (std::vector<std::string>{"Ball3"})) << "each ball listed once";
}

TEST_F(TableBallTest, TheCueBallsCushionHitsNeverJoinTheCushionList) {
    buildTable();
    keepOnly({0});
    sendAtTopCushion(0);
    run(1.0f);
    EXPECT_TRUE(MatchState::of(engine()).ballTouchBeforeStrike.empty());
}

TEST_F(TableBallTest, FirstContactIsRecordedOnceAndOnlyOnTheShootersDevice) {
    for (bool shooter : {true, false}) {
        SCOPED_TRACE(shooter ? "shooter" : "observer");
        buildTable();
        setShooter(shooter);
        keepOnly({0, 5, 6});
        place(5, {0.0f, -0.69f});
        place(6, {1.0f, -0.69f});
        // All three balls lie on the line y = -0.69, with 5 in front of 6. The cue ball meets 5
        // first and may then drive it into 6 or touch 6 itself; neither may replace the recorded
        // number.
        place(0, {-2.0f, -0.69f}, {8.0f, 0.0f});
        run(1.5f);
        MatchState& gm = MatchState::of(engine());
        // The observer's table sees the same collision but must leave the flag unset.
        EXPECT_EQ(gm.firstBallTouched, shooter);
        if (shooter) {
            EXPECT_EQ(lock(0)->ballNumber, 5) << "the first ball hit, not the second";
        }
        EXPECT_FALSE(gm.wasFault) << "no first-contact foul on an open table";
    }
}

TEST_F(TableBallTest, FirstContactWithTheWrongGroupIsAFoul) {
    struct Case {
        bool ownSolids;
        int solidPotted, stripedPotted, target;
        const std::string* foul;  // nullptr: fair contact
    };
    // A group counts as cleared at seven potted balls. With six solids down the eight is still a
    // foul; with seven down the eight is the only fair target, and even a ball of the player's own
    // group is a foul. The eight belongs to neither group, so hitting it first with stripes still
    // to pot is reported as a missed stripe.
    const Case cases[] = {
        {true, 0, 0, 2, nullptr},
        {true, 6, 0, 8, &StaticStrings::failedToHitSolid},
        {true, 6, 0, 12, &StaticStrings::failedToHitSolid},
        {true, 7, 0, 3, &StaticStrings::failedToHit8Ball},
        {true, 7, 0, 8, nullptr},
        {false, 0, 0, 8, &StaticStrings::failedToHitStriped},
        {false, 0, 0, 4, &StaticStrings::failedToHitStriped},
        {false, 0, 3, 12, nullptr},
        {false, 0, 7, 12, &StaticStrings::failedToHit8Ball},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("own " + std::string(c.ownSolids ? "solids" : "stripes") + " target " +
                     std::to_string(c.target));
        buildTable();
        setShooter(true);
        // These values go in after buildTable and before the cue ball is sent off, because the
        // foul is judged from them at the moment of contact.
        MatchState& gm = MatchState::of(engine());
        gm.playersHaveTypes = true;
        gm.ownSolids = c.ownSolids;
        gm.solidPotted = c.solidPotted;
        gm.stripedPotted = c.stripedPotted;
        keepOnly({0, c.target});
        place(c.target, {0.0f, -0.69f});
        place(0, {-2.0f, -0.69f}, {6.0f, 0.0f});
        run(1.0f);
        // Checked first, since a cue ball that missed would also leave `wasFault` false and let
        // the fair cases pass for the wrong reason.
        ASSERT_TRUE(gm.firstBallTouched);
        EXPECT_EQ(gm.wasFault, c.foul != nullptr);
        EXPECT_EQ(gm.faultMessage, c.foul ? *c.foul : std::string());
    }
}

// One pot: the state before it, then the state expected after it. The rows below are filled in by
// position, and bools and small ints convert to each other without complaint, so a new or moved
// field means going over each row.
struct PotCase {
    const char* name;
    bool shooter, types, ownSolids;
    int solidPotted, stripedPotted;
    bool callAll, callBlack;
    // Pockets are numbered 1 to 6, so a called pocket of 0 matches none of them.
    int calledPocket, ball, pocket;
    // expected afterwards
    bool validPot;
    // Solids and stripes are totals after the pot, not increases: "own solid" starts at 2 and ends
    // at 3.
    int validPots, solids, stripes;
    // In each row where the eight drops `iLost` ends up true, also when the game is won. A win is
    // told apart by `iWon`, so code reading these flags has to look at `iWon` first.
    bool iWon, iLost;
};

TEST_F(TableBallTest, PotsFollowTheRulesOfTheTurn) {
    // Counting a ball and crediting the shooter are separate. A stripe called for pocket 2 that
    // drops in pocket 1 still raises the stripes from 1 to 2, yet is no valid pot; an opponent's
    // ball is treated the same way. The eight raises neither count and is no valid pot even when
    // it wins.
    const PotCase cases[] = {
        {"open table, a solid", true, false, false, 0, 0, false, false, 0, 3, 1, true, 1, 1, 0, false, false},
        {"open table, a stripe", true, false, false, 0, 0, false, false, 0, 11, 2, true, 1, 0, 1, false, false},
        {"open table, the eight", true, false, false, 0, 0, false, false, 0, 8, 3, false, 0, 0, 0, false, true},
        {"own solid", true, true, true, 2, 0, false, false, 0, 4, 6, true, 1, 3, 0, false, false},
        {"opponent's stripe", true, true, true, 2, 0, false, false, 0, 13, 5, false, 0, 2, 1, false, false},
        {"own stripe, called elsewhere", true, true, false, 0, 1, true, false, 2, 10, 1, false, 0, 0, 2, false, false},
        {"own stripe, called here", true, true, false, 0, 1, true, false, 1, 10, 1, true, 1, 0, 2, false, false},
        {"eight before the group is cleared", true, true, true, 5, 0, false, false, 0, 8, 4, false, 0, 5, 0, false, true},
        {"eight in the called pocket", true, true, true, 7, 0, false, true, 3, 8, 3, false, 0, 7, 0, true, true},
        {"eight in another pocket", true, true, true, 7, 0, false, true, 3, 8, 6, false, 0, 7, 0, false, true},
        {"eight, no call needed", true, true, false, 0, 7, false, false, 0, 8, 2, false, 0, 0, 7, true, true},
        {"observer counts a stripe", false, true, true, 0, 0, false, false, 0, 12, 4, false, 0, 0, 1, false, false},
    };
    for (const PotCase& c : cases) {
        SCOPED_TRACE(c.name);
        buildTable();
        setShooter(c.shooter);
        MatchState& gm = MatchState::of(engine());
        gm.playersHaveTypes = c.types;
        gm.ownSolids = c.ownSolids;
        gm.solidPotted = c.solidPotted;
        gm.stripedPotted = c.stripedPotted;
        gm.callPocketAll = c.callAll;
        gm.callPocketBlack = c.callBlack;
        gm.calledPocketID = c.calledPocket;
        keepOnly({0, c.ball});
        place(0, {kHeadSpot.x, kHeadSpot.y});
        // The rest of the case means nothing without a drop: several expected values equal the
        // starting ones and would pass on an untouched table.
        ASSERT_TRUE(potNow(c.ball, c.pocket)) << "the ball must drop";
        run(0.2f);
        ASSERT_TRUE(lock(c.ball)->potted);
        EXPECT_EQ(gm.validPot, c.validPot);
        EXPECT_EQ(gm.validPotsCount, c.validPots);
        EXPECT_EQ(gm.solidPotted, c.solids);
        EXPECT_EQ(gm.stripedPotted, c.stripes);
        EXPECT_EQ(gm.iWon, c.iWon);
        EXPECT_EQ(gm.iLost, c.iLost);
        EXPECT_EQ(gm.ballTouchedBand, 1) << "a pocket entry always counts";
        // Balls above 8 are looked up in the striped flag, the rest in the solid one. Ball 11 must
        // set the first and ball 3 the second, while the eight must leave the solid flag unset.
        // The flags are expected even in the rows where the groups are already assigned.
        EXPECT_EQ(c.ball > 8 ? gm.noTypesPottedStriped : gm.noTypesPottedSolid, c.ball != 8);
    }
}

// Online the watching device replays the other's shot on its own table; an
// eight dropping there is no result of this device's (that comes with the
// shooter's event), while the shooter's own table still decides.
TEST_F(TableBallTest, OnlineOnlyTheShootersTableTakesTheEightAsTheEnd) {
    struct Row {
        const char* name;
        bool shooter, types;
        bool iLost;
    };
    for (const Row& r : {Row{"shooter, open table", true, false, true},
                         Row{"shooter, group open", true, true, true},
                         Row{"watcher, open table", false, false, false},
                         Row{"watcher, group open", false, true, false}}) {
        SCOPED_TRACE(r.name);
        // The device owns the room in all four rows, so a difference in the result can only come
        // from who is shooting, not from who owns the room.
        buildTable(1, /*offline=*/false, /*roomOwner=*/true);
        setShooter(r.shooter);
        MatchState& gm = MatchState::of(engine());
        gm.playersHaveTypes = r.types;
        gm.ownSolids = true;
        // Three solids down is short of the seven needed, so with groups assigned the eight is
        // potted too early and costs the shooter the game.
        gm.solidPotted = 3;
        keepOnly({0, 8});
        place(0, {kHeadSpot.x, kHeadSpot.y});
        ASSERT_TRUE(potNow(8, 4)) << "the ball must drop";
        run(0.2f);
        EXPECT_TRUE(lock(8)->potted);
        EXPECT_EQ(gm.iLost, r.iLost);
        EXPECT_FALSE(gm.iWon);
        EXPECT_EQ(gm.solidPotted, 3) << "the eight is never counted";
        EXPECT_EQ(gm.ballTouchedBand, 1);
    }
}

TEST_F(TableBallTest, APottedCueBallIsAFoulAndLeavesTheTable) {
    buildTable();
    setShooter(true);
    keepOnly({0});
    ASSERT_TRUE(potNow(0, 2));
    MatchState& gm = MatchState::of(engine());
    EXPECT_TRUE(gm.wasFault);
    EXPECT_EQ(gm.faultMessage, StaticStrings::pottedCueBall);
    EXPECT_EQ(gm.ballTouchedBand, 1);
    // Out of play at once, while the object itself stays active for another second. Code that asks
    // whether the cue ball is in play must use this flag and not the object's active state.
    EXPECT_FALSE(lock(0)->ballActive);
    EXPECT_FALSE(lock(0)->potted) << "the cue ball is never marked potted";
    // The two runs bracket the delay: still active at 0.9 s, gone at 1.1 s.
    run(0.9f);
    EXPECT_TRUE(ball(0)->activeSelf());
    run(0.2f);
    EXPECT_FALSE(ball(0)->activeSelf()) << "deactivated a second after the pot";
}

TEST_F(TableBallTest, APottedBallDropsHidesAndRollsBackIntoTheTrough) {
    buildTable();
    setShooter(true);
    keepOnly({0, 6});
    ASSERT_TRUE(potNow(6, 6));
    ASSERT_TRUE(lock(6)->potted);
    run(0.3f);
    // Z grows downwards here, so a larger z means the ball has sunk below the cloth.
    EXPECT_GT(ball(6)->transform().position().z, kBallZ + kBallRadius) << "falls into the pocket";
    SphereRenderer* look = ball(6)->getComponent<SphereRenderer>();
    EXPECT_TRUE(look->enabled());
    // Now 1.1 s after the pot. Only the renderer is switched off: unlike the cue ball, an object
    // ball has to stay alive for its return.
    run(0.8f);
    EXPECT_FALSE(look->enabled()) << "hidden a second after the pot";
    run(2.3f);
    // The limits of 2 here and 5 below lie far apart, so the ball must have been moved to the
    // trough between 3.4 s and 3.6 s and cannot have got there by falling a little further.
    EXPECT_LT(ball(6)->transform().position().z, 2.0f) << "still in its cup at 3.4 s";
    run(0.2f);  // 3.6 s after the pot: back in view at the trough
    EXPECT_TRUE(look->enabled());
    EXPECT_GT(ball(6)->transform().position().z, 5.0f);
    // Leaves time for the ball to roll the length of the trough and settle before its resting
    // place is measured.
    run(5.0f);
    const glm::vec3 p = ball(6)->transform().position();
    EXPECT_NEAR(p.x, kTroughRowX, 0.05f) << "rests against the trough's outer wall";
    // The position is the ball's centre, so a ball touching the stop lies one radius short of it.
    EXPECT_NEAR(p.y, kTroughEndY + kBallRadius, 0.05f) << "first ball rests at the end stop";
    EXPECT_TRUE(lock(6)->ballMoved);
    EXPECT_TRUE(lock(6)->audioDisabled) << "the rolling sound stops at rest";
    EXPECT_FALSE(lock(6)->ballActive) << "never back in play";
}

TEST_F(TableBallTest, ReturnsComeAtLeastTwoSecondsApart) {
    buildTable();
    setShooter(true);
    keepOnly({0, 2, 3, 4});
    MatchState& gm = MatchState::of(engine());
    // Ball 2 returns first; 3 and 4 ask within 2 s of that return and both
    // come back together, 2 s after it.
    lock(2)->potted = true;
    // Asks for the return directly, without a pocket, so the moments of the three requests are
    // exact: 0 s, 1 s and 1.5 s. With a delay of about 3.5 s balls 3 and 4 would be due at 4.5 s
    // and 5 s, both too soon after ball 2; they have to wait until about 5.5 s.
    lock(2)->disableBall("Ball2");
    run(1.0f);
    lock(3)->potted = true;
    lock(3)->disableBall("Ball3");
    run(0.5f);
    lock(4)->potted = true;
    lock(4)->disableBall("Ball4");
    // Back in view near the trough entry (they fell freely until then).
    auto inTrough = [&](int n) {
        const glm::vec3 p = ball(n)->transform().position();
        // Height alone would not do, because a hidden ball on its way down can pass through the
        // same range. The ball must also be visible and on the trough's side of the inner wall.
        return ball(n)->getComponent<SphereRenderer>()->enabled() && p.z > 5.0f && p.z < 7.0f &&
               p.x > kTroughInnerWallX;
    };
    ASSERT_TRUE(engine().runUntil([&] { return inTrough(2); }, 400));
    const float first = gm.messageTime;
    ASSERT_TRUE(engine().runUntil([&] { return inTrough(3); }, 400));
    // No frame is run between the two checks, so ball 4 has to be back in the very step in which
    // ball 3 is first seen.
    EXPECT_TRUE(inTrough(4)) << "the later request joins the earlier one";
    // The condition is looked at once per step, so either return can be noticed slightly late; two
    // frames cover both.
    EXPECT_NEAR(gm.messageTime - first, 2.0f, 2.0f * kFrame);
}

TEST_F(TableBallTest, TheEightComesBackButIsNeverSentToTheTray) {
    buildTable();
    setShooter(true);
    keepOnly({0, 8, 5});
    auto* tray = engine().find("PotedBallsGUI");
    ASSERT_NE(tray, nullptr);
    auto* gui = tray->getComponent<PottedBallsTray>();
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(potNow(8, 1));
    // Potting the eight adds to neither list, although it takes the same way back to the trough as
    // the others.
    EXPECT_TRUE(gui->removedBallsSolid.empty());
    EXPECT_TRUE(gui->removedBallsStriped.empty());
    ASSERT_TRUE(potNow(5, 4));
    // The tray's entries start at 0, so ball 5 is stored as 4.
    EXPECT_EQ(gui->removedBallsSolid, std::vector<int>{4});
    // Long enough for the delay of about 3.5 s after a pot; the eight dropped before ball 5, so
    // its own wait is over too.
    run(4.0f);
    EXPECT_GT(ball(8)->transform().position().z, 5.0f) << "the eight returns too";
}

TEST_F(TableBallTest, ASlowBallInPlayIsPutToSleep) {
    buildTable();
    keepOnly({0, 7});
    // In plain speed the limit is sqrt(0.005), about 0.07, and this ball moves at 0.05.
    place(7, {0.0f, 0.0f}, {0.05f, 0.0f});  // squared speed 0.0025 < 0.005
    run(2.0f * kFrame);
    EXPECT_TRUE(body(7)->IsSleeping());
    // Putting the ball to sleep must also clear its velocity, or it would creep on once something
    // wakes it.
    EXPECT_FLOAT_EQ(glm::length(body(7)->velocity()), 0.0f);
}

TEST_F(TableBallTest, AShadowStaysOffOnceItsBallLeftPlay) {
    buildTable();
    setShooter(true);
    keepOnly({0});
    auto* shade = ball(0)->getComponent<FakeShadowController>();
    ASSERT_NE(shade, nullptr);
    ASSERT_TRUE(shade->shadow);
    const glm::vec3 b = ball(0)->transform().position();
    const glm::vec3 s = shade->shadow->transform().position();
    // The shadow lies 0.04 further down than the ball's centre, and its sideways shift, checked
    // next, is at most as large.
    EXPECT_NEAR(s.z - b.z, 0.04f, 1e-4f);
    EXPECT_LE(glm::length(glm::vec2(s - b)), 0.04f + 1e-4f);

    ASSERT_TRUE(potNow(0, 3));
    run(0.1f);
    EXPECT_FALSE(shade->shadow->activeSelf());
    // Put back in play (as ball in hand does), the cue ball stays without a shadow.
    ball(0)->setActive(true);
    // Object and play flag are both restored, which shows that the shadow does not simply follow
    // either of them: once switched off by the pot it stays off.
    lock(0)->ballActive = true;
    place(0, {kHeadSpot.x, kHeadSpot.y});
    run(0.2f);
    EXPECT_FALSE(shade->shadow->activeSelf());
}

}  // namespace
}  // namespace bs

namespace bs {
namespace {

// The only test here that fills the whole trough. No ball is removed first, and the potting goes
// on past the eight, so the return must keep working after the game has been decided.
TEST_F(TableBallTest, AllFifteenPottedBallsEndInOneRestingRowInTheTrough) {
    buildTable();
    setShooter(true);
    // Pots close together, so some returns are asked for within 2 s of each
    // other and arrive together.
    for (int n = 1; n <= 15; ++n) {
        // 1 + n % 6 goes round the pockets: ball 1 into pocket 2, ball 5 into pocket 6, ball 6
        // into pocket 1. The balls thus come from all over the table.
        ASSERT_TRUE(potNow(n, 1 + n % 6)) << "ball " << n;
        // After each third ball the wait is only 0.3 s, otherwise 1.2 s; both are below the 2 s
        // spacing of the returns.
        run(n % 3 == 0 ? 0.3f : 1.2f);
    }
    run(20.0f);
    std::vector<float> ys;
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        const glm::vec3 p = body(n)->position();
        EXPECT_NEAR(p.x, kTroughRowX, 0.02f);
        // The floor's height depends on the place, so it is worked out for each ball. The radius
        // is subtracted because z grows downwards and the centre lies above the floor.
        EXPECT_NEAR(p.z, troughFloorZ(p.x, p.y) - kBallRadius, 0.03f) << "on the trough floor";
        EXPECT_TRUE(ball(n)->getComponent<SphereRenderer>()->enabled());
        EXPECT_TRUE(lock(n)->audioDisabled);
        ys.push_back(p.y);
    }
    // Balls that return together may settle in either order, so the row is checked by place and
    // not by ball number.
    std::sort(ys.begin(), ys.end());
    EXPECT_NEAR(ys.front(), kTroughEndY + kBallRadius, 0.02f);
    for (std::size_t i = 1; i < ys.size(); ++i) {
        EXPECT_NEAR(ys[i] - ys[i - 1], 2.0f * kBallRadius, 0.02f) << "touching neighbours";
    }
    // With fifteen touching balls the last centre lies 14 diameters beyond the first, 29 radii
    // from the end stop. That has to stay short of the entry, or a returning ball would land on
    // the row.
    EXPECT_LT(ys.back(), kTroughEntry.y) << "the row never blocks the entry";
}

}  // namespace
}  // namespace bs
