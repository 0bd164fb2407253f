// When an online match is over for one device: what the headless online
// player (--bot) waits for before it reads its balance and leaves the room.
//
// The match state's iWon/iLost are not it. On the shooter they flip the
// moment the eight drops, with the shot still running and before the result
// (19/20) has gone to the room, which waits for the other device's replay to
// stop; the watcher's own replay sets iLost when it pots the eight. A bot
// that left on those flags left before its result was sent, and the room,
// seeing a player leave a match without a result, paid the opponent: both
// tables said one player won and the other was paid. The game-over banner is
// the sign: it comes up with the result on the shooter, and on the watcher
// when the result arrives.

#include <gtest/gtest.h>

#include "tests/shot/shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;

bool bannerUp(const Match& m) {
    const GameObject* banner = m.cc->youWonMessage.get();
    return banner && banner->activeSelf();
}

TEST(OnlineGameOver, TheShootersBannerComesWithItsResultNotWithTheEightsDrop) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    gm.ballsStruck = true;
    m.place(0, 2.0f, 1.0f);
    m.aim(90.0f);
    ASSERT_TRUE(m.shoot(1));
    ASSERT_EQ(m.cc->shotPhase(), ShotPhase::Running);
    m.sender->sent.clear();

    // The eight goes down legally while the shot runs (what TableBall::pot
    // records), and the shot goes on until the other device's replay stops.
    gm.iWon = true;
    gm.validPot = true;
    gm.firstBallTouched = true;
    gm.ballTouchedBand = 2;
    m.engine->runFrames(30);
    EXPECT_FALSE(bannerUp(m)) << "no game-over screen while the result has not gone out";
    EXPECT_EQ(m.sender->count(EventCode::ReceiverLost) + m.sender->count(EventCode::ReceiverWon), 0);

    m.cc->OnEvent(EventCode::ReplayAtRest, protocol::EventContent(), 0);
    ASSERT_EQ(m.sender->count(EventCode::ReceiverLost), 1) << "the shooter's win goes out as \"you lost\"";
    EXPECT_TRUE(bannerUp(m));
}

struct WatcherRow {
    const char* name;
    EventCode result;
    bool watcherWins;
};

class WatcherGameOver : public ::testing::TestWithParam<WatcherRow> {};

TEST_P(WatcherGameOver, TheBannerComesWithTheShootersResult) {
    const WatcherRow& row = GetParam();
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    ASSERT_FALSE(m.cc->isServer) << "the room's other player watches the break";
    auto& gm = m.gm();
    // The replay pots the eight on this table too.
    gm.iLost = true;
    m.engine->runFrames(30);
    EXPECT_FALSE(bannerUp(m)) << "the replay's own pot decides nothing";

    m.cc->OnEvent(row.result, protocol::EventContent(), 0);
    EXPECT_TRUE(bannerUp(m));
    EXPECT_EQ(gm.iWon, row.watcherWins);
}

INSTANTIATE_TEST_SUITE_P(Rows, WatcherGameOver,
                         ::testing::Values(WatcherRow{"ShooterWon", EventCode::ReceiverLost, false},
                                           WatcherRow{"ShooterLost", EventCode::ReceiverWon, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs::testing
