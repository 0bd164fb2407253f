// The aiming picture (ghost ball, contact lines, wrong-ball marker), the
// drag-to-turn factor, and the spin offset of the strike.

#include <cmath>

#include <gtest/gtest.h>

#include "platform/engine/line_renderer.h"
#include "shot_fixture.h"

namespace bs::testing {
namespace {

// Distance in the table plane. The z difference is ignored, so (0, 0, 1) to (3, 4, 9) gives 5.
float length2d(glm::vec3 a, glm::vec3 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// ---------------------------------------------------------------------------
// Picture
// ---------------------------------------------------------------------------

struct AimRow {
    const char* name;
    int table;
    // Aim bonus of the cue, which lengthens the prediction lines.
    int cueAim;
    bool groups;     // groups assigned, local player owns solids
    int target;      // ball placed in the line of aim
    bool allowed;    // the contact lines and ghost outline are shown
    bool predicted;  // Line2/Line3 drawn (target lines on this table)
};

class AimPicture : public ::testing::TestWithParam<AimRow> {};

// Cue ball and target lie on one horizontal line, two units apart, and the aim is 0 degrees, so
// the contact is dead straight and the expected geometry can be worked out by hand.
TEST_P(AimPicture, ShowsWhatTheTableAllows) {
    const AimRow& row = GetParam();
    Match m({.offline = true, .roomOwner = true, .tableNumber = row.table, .cueAim = row.cueAim});
    auto& gm = m.gm();
    gm.playersHaveTypes = row.groups;
    // Set in every row, but it counts only once groups are assigned: the OpenTable row may aim at
    // ball 11 all the same.
    gm.ownSolids = true;
    m.clearTable();
    m.place(0, -2.0f, -0.69f);
    m.place(row.target, 0.0f, -0.69f);
    m.engine->runFrames(1);
    m.aim(0.0f);
    // Draws the picture at once for the current aim, so the checks do not depend on when the
    // controller would next do it.
    m.cc->drawTargetLines();

    CueController& cc = *m.cc;
    const float R = table::kBallRadius;
    // The ghost ball touches the target: its centre two radii short of it.
    EXPECT_NEAR(cc.endPosition.x, -2.0f * R, 0.01f);
    EXPECT_NEAR(cc.endPosition.y, -0.69f, 1e-3f);
    EXPECT_FLOAT_EQ(cc.endPosition.z, CueController::kLineZ);
    EXPECT_NEAR(cc.circle->transform().position().x, cc.endPosition.x, 1e-5f);

    EXPECT_EQ(cc.ballCollideFirst, row.allowed);
    // With a ball in the line of aim, exactly one of the two pictures appears: the ghost outline,
    // or the wrong-ball marker.
    EXPECT_EQ(cc.wrongBall->activeSelf(), !row.allowed);
    EXPECT_EQ(cc.circle->getComponent<LineRenderer>()->enabled(), row.allowed);
    EXPECT_EQ(cc.lineRenderer2->enabled(), row.predicted);
    EXPECT_EQ(cc.lineRenderer3->enabled(), row.predicted);
    EXPECT_TRUE(cc.lineRenderer->enabled());

    if (row.allowed) {
        // Both prediction lines are (aim bonus × 0.25 + 3) contact distances long.
        const float contact = 2.0f * R;
        // A bonus of 0 gives 3 contact distances, 2 gives 3.5 and 4 gives 4.
        const float L = static_cast<float>(row.cueAim) * 0.25f + 3.0f;
        LineRenderer& l3 = *cc.lineRenderer3;
        LineRenderer& l2 = *cc.lineRenderer2;
        // Lengths are checked on tables seven and eight too. The end points are still set there,
        // although the renderers are switched off.
        EXPECT_NEAR(length2d(l3.getPosition(0), l3.getPosition(1)), contact * L, 0.02f);
        EXPECT_NEAR(length2d(l2.getPosition(0), l2.getPosition(1)), contact * L, 0.02f);
        // Object ball straight on; the cue ball's line is square to it.
        glm::vec3 d3 = l3.getPosition(1) - l3.getPosition(0);
        glm::vec3 d2 = l2.getPosition(1) - l2.getPosition(0);
        EXPECT_NEAR(d3.y, 0.0f, 0.02f);
        // A dot product of zero means a right angle. The tolerance covers small errors in where
        // the sweep finds the contact.
        EXPECT_NEAR(d2.x * d3.x + d2.y * d3.y, 0.0f, 0.02f);
    }
}

// OpenTable and OpponentsGroup use the same ball 11 and differ only in whether groups are
// assigned. EightAlwaysAllowed aims at the eight while the player owns solids and expects no
// wrong-ball marker.
INSTANTIATE_TEST_SUITE_P(
    Rows, AimPicture,
    ::testing::Values(AimRow{"OpenTable", 1, 0, false, 11, true, true},
                      AimRow{"OwnGroup", 1, 0, true, 3, true, true},
                      AimRow{"OpponentsGroup", 1, 0, true, 11, false, false},
                      AimRow{"EightAlwaysAllowed", 1, 0, true, 8, true, true},
                      AimRow{"AimBonusFour", 3, 4, false, 5, true, true},
                      AimRow{"TableSevenNoPrediction", 7, 0, false, 5, true, false},
                      AimRow{"TableEightNoPrediction", 8, 2, false, 5, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same ball and groups as the OpponentsGroup row, with the opposite result. An observer
// watches the other player's aim, so a stripe is judged against the shooter's group and not its
// own.
TEST(AimPicture, ObserverJudgesTheBallFromTheShootersSide) {
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    auto& gm = m.gm();
    gm.playersHaveTypes = true;
    gm.ownSolids = true;  // the observer owns solids, so the shooter owns stripes
    m.clearTable();
    m.place(0, -2.0f, -0.69f);
    m.place(11, 0.0f, -0.69f);
    m.engine->runFrames(1);
    m.aim(0.0f);
    m.cc->drawTargetLines();
    EXPECT_TRUE(m.cc->ballCollideFirst);
    EXPECT_FALSE(m.cc->wrongBall->activeSelf());
}

TEST(AimPicture, CushionShowsAPlainGhostBall) {
    Match m({.offline = true, .roomOwner = true, .tableNumber = 1});
    m.clearTable();
    m.place(0, -1.5f, -0.69f);  // clear of the side pocket's mouth
    m.engine->runFrames(1);
    m.aim(90.0f);
    m.cc->drawTargetLines();
    // No ball is hit first, yet this is not a wrong ball either: both flags stay off and no
    // contact is predicted.
    EXPECT_FALSE(m.cc->ballCollideFirst);
    EXPECT_FALSE(m.cc->wrongBall->activeSelf());
    EXPECT_FALSE(m.cc->lineRenderer2->enabled());
    // The ghost ball's centre stops one radius short of the cushion.
    EXPECT_NEAR(m.cc->endPosition.y, table::kTopCushionY - table::kBallRadius, 0.05f);
}

TEST(AimPicture, AimIntoAPocketDropsTheLastContactPicture) {
    Match m({.offline = true, .roomOwner = true, .tableNumber = 1});
    m.clearTable();
    m.place(0, -2.0f, -0.69f);
    m.place(5, 0.0f, -0.69f);
    m.engine->runFrames(1);
    m.aim(0.0f);
    m.cc->drawTargetLines();
    m.place(5, 3.0f, 1.0f);  // out of the way of the second aim
    // Makes sure there is an old picture to drop. Without it, the checks for disabled lines below
    // could pass without proving anything.
    ASSERT_TRUE(m.cc->lineRenderer2->enabled()) << "the first aim predicts a contact";

    // Straight down into the bottom side pocket: the sweep meets nothing.
    glm::vec2 pocket{0.0f, 1e9f};
    // The starting y of 1e9 lies above any pocket, so the first side pocket replaces it and the
    // lower one is kept.
    for (const table::Pocket& p : table::kPockets)
        if (p.kind == table::PocketKind::Side && p.centre.y < pocket.y) pocket = p.centre;
    m.place(0, pocket.x, -0.69f);
    m.engine->runFrames(1);
    // Read after the frame has run, so the angle is taken from where the cue ball really is.
    const glm::vec3 white = m.ball(0)->transform().position();
    m.aim(std::atan2(pocket.y - white.y, pocket.x - white.x) * 57.29578f);
    m.cc->drawTargetLines();
    EXPECT_FALSE(m.cc->ballCollideFirst);
    EXPECT_FALSE(m.cc->circle->getComponent<LineRenderer>()->enabled()) << "a ghost ball where no ball is";
    EXPECT_FALSE(m.cc->lineRenderer2->enabled());
    EXPECT_FALSE(m.cc->lineRenderer3->enabled());
    EXPECT_FALSE(m.cc->wrongBall->activeSelf());
    // The line runs along the new aim, not to the old ghost ball.
    const glm::vec3 end = m.cc->lineRenderer->getPosition(1);
    const glm::vec2 toEnd = glm::normalize(glm::vec2(end.x - white.x, end.y - white.y));
    const glm::vec2 toPocket = glm::normalize(pocket - glm::vec2(white.x, white.y));
    // The dot product of two unit vectors is the cosine of the angle between them; above 0.999
    // means less than about 2.6 degrees apart.
    EXPECT_GT(glm::dot(toEnd, toPocket), 0.999f);
}

// ---------------------------------------------------------------------------
// Turning the cue
// ---------------------------------------------------------------------------

TEST(AimStep, FactorIsClampedBetweenSlowAndFastDrags) {
    // The factor is 15 times the drag distance, held between 0.075 and 6. The limits are reached
    // at 0.005 and 0.4, so 0 gives the lower one and 1.0 the upper one.
    EXPECT_FLOAT_EQ(CueController::aimStepFactor(0.0f), 0.075f);
    EXPECT_FLOAT_EQ(CueController::aimStepFactor(0.005f), 0.075f);
    EXPECT_NEAR(CueController::aimStepFactor(0.1f), 1.5f, 1e-5f);  // 15 × dist
    EXPECT_FLOAT_EQ(CueController::aimStepFactor(1.0f), 6.0f);
}

// The angle is measured at the middle argument, between the directions to the other two: opposite
// points give 180 and equal points 0.
TEST(AimStep, AngleBetweenThreePointsInDegrees) {
    const glm::vec3 b(0.0f);
    EXPECT_NEAR(CueController::angleBetweenThreePoints({-1, 0, 0}, b, {0, 1, 0}), 90.0f, 1e-3f);
    EXPECT_NEAR(CueController::angleBetweenThreePoints({-1, 0, 0}, b, {1, 0, 0}), 180.0f, 1e-3f);
    EXPECT_NEAR(CueController::angleBetweenThreePoints({-1, 0, 0}, b, {-1, 0, 0}), 0.0f, 1e-3f);
}

TEST(AimStep, DragTurnsTheCueAndTheFirstStepDoesNot) {
    Match m({.offline = true, .roomOwner = true});
    Engine& e = *m.engine;
    const glm::vec3 white = m.ball(0)->transform().position();
    const float before = m.cc->cue->transform().eulerAngles().z;
    // Press well above the cue ball and drag to the right: the cue turns
    // clockwise (negative degrees about z).
    glm::vec3 p = white + glm::vec3(0.0f, 2.0f, 0.0f);
    e.input().injectPointerDownWorld(p);
    e.runFrames(1);
    e.runFrames(1);
    // The press only sets the starting point. If it turned the cue as well, the aim would jump
    // whenever the player touched the table.
    EXPECT_NEAR(m.cc->cue->transform().eulerAngles().z, before, 1e-4f) << "the first step after a press";
    // Ten moves of 0.05 make a drag of 0.5 to the right, one step per frame.
    for (int i = 0; i < 10; ++i) {
        p.x += 0.05f;
        e.input().injectPointerMoveWorld(p);
        e.runFrames(1);
    }
    e.input().injectPointerUpWorld(p);
    e.runFrames(2);
    float after = m.cc->cue->transform().eulerAngles().z;
    // Brings the difference into -180 to 180, so a turn from 1 to 359 degrees counts as -2 and not
    // as 358.
    float turned = std::remainder(after - before, 360.0f);
    EXPECT_LT(turned, -0.1f);
}

TEST(AimStep, ADragThatArrivesInOneFrameStillTurnsTheCue) {
    // Press, drag and release all in one frame: the same drag turns the cue
    // the same way as one spread over many frames, and a longer (faster) one
    // turns it further.
    auto turnBy = [](float dragX) {
        // A new match for each drag, so the second one starts from the same cue angle as the
        // first.
        Match m({.offline = true, .roomOwner = true});
        Engine& e = *m.engine;
        e.runFrames(2);
        const glm::vec3 white = m.ball(0)->transform().position();
        const float before = m.cc->cue->transform().eulerAngles().z;
        const glm::vec3 p = white + glm::vec3(0.0f, 2.0f, 0.0f);
        e.input().injectPointerDownWorld(p);
        // All three pointer events are queued before a frame runs, so the controller has to work
        // through them one by one and not just look at the last position.
        e.input().injectPointerMoveWorld(p + glm::vec3(dragX * 0.5f, 0.0f, 0.0f));
        e.input().injectPointerUpWorld(p + glm::vec3(dragX, 0.0f, 0.0f));
        e.runFrames(3);
        return std::remainder(m.cc->cue->transform().eulerAngles().z - before, 360.0f);
    };
    const float slow = turnBy(0.1f);
    const float fast = turnBy(0.5f);
    EXPECT_LT(slow, -0.01f) << "a one-frame drag to the right above the ball turns the cue clockwise";
    // Both values are negative, so smaller means further: if the short drag turns -0.2, the long
    // one must go below -1.0.
    EXPECT_LT(fast, slow * 5.0f) << "the speed curve: five times the drag turns more than five times as far";
}

// ---------------------------------------------------------------------------
// Spin: the sideways offset turns with the aim
// ---------------------------------------------------------------------------

TEST(Spin, ContactPointOffsetIsAcrossTheAim) {
    const glm::vec3 ball(1.0f, 2.0f, -0.24f);
    // Given for an aim along +x: y is the sideways offset and z the height, which the turn leaves
    // alone.
    const glm::vec3 spin(0.0f, -0.0825f, -0.05f);
    struct Case {
        glm::vec3 aim;
        glm::vec3 offset;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0.0f, -0.0825f, -0.05f}},
        {{0, 1, 0}, {0.0825f, 0.0f, -0.05f}},
        {{-1, 0, 0}, {0.0f, 0.0825f, -0.05f}},
        {{0.6f, 0.8f, 0}, {0.066f, -0.0495f, -0.05f}},
    };
    // The offset turns with the aim. For (0.6, 0.8) the sideways -0.0825 becomes x = 0.8 * 0.0825
    // = 0.066 and y = -0.6 * 0.0825 = -0.0495.
    for (const auto& c : cases) {
        glm::vec3 p = CueController::spinContactPoint(ball, c.aim, spin) - ball;
        EXPECT_NEAR(p.x, c.offset.x, 1e-5f);
        EXPECT_NEAR(p.y, c.offset.y, 1e-5f);
        EXPECT_NEAR(p.z, c.offset.z, 1e-5f);
        // Always square to the aim in the table plane.
        EXPECT_NEAR(p.x * c.aim.x + p.y * c.aim.y, 0.0f, 1e-5f);
    }
}

// Plays the same stroke along x and along y and compares the spin about z. An offset that did not
// turn with the aim would lie along the stroke in one case and give no side spin there.
TEST(Spin, SideSpinIsTheSameAimingAlongXAndAlongY) {
    float spinZ[2] = {0.0f, 0.0f};
    const float aims[2] = {0.0f, 90.0f};
    for (int i = 0; i < 2; ++i) {
        Match m({.offline = true, .roomOwner = true});
        m.clearTable();
        m.place(0, -2.0f, -0.69f);
        m.engine->runFrames(1);
        m.aim(aims[i]);
        m.engine->runFrames(1);
        m.cc->trickShotAdd = glm::vec3(0.0f, -0.0825f, 0.0f);  // dot dragged fully right
        m.strike(30);
        m.engine->runUntil([&] { return m.cc->ballsInMovement; }, 10);
        m.engine->runFrames(1);
        spinZ[i] = m.body(0)->angularVelocity().z;
    }
    // Needed before the comparison, because two strokes without any spin would also agree with
    // each other.
    EXPECT_GT(std::fabs(spinZ[0]), 1.0f) << "side spin gives the ball spin about the table normal";
    // The values are compared with their sign, so the ball must also spin the same way round in
    // both cases.
    EXPECT_NEAR(spinZ[1], spinZ[0], std::fabs(spinZ[0]) * 0.05f);
}

TEST(Spin, StrikeEventCarriesTheAppliedPoint) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    m.clearTable();
    m.place(0, -2.0f, -0.69f);
    m.engine->runFrames(1);
    m.aim(90.0f);
    m.engine->runFrames(1);
    m.cc->trickShotAdd = glm::vec3(0.0f, -0.0825f, 0.0f);
    // Taken before the strike, since the ball has left this spot by the time the event is
    // examined.
    const glm::vec3 white = m.ball(0)->transform().position();
    m.strike(50);
    m.engine->runUntil([&] { return m.cc->ballsInMovement; }, 10);
    const auto* strike = m.sender->last(protocol::EventCode::Strike);
    ASSERT_NE(strike, nullptr);
    const auto& fp = *strike->asVectorArray();
    // Two vectors are sent: first the force, then the contact point in world coordinates, which is
    // why the ball's position is subtracted below.
    ASSERT_EQ(fp.size(), 2u);
    // The length of the force is power times 0.031, here 50 * 0.031 = 1.55, whatever the direction
    // of the aim.
    EXPECT_NEAR(glm::length(fp[0]), 50 * 0.031f, 1e-4f) << "full power with the basic cue";
    EXPECT_NEAR(fp[1].x - white.x, 0.0825f, 1e-4f) << "offset across an aim along +y";
    EXPECT_NEAR(fp[1].y - white.y, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace bs::testing
