// Full-power breaks on the match table: no ball ever leaves the table except
// into a pocket, and the same seed always gives the same break.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "table/break_simulation.h"
#include "table_fixture.h"

namespace bs {
namespace {

using testing_support::TableFixture;
using namespace bs::table;

class BreakTest : public TableFixture {};

TEST_F(BreakTest, NoBallEverLeavesTheTableThroughACushionOrAJaw) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        buildTable(seed);
        const glm::vec3 from = ball(0)->transform().position();
        glm::vec3 dir{0.0f};  // towards the apex: the ball nearest the cue ball
        float best = 1e9f;
        for (int n = 1; n <= 15; ++n) {
            const glm::vec3 p = ball(n)->transform().position();
            if (glm::length(p - from) < best) {
                best = glm::length(p - from);
                dir = p - from;
            }
        }
        dir.z = 0.0f;
        body(0)->AddForceAtPosition(glm::normalize(dir) * 1.55f, from, ForceMode::Impulse);
        const float margin = 0.02f;
        bool escaped = false;
        for (int frame = 0; frame < 60 * 20 && !escaped; ++frame) {
            engine().runFrame(kFrame);
            for (int n = 0; n < 16; ++n) {
                if (!lock(n)->ballActive) continue;  // potted: in its pocket
                const glm::vec3 p = body(n)->position();
                const bool inside = p.x > kHeadCushionX + kBallRadius - margin &&
                                    p.x < kFootCushionX - kBallRadius + margin &&
                                    p.y > kBottomCushionY + kBallRadius - margin &&
                                    p.y < kTopCushionY - kBallRadius + margin;
                // A ball in a pocket mouth is still in play until its trigger fires.
                bool inMouth = false;
                for (const Pocket& pk : kPockets)
                    inMouth = inMouth || glm::length(glm::vec2(p) - pk.centre) < 0.9f;
                if (!inside && !inMouth) {
                    ADD_FAILURE() << "ball " << n << " left the table at " << p.x << ", " << p.y;
                    escaped = true;
                }
                if (std::fabs(p.z - kBallZ) > 1e-4f) {
                    ADD_FAILURE() << "ball " << n << " left the table plane, z " << p.z;
                    escaped = true;
                }
            }
            if (spawn().allBallsAtRest()) break;
        }
        EXPECT_TRUE(spawn().allBallsAtRest()) << "the break comes to rest within 20 s";
    }
}

TEST_F(BreakTest, FullPowerSendsTheCueBallAtElevenToTwelveMetresPerSecond) {
    buildTable();
    keepOnly({0});
    body(0)->AddForceAtPosition({1.55f, 0.0f, 0.0f}, body(0)->position(), ForceMode::Impulse);
    const float metresPerSecond = glm::length(body(0)->velocity()) * 0.15f;
    EXPECT_GE(metresPerSecond, 11.0f);
    EXPECT_LE(metresPerSecond, 12.0f);
}

TEST_F(BreakTest, TheWeakestShotStillRollsTheCueBallMoreThanABallsWidth) {
    buildTable();
    keepOnly({0});
    const glm::vec3 start = body(0)->position();
    // Power step 1 with the basic cue: 1 x 0.031.
    body(0)->AddForceAtPosition({0.031f, 0.0f, 0.0f}, start, ForceMode::Impulse);
    ASSERT_TRUE(engine().runUntil([&] { return spawn().allBallsAtRest(); }, 60 * 10));
    EXPECT_GT(glm::length(body(0)->position() - start), 2.0f * kBallRadius);
}

TEST(BreakSimulation, TheSameSeedPrintsTheSameLineTwiceInARow) {
    std::ostringstream a, b, c;
    ASSERT_EQ(runBreakSimulation(77, a), 0);
    ASSERT_EQ(runBreakSimulation(77, b), 0);
    ASSERT_EQ(runBreakSimulation(78, c), 0);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(a.str().rfind("{\"seed\":77,\"steps\":", 0), 0u) << a.str();
    EXPECT_NE(a.str().find("\"rest\":true}"), std::string::npos) << a.str();
    EXPECT_NE(c.str().find("\"seed\":78"), std::string::npos);
}

}  // namespace
}  // namespace bs
