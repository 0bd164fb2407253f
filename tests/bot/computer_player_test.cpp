// The computer player at the table: pots, legal targets, ball in hand and
// pocket calls, all played through the pointer.

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "bot_fixture.h"

namespace bs::testing {
namespace {

TEST(ComputerPlayerPots, StraightShotIntoTheCorner) {
    BotMatch m;
    m.clearTable();
    m.afterBreak();
    // Ball 3 on the diagonal to the bottom-right corner, the cue ball behind it.
    m.place(0, 0.5f, 0.6f);
    m.place(3, 3.0f, -1.4f);
    auto& bot = m.seat(3, {1});
    bot.trace = true;
    ASSERT_TRUE(m.playOneShot(bot));
    std::printf("intended %.3f struck %.3f\n", bot.intendedAimDegrees(),
                std::atan2(m.cc->shotDirection.y, m.cc->shotDirection.x) * 57.29578f);
    EXPECT_TRUE(m.potted(3));
    std::printf("cue at %.2f %.2f potted %d spin %.2f\n", m.at(0).x, m.at(0).y, m.potted(0) ? 1 : 0, bot.currentPlan().spin.y);
}

}  // namespace
}  // namespace bs::testing
