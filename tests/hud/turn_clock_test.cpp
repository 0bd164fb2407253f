// Both turn clocks of an offline match: they run down, tick in their last
// quarter, and a time-out hands the turn to the other player with ball in hand.

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "hud/game_controller_script.h"
#include "match_fixture.h"
#include "platform/engine/image.h"
#include "platform/engine/null_audio.h"
#include "platform/engine/text.h"
#include "shot/shot_power_script.h"

namespace bs {
namespace {

using testing::componentOn;

class TurnClockTest : public testing::OfflineMatchTest {
protected:
    void SetUp() override {
        OfflineMatchTest::SetUp();
        MatchState::of(*engine_).playerTime = 3.0f;
    }
    void bind() {
        hud_ = componentOn<GameControllerScript>(*engine_, "GameController");
        clock1_ = componentOn<Image>(*engine_, "AvatarClock1");
        clock2_ = componentOn<Image>(*engine_, "AvatarClock2");
        ASSERT_TRUE(hud_ && clock1_ && clock2_);
    }
    int ticks() { return static_cast<NullAudio&>(engine_->audio()).playCount("clock_tick"); }

    GameControllerScript* hud_ = nullptr;
    Image* clock1_ = nullptr;
    Image* clock2_ = nullptr;
};

TEST_F(TurnClockTest, PlayerOnesClockRunsOutAndPlayerTwoGetsBallInHand) {
    // Player 2's turn outlasts the bubble's spacing, so the time-out's message
    // is still the last one when it comes out.
    MatchState::of(*engine_).opponentCueTime = 10;
    startMatch();
    bind();
    MatchState& gm = MatchState::of(*engine_);
    EXPECT_EQ(hud_->currentImage, 1);
    run(1.5f);
    EXPECT_NEAR(clock1_->fillAmount, 0.5f, 0.03f);
    EXPECT_FLOAT_EQ(clock2_->fillAmount, 1.0f);
    EXPECT_EQ(ticks(), 0);
    run(0.9f);  // below a quarter: the ticking starts, once
    EXPECT_EQ(ticks(), 1);
    run(0.8f);  // past 3 s
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(gm.offlinePlayerTurn, 2);
    EXPECT_EQ(hud_->currentImage, 2);
    EXPECT_FLOAT_EQ(clock1_->fillAmount, 1.0f);
    EXPECT_TRUE(gm.hasCueInHand);
    EXPECT_FALSE(gm.stopTimer) << "player 2's clock runs";
    // The reason, then the turn: both are shown, in that order.
    Text* bubble = componentOn<Text>(*engine_, "BubbleText");
    EXPECT_EQ(bubble->text, "You ran out of time");
    run(GameControllerScript::kReadingTime + 0.2f);
    EXPECT_EQ(bubble->text, "Player 2 turn");
}

TEST_F(TurnClockTest, PlayerTwosClockRunsOutAndTheTurnComesBack) {
    startMatch();
    bind();
    MatchState& gm = MatchState::of(*engine_);
    run(3.3f);
    ASSERT_EQ(gm.offlinePlayerTurn, 2);
    run(2.0f);
    EXPECT_EQ(gm.offlinePlayerTurn, 2);
    EXPECT_LT(clock2_->fillAmount, 0.4f);
    EXPECT_GE(ticks(), 2) << "offline, player 2's clock ticks too";
    run(1.3f);
    EXPECT_EQ(gm.offlinePlayerTurn, 1);
    EXPECT_EQ(hud_->currentImage, 1);
    EXPECT_TRUE(gm.hasCueInHand);
}

struct BonusCase {
    int cueTime;
    float stillRunningAt;
    float overAt;
};

class TurnClockBonusTest : public TurnClockTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(TurnClockBonusTest, OfflineTheCuesTimeBonusLengthensTheTurn) {
    const BonusCase c = GetParam();
    Profile::of(*engine_).cueTime = c.cueTime;
    startMatch();
    bind();
    run(c.stillRunningAt);
    EXPECT_EQ(MatchState::of(*engine_).offlinePlayerTurn, 1);
    run(c.overAt - c.stillRunningAt);
    EXPECT_EQ(MatchState::of(*engine_).offlinePlayerTurn, 2);
}

INSTANTIATE_TEST_SUITE_P(Bonuses, TurnClockBonusTest,
                         ::testing::Values(BonusCase{0, 2.8f, 3.3f}, BonusCase{2, 4.8f, 5.3f},
                                           BonusCase{5, 7.8f, 8.3f}));

TEST_F(TurnClockTest, FrozenClockDoesNotRun) {
    startMatch();
    bind();
    MatchState::of(*engine_).stopTimer = true;
    const float fill = clock1_->fillAmount;  // the clock ran for the frames of the match start
    run(4.0f);
    EXPECT_FLOAT_EQ(clock1_->fillAmount, fill);
    EXPECT_EQ(MatchState::of(*engine_).offlinePlayerTurn, 1);
}


// ---- One ring, every frame ----------------------------------------------------------

/// What the two clocks show in one frame.
struct RingFrame {
    bool shown1, shown2;
    float fill1, fill2;
};

class TurnClockFramesTest : public TurnClockTest {
protected:
    RingFrame look() const {
        return {clock1_->isActiveAndEnabled(), clock2_->isActiveAndEnabled(), clock1_->fillAmount, clock2_->fillAmount};
    }
    /// Runs `seconds` frame by frame and checks each: exactly one ring drawn,
    /// the side to play's, with something left on it, and a running ring that
    /// only ever empties (it is filled again only when the turn changes hands).
    void watch(float seconds, int& handOvers) {
        int side = MatchState::of(*engine_).offlinePlayerTurn;
        float last = 2.0f;
        for (int f = 0; f < testing::framesFor(seconds); ++f) {
            engine_->runFrames(1);
            const MatchState& gm = MatchState::of(*engine_);
            const RingFrame r = look();
            const int turn = gm.offlinePlayerTurn;
            ASSERT_EQ(r.shown1 + r.shown2, 1) << "frame " << f << ": " << r.shown1 + r.shown2 << " rings drawn";
            ASSERT_EQ(r.shown1 ? 1 : 2, turn) << "frame " << f << ": the ring is on the side not playing";
            ASSERT_EQ(hud_->currentImage, turn) << "frame " << f;
            const float fill = turn == 1 ? r.fill1 : r.fill2;
            ASSERT_GT(fill, 0.0f) << "frame " << f << ": an empty ring reads as no ring";
            if (turn != side) {
                ++handOvers;
                side = turn;
            } else {
                ASSERT_LE(fill, last + 1e-6f) << "frame " << f << ": the ring filled up within a turn";
            }
            last = fill;
        }
    }
};

TEST_F(TurnClockFramesTest, ExactlyOneRingOnTheSideToPlayInEveryFrameThroughTimeOuts) {
    startMatch();
    bind();
    int handOvers = 0;
    watch(3.0f * 2.0f + 1.0f, handOvers);  // player 1 runs out, then player 2
    EXPECT_EQ(handOvers, 2);
}

TEST_F(TurnClockFramesTest, TheRingStaysUpThroughAShotAndMovesWithTheTurn) {
    MatchState::of(*engine_).playerTime = 30.0f;
    startMatch();
    bind();
    int handOvers = 0;
    watch(0.5f, handOvers);  // the power control slides in
    // A soft break: the turn passes (too few balls reach a cushion).
    ShotPowerScript* power = componentOn<ShotPowerScript>(*engine_, "ShotPowerInd");
    ASSERT_TRUE(power);
    const glm::vec3 handle = power->cue->transform().position();
    drag(handle, handle - glm::vec3(0.0f, 0.6f, 0.0f));
    watch(12.0f, handOvers);
    EXPECT_EQ(MatchState::of(*engine_).sides[0].shots, 1) << "the pull did not strike";
    EXPECT_EQ(handOvers, 1);
}

}  // namespace
}  // namespace bs
