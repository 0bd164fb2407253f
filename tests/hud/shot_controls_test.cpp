// The shot controls of an offline match driven through the pointer: power
// steps from the handle's pull, the spin ball's drag limit, and presses that
// land on no control.

#include <cmath>

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "match_fixture.h"
#include "platform/engine/animator.h"
#include "shot/shot_power_script.h"
#include "shot/spin_controller.h"

namespace bs {
namespace {

using testing::componentOn;

class ShotControlsTest : public testing::OfflineMatchTest {
protected:
    void SetUp() override {
        OfflineMatchTest::SetUp();
        startMatch();
        power_ = componentOn<ShotPowerScript>(*engine_, "ShotPowerInd");
        spin_ = componentOn<SpinController>(*engine_, "cueSpinBallBig");
        ASSERT_TRUE(power_ && spin_);
        run(0.5f);  // the controls have slid in
        rest_ = worldOf("PowerHandle");
        end_ = worldOf("PowerEnd");
    }

    /// Pulls the handle down by `fraction` of its travel and lets go.
    void pull(float fraction) {
        const glm::vec3 from = rest_;
        const glm::vec3 to = from - glm::vec3(0.0f, fraction * (rest_.y - end_.y), 0.0f);
        drag(from, to);
    }

    ShotPowerScript* power_ = nullptr;
    SpinController* spin_ = nullptr;
    glm::vec3 rest_{0.0f}, end_{0.0f};
};

struct PullCase {
    float fraction;
    int steps;
};

class PowerStepsTest : public ShotControlsTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PowerStepsTest, ReleaseArmsTheStepsOfThePull) {
    const PullCase c = GetParam();
    pull(c.fraction);
    EXPECT_EQ(cc_->armedSteps(), c.steps);
    // The handle is back at rest either way.
    EXPECT_NEAR(worldOf("PowerHandle").y, rest_.y, 1e-4f);
    Animator* anim = componentOn<Animator>(*engine_, "ShotPowerRoot");
    ASSERT_TRUE(anim);
    if (c.steps >= 1) {
        EXPECT_TRUE(cc_->shotInPlay()) << "armed shot struck in the next physics step";
        EXPECT_EQ(anim->currentState(), "ShotPowerAnimation");
    } else {
        EXPECT_NE(cc_->shotPhase(), ShotPhase::Armed);
        EXPECT_FALSE(cc_->shotInPlay());
        EXPECT_EQ(anim->currentState(), "MakeVisible") << "a pull under one step keeps the control";
    }
}

INSTANTIATE_TEST_SUITE_P(Pulls, PowerStepsTest,
                         ::testing::Values(PullCase{0.01f, 0}, PullCase{0.1f, 5}, PullCase{0.5f, 25},
                                           PullCase{0.999f, 49}, PullCase{1.0f, 50},
                                           PullCase{1.8f, 50}));  // beyond the end: held at full

TEST_F(ShotControlsTest, PullWhileTheClockIsStoppedArmsNothing) {
    MatchState::of(*engine_).stopTimer = true;
    pull(0.6f);
    EXPECT_NE(cc_->shotPhase(), ShotPhase::Armed);
    EXPECT_FALSE(cc_->shotInPlay());
    EXPECT_NEAR(worldOf("PowerHandle").y, rest_.y, 1e-4f);
}

struct SpinCase {
    glm::vec2 dragBy;  // world units from the ball's centre
    glm::vec3 spin;    // expected contact-point shift
};

class SpinDragTest : public ShotControlsTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinDragTest, DotStaysOnTheBallAndSetsTheSpin) {
    const SpinCase c = GetParam();
    drag(worldOf("SpinIcon"), worldOf("SpinIcon"));  // opens the large ball
    ASSERT_TRUE(cc_->spinShowed);
    run(0.3f);
    const glm::vec3 centre = worldOf("cueSpinBallBig");
    drag(centre, centre + glm::vec3(c.dragBy, 0.0f), /*release=*/false);
    EXPECT_NEAR(cc_->trickShotAdd.x, 0.0f, 1e-5f);
    EXPECT_NEAR(cc_->trickShotAdd.y, c.spin.y, 1e-4f);
    EXPECT_NEAR(cc_->trickShotAdd.z, c.spin.z, 1e-4f);
    const glm::vec3 dot = worldOf("SpinBigDot");
    EXPECT_LE(std::hypot(dot.x - centre.x, dot.y - centre.y), SpinController::kMaxOffset + 1e-4f);

    engine_->input().injectPointerUpWorld(centre + glm::vec3(c.dragBy, 0.0f));
    engine_->runFrames(1);
    EXPECT_FALSE(cc_->spinShowed) << "letting go closes the ball";
    EXPECT_NEAR(cc_->trickShotAdd.y, c.spin.y, 1e-4f) << "the spin stays for the shot";
}

INSTANTIATE_TEST_SUITE_P(
    Drags, SpinDragTest,
    ::testing::Values(SpinCase{{1.65f, 0.0f}, {0.0f, -0.0825f, 0.0f}},
                      SpinCase{{0.0f, 1.65f}, {0.0f, 0.0f, -0.0825f}},
                      SpinCase{{-1.0f, -0.5f}, {0.0f, 0.05f, 0.025f}},
                      SpinCase{{4.0f, 0.0f}, {0.0f, -0.0825f, 0.0f}},  // pulled back onto the rim
                      SpinCase{{3.0f, 3.0f}, {0.0f, -0.05834f, -0.05834f}}));

TEST_F(ShotControlsTest, SpinBallCannotBeOpenedAfterTheStrike) {
    pull(0.5f);
    ASSERT_TRUE(cc_->shotInPlay());
    drag(worldOf("SpinIcon"), worldOf("SpinIcon"));
    EXPECT_FALSE(cc_->spinShowed);
}

TEST_F(ShotControlsTest, PressesOnNoControlChangeNoControl) {
    const glm::vec3 handle = worldOf("PowerHandle");
    // Right of the return trough, below the spin icon; then top left, above the power bar.
    for (glm::vec3 at : {glm::vec3(8.6f, -1.6f, 0.0f), glm::vec3(-8.6f, 4.7f, 0.0f)}) {
        drag(at, at + glm::vec3(0.0f, -2.0f, 0.0f));
        EXPECT_EQ(cc_->armedSteps(), 0);
        EXPECT_NE(cc_->shotPhase(), ShotPhase::Armed);
        EXPECT_FALSE(cc_->shotInPlay());
        EXPECT_FALSE(cc_->spinShowed);
        EXPECT_EQ(cc_->trickShotAdd, glm::vec3(0.0f));
        EXPECT_FALSE(power_->mouseDown);
        EXPECT_FALSE(spin_->mouseDown);
        EXPECT_EQ(worldOf("PowerHandle"), handle);
        EXPECT_FALSE(MatchState::of(*engine_).calledPocket && MatchState::of(*engine_).calledPocketID != 0);
    }
}

}  // namespace
}  // namespace bs
