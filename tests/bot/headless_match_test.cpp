// Whole computer-against-computer matches, headless: they end, the stronger
// computer wins, and a seed replays the same matches.

#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "bot/headless_match.h"
#include "platform/engine/log.h"

namespace bs {
namespace {

TEST(HeadlessMatch, EveryMatchEndsWithAWinner) {
    log::ScopedCapture quiet;
    BotMatchSettings s;
    s.seed = 11;
    s.level1 = 2;
    s.level2 = 2;
    s.capSeconds = 1800.0;
    // The settings stay the same for all three matches and only the index passed in changes, so
    // the index is what tells one match of the seed from another.
    for (int i = 0; i < 3; ++i) {
        const BotMatchResult r = playOfflineBotMatch(s, i);
        SCOPED_TRACE(botMatchJson(i, r));
        EXPECT_FALSE(r.capped);
        EXPECT_TRUE(r.winner == 1 || r.winner == 2);
        EXPECT_GE(r.shots, 1);
        EXPECT_LE(r.fouls, r.shots);
        EXPECT_LE(r.turnChanges, r.shots);
        EXPECT_EQ(r.timeouts, 0) << "the computer never lets its clock run out";
        EXPECT_GT(r.simSeconds, 0.0);
        EXPECT_LT(r.simSeconds, s.capSeconds);
    }
}

TEST(HeadlessMatch, StrongComputerBeatsTheCasualOne) {
    log::ScopedCapture quiet;
    BotMatchSettings s;
    s.seed = 2024;
    s.level1 = 1;  // the casual one even gets the break
    s.level2 = 3;
    int strongWins = 0;
    constexpr int kMatches = 8;
    for (int i = 0; i < kMatches; ++i) {
        const BotMatchResult r = playOfflineBotMatch(s, i);
        // A fatal check stops the test at the first capped match, so the win count below is taken
        // over eight matches that all finished.
        ASSERT_FALSE(r.capped) << botMatchJson(i, r);
        if (r.winner == 2) ++strongWins;
    }
    // Five of eight is the smallest majority, which leaves room for three losses.
    EXPECT_GE(strongWins, 5) << "of " << kMatches;
}

TEST(HeadlessMatch, SameSeedPrintsTheSameLines) {
    log::ScopedCapture quiet;
    // Uses EXPECT because a fatal ASSERT returns without a value, which a lambda returning a
    // string cannot do.
    auto run = [](std::uint64_t seed) {
        std::ostringstream out;
        EXPECT_EQ(runOfflineBotMatches(2, seed, 0, 2, out), 0);
        return out.str();
    };
    const std::string first = run(5);
    EXPECT_EQ(run(5), first);
    EXPECT_NE(run(6), first) << "another seed plays other matches";

    // Fixes the key order, a winner of 1 or 2 and exactly three decimals in the time.
    const std::regex line(
        R"(\{"match":\d+,"winner":[12],"shots":\d+,"fouls":\d+,"turn_changes":\d+,"pot_attempts":\d+,"pots_made":\d+,"sim_seconds":\d+\.\d{3}\})");
    std::istringstream lines(first);
    std::string l;
    int count = 0;
    while (std::getline(lines, l)) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        // The trailing comma keeps match 1 from being found in a line for match 10.
        EXPECT_NE(l.find("\"match\":" + std::to_string(count) + ","), std::string::npos) << l;
        ++count;
    }
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace bs
