// Building the balls of a match: identities, the rack on the room owner and
// offline, the rack event, and the other device placing the received rack.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "match/match_event_sender.h"
#include "platform/engine/log.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/physics/sphere_collider.h"
#include "scenes/art/art.h"
#include "table/ball_tag.h"
#include "table_fixture.h"

namespace bs {
namespace {

using testing_support::TableFixture;
using namespace bs::table;

// Keeps a copy of each raised event in the order it was raised, so a test can look through them
// after the table is built. Nothing is passed on to another device.
struct RecordingSender : MatchEventSender {
    std::vector<std::pair<protocol::EventCode, protocol::EventContent>> sent;
    void raiseEvent(protocol::EventCode code, const protocol::EventContent& c) override {
        sent.emplace_back(code, c);
    }
};

class SpawnBallsScriptTest : public TableFixture {
protected:
    // Index n - 1 holds ball n and the cue ball is left out. This is the same layout as the rack
    // event and `initPositions`, so the lists can be compared directly with ==.
    std::vector<glm::vec3> objectBallPositions() {
        std::vector<glm::vec3> out;
        for (int n = 1; n <= 15; ++n) out.push_back(ball(n)->transform().position());
        return out;
    }
};

TEST_F(SpawnBallsScriptTest, SixteenBallsWithTheirTagsFacesAndLimitsAreShared) {
    buildTable(3);
    ASSERT_EQ(spawn().balls.size(), 16u);
    EXPECT_EQ(ball(0), engine().find("WhiteBall"));
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(ball(n), nullptr);
        EXPECT_EQ(ball(n)->tag(), ballTag(n));
        EXPECT_TRUE(ball(n)->activeInHierarchy());
        EXPECT_EQ(ball(n)->layer(), kBallLayer);
        EXPECT_FLOAT_EQ(body(n)->maxAngularVelocity, kMaxAngularVelocity);
        EXPECT_NE(lock(n), nullptr);
        EXPECT_EQ(ball(n)->getComponent<SphereRenderer>()->texture, art::ballTexture(n));
    }
    // The cue ball is the scene's own, never moved by the rack.
    EXPECT_EQ(glm::vec2(ball(0)->transform().position()), kHeadSpot);
}

TEST_F(SpawnBallsScriptTest, OfflineTheTableRacksItselfAndSendsNothing) {
    // The sender has to be set before buildTable, because the balls are racked during that call.
    // The local pointer keeps the recorded events within reach afterwards.
    auto sender = std::make_shared<RecordingSender>();
    sender_ = sender;
    buildTable(11);
    const glm::vec3 apex{kFootSpot.x, kFootSpot.y, kBallZ};
    const float R = kBallRadius;
    auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-4f; };
    // The fixed places, whatever the seed.
    EXPECT_TRUE(near(ball(1)->transform().position(), apex + glm::vec3(7.2f * R, 4 * R, 0)));
    EXPECT_TRUE(near(ball(15)->transform().position(), apex + glm::vec3(7.2f * R, -4 * R, 0)));
    // Ball 9 sits in row 4, column 3: 4 * 1.8R = 7.2R behind the apex and 4R - 6R = -2R to the
    // side.
    EXPECT_TRUE(near(ball(9)->transform().position(), apex + glm::vec3(7.2f * R, -2 * R, 0)));
    EXPECT_TRUE(near(ball(8)->transform().position(), apex + glm::vec3(3.6f * R, 0, 0)));
    // Exact equality: the stored rack must be the very positions the balls were given, in ball
    // order.
    EXPECT_EQ(spawn().initPositions, objectBallPositions());
    for (auto& [code, content] : sender->sent) EXPECT_NE(code, protocol::EventCode::Rack) << "offline nothing is sent";
}

TEST_F(SpawnBallsScriptTest, TheSameSeedRacksTheSameAndOtherSeedsShuffle) {
    buildTable(5);
    const auto a = objectBallPositions();
    buildTable(5);
    EXPECT_EQ(objectBallPositions(), a);
    bool differs = false;
    // Two seeds may happen to give the same rack, so several are tried and one that differs is
    // enough. The loop stops at the first.
    for (std::uint64_t seed = 6; seed < 12 && !differs; ++seed) {
        buildTable(seed);
        differs = objectBallPositions() != a;
    }
    EXPECT_TRUE(differs);
}

TEST_F(SpawnBallsScriptTest, OnlineTheOwnerSendsItsRackAndTheOtherDevicePlacesIt) {
    auto sender = std::make_shared<RecordingSender>();
    sender_ = sender;
    buildTable(21, /*offline=*/false, /*roomOwner=*/true);
    std::vector<glm::vec3> rack;
    int rackEvents = 0;
    for (auto& [code, content] : sender->sent) {
        // Building the table may raise other events too; only the rack is of interest here.
        if (code != protocol::EventCode::Rack) continue;
        ++rackEvents;
        // Guards the dereference below: content that is not a vector array gives a null pointer.
        ASSERT_NE(content.asVectorArray(), nullptr);
        rack = *content.asVectorArray();
    }
    ASSERT_EQ(rackEvents, 1);
    ASSERT_EQ(rack.size(), 15u);
    EXPECT_EQ(rack, objectBallPositions());

    // The other device, whose own generator would rack differently.
    sender->sent.clear();
    // Both the received rack and the emptied record must be ready before the second build. The
    // sender is reused, so the owner's rack event would otherwise be counted against this device.
    // Seed 999 makes sure that matching positions come from the received rack and not from a local
    // draw.
    receivedRack_ = rack;
    buildTable(999, /*offline=*/false, /*roomOwner=*/false);
    EXPECT_EQ(objectBallPositions(), rack);
    for (int n = 1; n <= 15; ++n) EXPECT_TRUE(ball(n)->activeInHierarchy()) << n;
    for (auto& [code, content] : sender->sent) EXPECT_NE(code, protocol::EventCode::Rack) << "only the owner racks";
}

TEST_F(SpawnBallsScriptTest, WithoutAReceivedRackTheOtherDeviceWaitsWithItsBallsOff) {
    // Must be in place before buildTable, since the message about the missing rack is logged
    // during the build.
    log::ScopedCapture quiet;
    buildTable(1, /*offline=*/false, /*roomOwner=*/false);
    for (int n = 1; n <= 15; ++n) EXPECT_FALSE(ball(n)->activeSelf()) << n;
    EXPECT_TRUE(ball(0)->activeSelf());
    EXPECT_TRUE(quiet.contains("rack positions missing"));

    // A short rack changes nothing; the full one, arriving late, is placed.
    MatchState& gm = MatchState::of(engine());
    // Fourteen positions are one short of the fifteen object balls. The call must then leave all
    // of them off rather than place the first fourteen.
    gm.initPositions.assign(14, glm::vec3(0.0f, 0.0f, kBallZ));
    spawn().placeReceivedRack();
    for (int n = 1; n <= 15; ++n) EXPECT_FALSE(ball(n)->activeSelf()) << n;
    std::vector<glm::vec3> rack;
    // Gives each ball its own x, from -0.6 for ball 1 to 5.0 for ball 15, so two swapped balls
    // would show up in the comparison.
    for (int n = 1; n <= 15; ++n) rack.push_back({-1.0f + 0.4f * n, 0.0f, kBallZ});
    gm.initPositions = rack;
    // No frames are run in between: the call itself places the balls and switches them on, even
    // after an earlier call that found the rack too short.
    spawn().placeReceivedRack();
    EXPECT_EQ(objectBallPositions(), rack);
    for (int n = 1; n <= 15; ++n) EXPECT_TRUE(ball(n)->activeSelf()) << n;
}

}  // namespace
}  // namespace bs
