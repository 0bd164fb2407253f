// Full-power breaks on the match table: no ball ever leaves the table except
// into a pocket, and the same seed always gives the same break.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "app/break_simulation.h"
#include "table_fixture.h"

namespace bs {
namespace {

using testing_support::TableFixture;
using namespace bs::table;

class BreakTest : public TableFixture {};

// Runs until the table rests (at most 20 s); fails on the first ball in play
// found outside the cushions (other than in a pocket mouth) or off the plane.
void runWatchingTheCushions(Engine& engine, SpawnBallsScript& spawn) {
    const float margin = 0.02f;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        engine.runFrame(1.0f / 60.0f);
        for (int n = 0; n < 16; ++n) {
            if (!spawn.ballScripts[n]->ballActive) continue;  // potted: in its pocket
            const glm::vec3 p = spawn.rigidbodies[n]->position();
            const bool inside = p.x > kHeadCushionX + kBallRadius - margin &&
                                p.x < kFootCushionX - kBallRadius + margin &&
                                p.y > kBottomCushionY + kBallRadius - margin &&
                                p.y < kTopCushionY - kBallRadius + margin;
            // A ball in a pocket mouth (on the lip, in the jaws) is still in play until it drops.
            bool inMouth = false;
            for (const Pocket& pk : kPockets)
                inMouth = inMouth || glm::length(glm::vec2(p) - pk.centre) < 0.9f;
            ASSERT_TRUE(inside || inMouth) << "ball " << n << " left the table at " << p.x << ", " << p.y;
            ASSERT_NEAR(p.z, kBallZ, 1e-4f) << "ball " << n << " left the table plane";
        }
        if (spawn.allBallsAtRest()) return;
    }
    ADD_FAILURE() << "the table did not come to rest within 20 s";
}

glm::vec3 towardsTheApex(SpawnBallsScript& spawn) {
    const glm::vec3 from = spawn.rigidbodies[0]->position();
    glm::vec3 dir{0.0f};
    float best = 1e9f;
    for (int n = 1; n <= 15; ++n) {
        const glm::vec3 p = spawn.rigidbodies[n]->position();
        if (glm::length(p - from) < best) {
            best = glm::length(p - from);
            dir = p - from;
        }
    }
    dir.z = 0.0f;
    return glm::normalize(dir);
}

TEST_F(BreakTest, NoBallEverLeavesTheTableThroughACushionOrAJaw) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        buildTable(seed);
        const glm::vec3 dir = towardsTheApex(spawn());
        body(0)->AddForceAtPosition(dir * 1.55f, body(0)->position(), ForceMode::Impulse);
        runWatchingTheCushions(engine(), spawn());
    }
}

TEST_F(BreakTest, OffCentreFullPowerBreaksFromAnywhereBehindTheLineKeepEveryBall) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> x(kHeadCushionX + 0.4f, kHeadStringX);
    std::uniform_real_distribution<float> y(kBottomCushionY + 0.4f, kTopCushionY - 0.4f);
    std::uniform_real_distribution<float> spread(-0.25f, 0.25f);
    std::uniform_real_distribution<float> offset(-0.12f, 0.12f);
    for (int shot = 0; shot < 8; ++shot) {
        SCOPED_TRACE(shot);
        buildTable(100 + shot);
        place(0, {x(rng), y(rng)});
        glm::vec3 dir = towardsTheApex(spawn());
        const float a = spread(rng);
        dir = {dir.x * std::cos(a) - dir.y * std::sin(a), dir.x * std::sin(a) + dir.y * std::cos(a), 0.0f};
        // Struck off centre, for spin.
        const glm::vec3 side{-dir.y, dir.x, 0.0f};
        const glm::vec3 at = body(0)->position() + side * offset(rng) + glm::vec3(0, 0, offset(rng));
        body(0)->AddForceAtPosition(dir * 1.55f, at, ForceMode::Impulse);
        runWatchingTheCushions(engine(), spawn());
    }
}

// Full-power centre-ball breaks from all over the kitchen, each meeting the
// apex ball somewhere between full and a quarter of a ball off: on average
// the break pots one to two balls, as on a real table (a fixed cue spot and
// aim would only ever replay one break, whatever the seed).
TEST_F(BreakTest, FullPowerBreaksFromAcrossTheKitchenPotOneToTwoBallsOnAverage) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> x(kHeadCushionX + 0.5f, kHeadStringX - 0.1f);
    std::uniform_real_distribution<float> y(kRespotLineY - 1.2f, kRespotLineY + 1.2f);
    std::uniform_real_distribution<float> thickness(-0.5f, 0.5f);  // contact offset, in ball radii
    constexpr int kBreaks = 24;
    int potted = 0, none = 0, most = 0;
    for (int shot = 0; shot < kBreaks; ++shot) {
        SCOPED_TRACE(shot);
        buildTable(300 + static_cast<std::uint64_t>(shot));
        place(0, {x(rng), y(rng)});
        const glm::vec3 cue = body(0)->position();
        // The apex ball is the one nearest the foot spot.
        glm::vec3 apex{0.0f};
        for (int n = 1; n <= 15; ++n) {
            const glm::vec3 p = body(n)->position();
            if (glm::length(glm::vec2(p) - kFootSpot) < glm::length(glm::vec2(apex) - kFootSpot)) apex = p;
        }
        const glm::vec2 to = glm::normalize(glm::vec2(apex - cue));
        const glm::vec2 across(-to.y, to.x);
        // Aim at the place the cue ball's centre must reach for that contact.
        const float off = thickness(rng) * 2.0f * kBallRadius;
        const glm::vec2 ghost = glm::vec2(apex) - to * std::sqrt(4.0f * kBallRadius * kBallRadius - off * off) +
                                across * off;
        const glm::vec2 dir = glm::normalize(ghost - glm::vec2(cue));
        body(0)->AddForceAtPosition(glm::vec3(dir, 0.0f) * 1.55f, cue, ForceMode::Impulse);
        runWatchingTheCushions(engine(), spawn());
        int here = 0;
        for (int n = 1; n <= 15; ++n) here += lock(n)->potted ? 1 : 0;
        potted += here;
        none += here == 0 ? 1 : 0;
        most = std::max(most, here);
    }
    const float mean = static_cast<float>(potted) / kBreaks;
    std::printf("  %d breaks: %.2f balls potted on average (expected 1 to 2), %d potted none, at most %d\n", kBreaks,
                mean, none, most);
    EXPECT_GE(mean, 1.0f);
    EXPECT_LE(mean, 2.0f);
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
