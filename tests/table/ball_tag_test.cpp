// Reading ball numbers and pocket tags the way every rule reads them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "table/ball_tag.h"

namespace bs {
namespace {

// Checks how tags turn into ball numbers and back, and how ball tags are told from pocket tags.
// One test reads fixed tags, the other builds tags from numbers first.
TEST(BallTag, NumbersAreWhatRemainsAfterRemovingBall) {
    struct Case {
        const char* tag;
        std::optional<int> number;
    };
    // "Ball1x" has no number because the whole remainder must be digits, while the leading zero in
    // "Ball09" is accepted.
    const Case cases[] = {
        {"Ball1", 1}, {"Ball8", 8}, {"Ball15", 15}, {"WhiteBall", std::nullopt},
        {"Ball", std::nullopt}, {"bumper", std::nullopt}, {"Ball1x", std::nullopt},
        {"Pot3", std::nullopt}, {"Ball09", 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ballNumberFromTag(c.tag), c.number) << c.tag;
    }
}

TEST(BallTag, TagsRoundTripAndTellBallsFromOtherThings) {
    for (int n = 0; n <= 15; ++n) {
        const std::string tag = ballTag(n);
        EXPECT_TRUE(isBallTag(tag)) << tag;
        // Ball 0 is "WhiteBall", which carries no number to read back.
        if (n > 0) {
            EXPECT_EQ(ballNumberFromTag(tag), n);
        }
    }
    EXPECT_EQ(ballTag(0), "WhiteBall");
    EXPECT_FALSE(isBallTag("bumper"));
    EXPECT_TRUE(isPocketTag(pocketTag(4)));
    EXPECT_EQ(pocketTag(4), "Pot4");
    EXPECT_FALSE(isPocketTag("Ball3"));
}

}  // namespace
}  // namespace bs
