// The potted-balls tray: where each group is laid out, balls potted before
// the groups were known, and the gap closing after a later pot.

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "hud/potted_balls_tray.h"
#include "hud_fixture.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/scene.h"
#include "scenes/art/art.h"
#include "scenes/match_scene_parts.h"

namespace bs {
namespace {

using testing::componentOn;

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<Engine>(testing::headlessSettings());
        testing::prepareOfflineMatch(*engine_);
        engine_->registerScene("Hud", [](Scene& s) { scenes::buildMatchHud(s); });
        engine_->loadScene("Hud");
        engine_->runFrames(1);
        tray_ = componentOn<PottedBallsTray>(*engine_, "PotedBallsGUI");
        ASSERT_TRUE(tray_);
        centre_ = tray_->transform().position().x;
    }

    /// x of ball `number` relative to the tray centre, or nothing when it has no place.
    std::optional<float> x(int number) const {
        GameObject* b = tray_->balls.at(static_cast<size_t>(number - 1)).get();
        if (!b || !b->activeInHierarchy()) return std::nullopt;
        return b->transform().position().x - centre_;
    }

    void expectAt(int number, float expected) const {
        auto got = x(number);
        ASSERT_TRUE(got.has_value()) << "ball " << number << " has no place";
        EXPECT_NEAR(*got, expected, 1e-4f) << "ball " << number;
    }

    log::ScopedCapture quiet_;
    std::unique_ptr<Engine> engine_;
    PottedBallsTray* tray_ = nullptr;
    float centre_ = 0.0f;
};

TEST_F(TrayTest, NothingIsShownBeforeTheGroupsAreKnown) {
    EXPECT_TRUE(tray_->balls.empty());
    tray_->hidePottedBall(2);
    tray_->hidePottedBall(10);
    tray_->hidePottedBall(7);  // the eight
    EXPECT_EQ(tray_->removedBallsSolid, std::vector<int>{2});
    EXPECT_EQ(tray_->removedBallsStriped, std::vector<int>{10});
}

struct LayoutCase {
    bool ownSolid;
    // Expected offset from the centre of balls 1, 7, 9 and 15.
    float ball1, ball7, ball9, ball15;
};

class TrayLayoutTest : public TrayTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TrayLayoutTest, GroupsSitOnEitherSideWithTheHighestNextToTheGap) {
    const LayoutCase c = GetParam();
    tray_->showPottedBalls(c.ownSolid);
    expectAt(1, c.ball1);
    expectAt(7, c.ball7);
    expectAt(9, c.ball9);
    expectAt(15, c.ball15);
    EXPECT_FALSE(tray_->balls[7]) << "the eight never enters the tray";
    // Neighbours are half a unit apart.
    for (int n = 1; n < 7; ++n) EXPECT_NEAR(std::fabs(*x(n + 1) - *x(n)), 0.5f, 1e-4f);
    for (int n = 9; n < 15; ++n) EXPECT_NEAR(std::fabs(*x(n + 1) - *x(n)), 0.5f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Sides, TrayLayoutTest,
                         ::testing::Values(LayoutCase{true, -5.3f, -2.3f, 5.3f, 2.3f},
                                           LayoutCase{false, 5.3f, 2.3f, -5.3f, -2.3f}));

TEST_F(TrayTest, BallsPottedEarlierTakeNoPlaceAndTheRestPackAgainstTheGap) {
    tray_->hidePottedBall(0);   // ball 1
    tray_->hidePottedBall(3);   // ball 4
    tray_->hidePottedBall(14);  // ball 15
    tray_->showPottedBalls(true);
    EXPECT_FALSE(x(1).has_value());
    EXPECT_FALSE(x(4).has_value());
    EXPECT_FALSE(x(15).has_value());
    expectAt(7, -2.3f);
    expectAt(6, -2.8f);
    expectAt(5, -3.3f);
    expectAt(3, -3.8f);
    expectAt(2, -4.3f);
    expectAt(14, 2.3f);
    expectAt(9, 4.8f);
}

TEST_F(TrayTest, APotClosesTheGapOnceItsAnimationEnds) {
    tray_->showPottedBalls(true);
    tray_->hidePottedBall(3);  // ball 4: balls 1-3 move one place in
    engine_->runFrames(60);
    expectAt(1, -4.8f);
    expectAt(3, -3.8f);
    expectAt(5, -3.3f);  // beyond the gap's inner side: unchanged
    expectAt(7, -2.3f);
}

TEST_F(TrayTest, StripesCloseTowardsTheCentreOnTheOtherSide) {
    tray_->showPottedBalls(false);  // stripes on the left
    tray_->hidePottedBall(11);      // ball 12: balls 9-11 move in (x grows)
    engine_->runFrames(60);
    expectAt(9, -4.8f);
    expectAt(11, -3.8f);
    expectAt(13, -3.3f);  // nearer the gap than ball 12: stays
}

TEST_F(TrayTest, OutermostBallPottedMovesNothing) {
    tray_->showPottedBalls(true);
    tray_->hidePottedBall(0);  // ball 1
    tray_->hidePottedBall(8);  // ball 9
    engine_->runFrames(60);
    expectAt(2, -4.8f);
    expectAt(10, 4.8f);
}

TEST_F(TrayTest, TwoPotsInQuickSuccessionCloseBothGaps) {
    tray_->showPottedBalls(true);
    tray_->hidePottedBall(5);  // ball 6
    engine_->runFrames(3);
    tray_->hidePottedBall(2);  // ball 3, before ball 6's animation has ended
    engine_->runFrames(90);
    // Balls 1-2 moved twice (past both gaps), 4-5 once, 7 never.
    expectAt(1, -4.3f);
    expectAt(2, -3.8f);
    expectAt(4, -3.3f);
    expectAt(5, -2.8f);
    expectAt(7, -2.3f);
}

struct MessageCase {
    bool offline;
    int turn;
    bool player1Solids;
    bool argument;
    bool solidsPicture;
};

class TrayMessageTest : public TrayTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(TrayMessageTest, TypeMessageShowsTheSolidsPictureForTheSolidsOwner) {
    const MessageCase c = GetParam();
    MatchState& gm = MatchState::of(*engine_);
    gm.offlineMode = c.offline;
    gm.offlinePlayerTurn = c.turn;
    gm.offlinePlayer1OwnSolid = c.player1Solids;
    tray_->showPottedBalls(c.argument);
    GameObject* msg = tray_->ballsTypeMessage.get();
    ASSERT_TRUE(msg);
    EXPECT_TRUE(msg->activeSelf());
    Image* image = msg->getComponent<Image>();
    ASSERT_TRUE(image);
    const bool solids = image->sprite.texture == art::uiSprite("solids_message").texture;
    EXPECT_EQ(solids, c.solidsPicture);
    if (!c.offline) {
        EXPECT_EQ(gm.ownSolids, c.argument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, TrayMessageTest,
    ::testing::Values(MessageCase{false, 1, true, true, true}, MessageCase{false, 1, true, false, false},
                      // Offline the picture follows the player at the table, not the layout.
                      MessageCase{true, 1, true, false, true}, MessageCase{true, 2, true, true, false},
                      MessageCase{true, 2, false, false, true}, MessageCase{true, 1, false, true, false}));

}  // namespace
}  // namespace bs
