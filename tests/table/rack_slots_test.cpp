// The rack rule on its own: which slot each ball can end in, over many draws.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

#include <glm/geometric.hpp>

#include "table/rack_slots.h"

namespace bs {
namespace {

using Slot = std::pair<int, int>;

// Racks balls 1 to 15 in ascending order from a single RackSlots and returns ball number to (row,
// column). The order is part of the rule under test: what one ball takes is gone for the next, so
// a different order would give different odds and draw counts. `draws` may be null, in which case
// the draws are not counted.
std::map<int, Slot> rackSlots(std::mt19937_64& rng, int* draws = nullptr) {
    RackSlots slots;
    std::map<int, Slot> out;
    auto draw = [&](int bound) {
        // A distribution over 0 to bound - 1 is undefined when bound is 0, so an empty range has
        // to show up here. It is an EXPECT because the fatal ASSERT form cannot be used in a
        // lambda that returns a value.
        EXPECT_GE(bound, 1) << "a draw from an empty range";
        if (draws) ++*draws;
        return std::uniform_int_distribution<int>(0, bound - 1)(rng);
    };
    for (int n = 1; n <= 15; ++n) {
        RackSlots::Slot s = slots.takeFor(n, draw);
        out[n] = {s.row, s.column};
    }
    EXPECT_EQ(slots.count(), 0);
    return out;
}

TEST(RackSlots, FixedBallsAlwaysTakeTheirPlacesAndEverySlotIsUsedOnce) {
    // The ten slots left once 1, 8, 9 and 15 have their fixed places and (4, 2) is kept back.
    // Balls 2-7 use six of them; the other four and (4, 2) go to 10-14.
    const std::set<Slot> shuffledForLowSolids{{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 2},
                                              {3, 0}, {3, 1}, {3, 2}, {3, 3}, {4, 1}};
    std::map<int, std::set<Slot>> seen;
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937_64 rng(seed);
        auto r = rackSlots(rng);
        std::set<Slot> used;
        for (auto& [n, s] : r) used.insert(s);
        // The set merges equal slots, so a slot handed out twice would leave fewer than 15
        // entries.
        ASSERT_EQ(used.size(), 15u) << "seed " << seed;

        EXPECT_EQ(r[1], Slot(4, 0)) << "seed " << seed;
        EXPECT_EQ(r[8], Slot(2, 1)) << "seed " << seed;
        EXPECT_EQ(r[9], Slot(4, 3)) << "seed " << seed;
        EXPECT_EQ(r[15], Slot(4, 4)) << "seed " << seed;
        for (int n = 2; n <= 7; ++n) {
            EXPECT_TRUE(shuffledForLowSolids.count(r[n])) << "ball " << n << " seed " << seed;
        }
        // The back-row middle always holds one of 10-14; the apex never 1, 8, 9, 15.
        int middle = 0, apex = 0;
        for (auto& [n, s] : r) {
            if (s == Slot(4, 2)) middle = n;
            if (s == Slot(0, 0)) apex = n;
        }
        // A back-row middle that no ball took would leave `middle` at 0 and fail here as well.
        EXPECT_GE(middle, 10);
        EXPECT_LE(middle, 14);
        EXPECT_TRUE(apex != 1 && apex != 8 && apex != 9 && apex != 15) << apex;
        for (auto& [n, s] : r) seen[n].insert(s);
    }
    // Over many racks the shuffled balls really are shuffled.
    for (int n = 2; n <= 7; ++n) EXPECT_EQ(seen[n].size(), 10u) << "ball " << n;
    // A looser bound than for 2-7, because these balls choose only among what the low solids have
    // left over.
    for (int n = 10; n <= 14; ++n) EXPECT_GE(seen[n].size(), 5u) << "ball " << n;
}

TEST(RackSlots, BallFifteenTakesTheLastSlotWithoutADraw) {
    std::mt19937_64 rng(7);
    int draws = 0;
    rackSlots(rng, &draws);
    // Balls 2-7 and 10-14 draw; 1, 8, 9 are fixed and 15 gets an empty range.
    EXPECT_EQ(draws, 11);
}

TEST(RackSlots, PositionsFollowTheRowAndColumnSpacing) {
    struct Case {
        RackSlots::Slot slot;
        glm::vec3 expected;
    };
    // With R = 1 and the apex at the origin.
    const Case cases[] = {
        {{4, 0}, {7.2f, 4.0f, 0.0f}},
        {{4, 4}, {7.2f, -4.0f, 0.0f}},
        {{4, 3}, {7.2f, -2.0f, 0.0f}},
        {{2, 1}, {3.6f, 0.0f, 0.0f}},
        {{0, 0}, {0.0f, 0.0f, 0.0f}},
    };
    // The expected values follow x = 1.8R * row and y = R * row - 2R * column. Slot (4, 3) gives x
    // = 7.2 and y = 4 - 6 = -2.
    for (const Case& c : cases) {
        glm::vec3 p = RackSlots::position(c.slot, {0, 0, 0}, 1.0f);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f);
    }
    // The apex's own offset and depth carry over.
    glm::vec3 p = RackSlots::position({1, 1}, {2.0f, -0.5f, -0.24f}, 0.19f);
    EXPECT_NEAR(p.x, 2.0f + 1.8f * 0.19f, 1e-5f);
    // Worked through for slot (1, 1): half a ball up for the row, a whole ball down for the
    // column, so y = -0.5 + 0.19 - 0.38 = -0.69.
    EXPECT_NEAR(p.y, -0.5f + 0.19f - 2.0f * 0.19f, 1e-5f);
    EXPECT_FLOAT_EQ(p.z, -0.24f);
}

TEST(RackSlots, NoTwoRackedBallsOverlap) {
    std::mt19937_64 rng(42);
    auto draw = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(rng); };
    const float R = 0.19f;
    auto pos = RackSlots::rack({2.77f, -0.69f, -0.24f}, R, draw);
    ASSERT_EQ(pos.size(), 15u);
    // Neighbours in a row are exactly 2R apart, hence the small allowance for rounding. Neighbours
    // in adjoining rows are sqrt(1.8² + 1²) = 2.06R apart, which leaves a slight gap.
    for (std::size_t i = 0; i < pos.size(); ++i)
        for (std::size_t j = i + 1; j < pos.size(); ++j)
            EXPECT_GE(glm::length(pos[i] - pos[j]), 2.0f * R - 1e-5f) << i << "," << j;
}

}  // namespace
}  // namespace bs
