// When a ball drops: its centre past the mouth line (the line between the
// jaw points) and over the hole. A ball that stops short of either stays on
// the table, on the lip or hanging in the jaws, and drops when touched; a
// ball running along a jaw face never escapes the pocket.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/physics/physics_system.h"
#include "table_fixture.h"

namespace bs {
namespace {

using testing_support::TableFixture;
using namespace bs::table;

float len2(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

class PocketTest : public TableFixture {
protected:
    const Pocket& pocket(int n) { return kPockets.at(static_cast<size_t>(n - 1)); }

    /// Sets ball `n` rolling (no slip on the cloth) from `from` along `dir`
    /// so that it comes to rest `distance` further on.
    void rollToRest(int n, glm::vec2 from, glm::vec2 dir, float distance) {
        const physics::PhysicsSettings& s = physics::get(engine()).system().world().settings();
        const float decel = s.clothRollingResistance * s.gravity.z;
        const glm::vec2 v = dir * std::sqrt(2.0f * decel * distance);
        place(n, from, v);
        // Rolling: the contact point under the ball (at +z) stands still.
        body(n)->setAngularVelocity({v.y / kBallRadius, -v.x / kBallRadius, 0.0f});
    }

    /// Where a ball comes to rest, as seen from pocket `p`: sideways off the
    /// line through the pocket's centre and how far past the mouth line.
    struct Spot {
        int pocket;
        float across;  ///< sideways from the pocket's centre line
        float past;    ///< past the mouth line (negative: on the table side)
    };
    glm::vec2 at(const Spot& s) {
        const Pocket& p = pocket(s.pocket);
        const glm::vec2 side(-p.outward.y, p.outward.x);
        return p.centre + side * s.across + p.outward * (s.past - p.mouthSetback);
    }
    /// Rolls ball `n` gently straight out through the mouth to rest at `s`.
    void rollGentlyTo(int n, const Spot& s) {
        const glm::vec2 rest = at(s);
        const glm::vec2 out = pocket(s.pocket).outward;
        rollToRest(n, rest - out * 0.8f, out, 0.8f);
    }
    bool onTheTable(int n) {
        return lock(n)->ballActive && !lock(n)->potted && std::fabs(body(n)->position().z - kBallZ) < 1e-4f;
    }
};

// Rest spots short of a drop: inside a side pocket's trigger but not past its
// nose line; past the mouth line but still on the slate (beside the hole).
constexpr struct {
    const char* name;
    int pocket;
    float across, past;
} kLipSpots[] = {
    {"top side, straight in, on the nose line", 2, 0.0f, -0.012f},
    {"bottom side, straight in, on the nose line", 5, 0.0f, -0.008f},
    {"top side, off the middle, past the nose line", 2, 0.20f, 0.025f},
    {"bottom side, off the middle, past the nose line", 5, -0.20f, 0.02f},
    {"corner, past the mouth line, short of the hole", 3, 0.0f, 0.12f},
    {"corner, off the diagonal, short of the hole", 4, 0.15f, 0.10f},
};

TEST_F(PocketTest, ABallRolledGentlyToRestOnTheLipStaysOnTheTable) {
    for (const auto& c : kLipSpots) {
        SCOPED_TRACE(c.name);
        buildTable();
        setShooter(true);
        keepOnly({3});
        const Spot spot{c.pocket, c.across, c.past};
        // Make sure the spot is the case named: the ball's centre must not
        // have dropped there, but lie within a ball radius of the hole.
        ASSERT_FALSE(ballHasDropped(pocket(c.pocket), at(spot)));
        ASSERT_LT(len2(at(spot) - pocket(c.pocket).centre), pocket(c.pocket).holeRadius + kBallRadius);
        rollGentlyTo(3, spot);
        ASSERT_TRUE(engine().runUntil([&] { return body(3)->IsSleeping() || !onTheTable(3); }, 60 * 6, kFrame));
        run(1.0f);
        const glm::vec2 rest(body(3)->position());
        std::printf("  %-50s rest %.3f past the mouth (meant %.3f), %.3f from the centre (hole %.2f)\n", c.name,
                    pastMouthLine(pocket(c.pocket), rest), c.past, len2(rest - pocket(c.pocket).centre),
                    pocket(c.pocket).holeRadius);
        EXPECT_TRUE(onTheTable(3)) << "a ball resting on the lip is still in play";
        EXPECT_NEAR(len2(rest - at(spot)), 0.0f, 0.006f) << "rolled to rest where it was sent";
        EXPECT_FALSE(MatchState::of(engine()).validPot);
    }
}

TEST_F(PocketTest, ABallHangingInTheJawsDropsOnATouch) {
    for (const auto& c : kLipSpots) {
        SCOPED_TRACE(c.name);
        buildTable();
        setShooter(true);
        keepOnly({0, 3});
        const Spot spot{c.pocket, c.across, c.past};
        rollGentlyTo(3, spot);
        ASSERT_TRUE(engine().runUntil([&] { return body(3)->IsSleeping() || !onTheTable(3); }, 60 * 6, kFrame));
        ASSERT_TRUE(onTheTable(3));
        // The cue ball rolls up behind it, slowly, along the same line.
        const glm::vec2 hanging(body(3)->position());
        const glm::vec2 out = pocket(c.pocket).outward;
        const glm::vec2 from = hanging - out * (2.0f * kBallRadius + 0.6f);
        rollToRest(0, from, out, 0.6f + 0.6f);
        ASSERT_TRUE(engine().runUntil([&] { return !onTheTable(3); }, 60 * 3, kFrame)) << "the touch drops it";
        EXPECT_TRUE(lock(3)->potted);
        EXPECT_TRUE(MatchState::of(engine()).validPot);
    }
}

// A ball running along a jaw face, as close as it can without touching it,
// goes over the hole: it never leaves through the back of the pocket.
TEST_F(PocketTest, ABallAlongAJawFaceDropsAtAnyPace) {
    struct Jaw {
        const char* name;
        int cushion;  ///< index into kCushions
        bool endJaw;  ///< the jaw at the outline's nose end (else its start)
        int pocket;
    };
    const Jaw jaws[] = {
        {"top-left cushion, side jaw", 0, true, 2},
        {"top-right cushion, side jaw", 1, false, 2},
        {"bottom-right cushion, corner jaw", 3, true, 6},
        {"head cushion, corner jaw", 4, true, 1},
    };
    for (const Jaw& j : jaws) {
        for (float speed : {1.5f, 8.0f, 30.0f}) {
            SCOPED_TRACE(std::string(j.name) + " at " + std::to_string(speed));
            buildTable();
            setShooter(true);
            keepOnly({5});
            const CushionOutline& o = kCushions.at(static_cast<size_t>(j.cushion));
            const glm::vec2 nose = j.endJaw ? o.points[1] : o.points[0];
            const glm::vec2 back = j.endJaw ? o.points[2] : o.points[3];
            const glm::vec2 along = (back - nose) / len2(back - nose);
            // Off the face towards the pocket's opening (away from the rubber).
            glm::vec2 off(-along.y, along.x);
            const glm::vec2 inside = (o.points[0] + o.points[1] + o.points[2] + o.points[3]) * 0.25f;
            if ((off.x * (inside - nose).x + off.y * (inside - nose).y) > 0.0f) off = -off;
            const glm::vec2 start = nose + off * (kBallRadius + 0.004f) - along * 0.6f;
            place(5, start, along * speed);
            ASSERT_TRUE(engine().runUntil([&] { return !onTheTable(5); }, 60 * 3, kFrame))
                << "still in play at " << body(5)->position().x << ", " << body(5)->position().y;
            EXPECT_TRUE(lock(5)->potted);
            const glm::vec2 p(body(5)->position());
            EXPECT_LT(len2(p - pocket(j.pocket).centre), pocket(j.pocket).holeRadius + 0.1f)
                << "dropped into the pocket it was running into";
        }
    }
}

}  // namespace
}  // namespace bs
