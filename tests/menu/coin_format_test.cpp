// The coin texts of the menu: the balance with its thousands apart, the
// short form of stakes and prizes, and the waiting screen's running texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "menu/coin_format.h"
#include "menu/owned_items.h"

namespace {

// Table-driven checks of the menu's coin texts and of the lookup in owned-item lists. Each row
// pairs an amount with the exact text expected, and the amount is printed on failure to identify
// the row. The functions are called directly, so no engine is needed.
struct Case {
    std::int64_t coins;
    const char* text;
};

TEST(CoinFormat, BalanceHasAtLeastTwoDigitsInGroupsOfThree) {
    // Padding applies to the digits and not the sign, so -5 gives -05, while 0 stays a single
    // digit. The smallest 64-bit value has no positive counterpart in its type, so plain negation
    // would overflow.
    const Case cases[] = {
        {0, "0"},          {5, "05"},           {9, "09"},
        {10, "10"},        {99, "99"},          {100, "100"},
        {999, "999"},      {1000, "1 000"},     {1001, "1 001"},
        {15000, "15 000"}, {100000, "100 000"}, {1234567, "1 234 567"},
        {2147483647, "2 147 483 647"},          {-5, "-05"},
        {-1500, "-1 500"}, {std::numeric_limits<std::int64_t>::min(), "-9 223 372 036 854 775 808"},
    };
    for (const Case& c : cases) EXPECT_EQ(bs::coins::balanceText(c.coins), c.text) << c.coins;
}

TEST(CoinFormat, ShortFormIsWholeWhenExactAndOneDecimalOtherwise) {
    // The unit is chosen before rounding: 999998 is below a million, so 999.998 thousands rounds
    // to 1000.0k. Halves round up, so 1250 gives 1.3k.
    const Case cases[] = {
        {0, "0"},           {500, "500"},        {998, "998"},         {999, "999"},
        {1000, "1k"},       {1500, "1.5k"},      {2000, "2k"},         {50000, "50k"},
        {100000, "100k"},   {999998, "1000.0k"}, {1000000, "1M"},      {2500000, "2.5M"},
        {30000000, "30M"},  {1250, "1.3k"},      {1240, "1.2k"},
    };
    for (const Case& c : cases) EXPECT_EQ(bs::coins::shortText(c.coins), c.text) << c.coins;
}

TEST(CoinFormat, CountdownTextsFollowTheStakesSize) {
    struct Running {
        std::int64_t running, stake;
        const char* stakeText;
        const char* potText;
    };
    // The stake's size fixes the unit of the stake text, even when the running amount outgrows it:
    // 1200000 on a stake of 600000 stays 1200.0k, while the pot moves on to 1.2M.
    const Running cases[] = {
        {25, 75, "25", "25"},            // a small stake counts in plain numbers
        {100, 75, "100", "100"},
        {999, 600, "999", "999"},
        {1100, 600, "1100", "1.1k"},     // the pot passes a thousand first
        {750, 1500, "0.8k", "0.8k"},     // from a thousand on, one decimal
        {3000, 1500, "3.0k", "3.0k"},
        {1200000, 600000, "1200.0k", "1.2M"},
        {2000000, 1000000, "2.0M", "2.0M"},
    };
    for (const Running& c : cases) {
        EXPECT_EQ(bs::coins::countdownStakeText(c.running, c.stake), c.stakeText) << c.running << "/" << c.stake;
        EXPECT_EQ(bs::coins::countdownPotText(c.running, c.stake), c.potText) << c.running << "/" << c.stake;
    }
}

TEST(OwnedItems, AnIndexMatchesOnlyItsOwnQuotedEntry) {
    EXPECT_TRUE(bs::owned_items::contains("'0';'3';'5'", 3));
    // The quotes are part of the search: '1' does not occur in '11', though the bare digit does.
    EXPECT_FALSE(bs::owned_items::contains("'0';'11'", 1)) << "cue 1 must not match cue 11";
    EXPECT_FALSE(bs::owned_items::contains(";'12'", 1)) << "pack 1 must not match pack 12";
    EXPECT_TRUE(bs::owned_items::contains(";'2';'4'", 4));
    EXPECT_FALSE(bs::owned_items::contains("", 0));
}

}  // namespace
