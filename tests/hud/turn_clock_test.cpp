// Both turn clocks of an offline match: they run down, tick in their last
// quarter, and a time-out hands the turn to the other player with ball in hand.

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "hud/game_controller_script.h"
#include "match_fixture.h"
#include "platform/engine/image.h"
#include "platform/engine/null_audio.h"
#include "platform/engine/text.h"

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

}  // namespace
}  // namespace bs
