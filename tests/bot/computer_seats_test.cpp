// "Play vs computer": the menu's marker seats the computer as player 2.

#include <gtest/gtest.h>

#include "bot/computer_player.h"
#include "bot/computer_seats.h"
#include "match/match_state.h"
#include "match/computer_opponent.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "scenes/scenes.h"

namespace bs {
namespace {

class ComputerSeats : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 3;
        engine_ = std::make_unique<Engine>(s);
        auto& gm = MatchState::of(*engine_);
        gm.offlineMode = true;
        gm.roomOwner = true;
        gm.tableNumber = 0;
        physics::install(*engine_, physics::PhysicsSettings{});
        scenes::registerGameScenes(*engine_);
        bot::installComputerOpponentHook(*engine_);
    }
    std::unique_ptr<Engine> engine_;
};

TEST_F(ComputerSeats, MarkerSeatsTheComputerAsPlayerTwo) {
    ComputerOpponent::request(*engine_, 3);
    engine_->loadScene("GameScene");
    engine_->runFrames(2);
    auto players = engine_->findObjectsOfType<bot::ComputerPlayer>();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->level(), 3);
    EXPECT_EQ(players[0]->seats, std::vector<int>{2});
    // Player 1 (the person) breaks: the computer keeps its hands off.
    engine_->runFrames(240);
    EXPECT_FALSE(players[0]->busy());
    EXPECT_EQ(players[0]->shotsPlayed(), 0);
    // A second attach does not seat a second computer.
    EXPECT_EQ(bot::attachComputerPlayers(*engine_), nullptr);
}

TEST_F(ComputerSeats, NoMarkerNoComputer) {
    engine_->loadScene("GameScene");
    engine_->runFrames(2);
    EXPECT_TRUE(engine_->findObjectsOfType<bot::ComputerPlayer>().empty());
}

}  // namespace
}  // namespace bs
