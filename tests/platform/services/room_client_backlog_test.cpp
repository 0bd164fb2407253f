// A shot's worth of events raised while the socket is down is resent in one
// burst when the seat resumes. That burst is traffic the rate limit already
// let through once: it must not cut the shooter off (it used to: 600 queued
// snapshots hit the burst of 500 and the partner got 398 of 601).

#include <cmath>
#include <limits>

#include "protocol/event_code.h"
#include "tests/server/rooms_event_stream.h"

namespace bs::test {
namespace {

using std::chrono::milliseconds;

class RoomClientBacklogTest : public RoomsFixture {
protected:
    // A limit far below the backlog, so the resend alone would trip it.
    std::map<std::string, std::string> roomEnv() const override {
        return {{"BREAKSHOT_ROOM_RESUME_MS", "5000"},
                {"BREAKSHOT_ROOM_RATE", "40"},
                {"BREAKSHOT_ROOM_BURST", "60"}};
    }
};

std::pair<std::uint8_t, protocol::EventContent> snapshotEvent(int i) {
    std::vector<glm::vec3> snap(protocol::kSnapshotVectors, glm::vec3(static_cast<float>(i)));
    return {5, protocol::EventContent(std::move(snap))};
}

TEST_F(RoomClientBacklogTest, AResumeMidShotLosesNothingAndKeepsTheSeat) {
    auto [shooter, observer] = pairInRoom("mid-shot");
    constexpr int kBefore = 20, kWhileAway = 200;
    int sent = 0;
    auto raise = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto [code, content] = snapshotEvent(sent);
            ASSERT_TRUE(shooter->client.raiseEvent(code, content));
            ++sent;
        }
    };
    raise(kBefore);
    ASSERT_TRUE(pump([&] { return static_cast<int>(observer->events.size()) == kBefore; }));
    shooter->client.breakConnectionForTest(milliseconds(600));
    raise(kWhileAway);  // the shot goes on while the socket is down
    ASSERT_TRUE(pump([&] { return static_cast<int>(observer->events.size()) == sent ||
                                  shooter->disconnected; },
                     milliseconds(8000)));
    EXPECT_FALSE(shooter->disconnected) << shooter->causeText;
    EXPECT_TRUE(observer->playerLeft.empty());
    ASSERT_EQ(static_cast<int>(observer->events.size()), kBefore + kWhileAway);
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(observer->events[i].content == snapshotEvent(i).second) << "lost or moved at " << i;
    // The seat is whole: live traffic still flows under the normal limit.
    raise(1);
    EXPECT_TRUE(pump([&] { return static_cast<int>(observer->events.size()) == sent; }));
}

TEST_F(RoomClientBacklogTest, ANewFloodAfterTheBacklogIsStillCutOff) {
    auto [flooder, other] = pairInRoom("flood");
    flooder->client.breakConnectionForTest(milliseconds(300));
    for (int i = 0; i < 50; ++i) flooder->client.raiseEvent(193, protocol::EventContent("gg"));
    ASSERT_TRUE(pump([&] { return other->events.size() == 50; }, milliseconds(8000)));
    // Past the backlog the limit counts again.
    for (int i = 0; i < 400 && !flooder->disconnected; ++i)
        flooder->client.raiseEvent(193, protocol::EventContent("gg"));
    ASSERT_TRUE(pump([&] { return flooder->disconnected; }, milliseconds(8000)));
    EXPECT_EQ(flooder->cause, protocol::DisconnectCause::RateLimited) << flooder->causeText;
}

TEST_F(RoomClientBacklogTest, NonFiniteContentIsRefusedBeforeItLeaves) {
    auto [a, b] = pairInRoom("nan");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<glm::vec3> snap(protocol::kSnapshotVectors, glm::vec3(0.0f));
    snap[17].y = nan;
    EXPECT_FALSE(a->client.raiseEvent(6, protocol::EventContent(snap)));
    EXPECT_FALSE(a->client.raiseEvent(9, protocol::EventContent(glm::vec3(INFINITY, 0.0f, 0.0f))));
    EXPECT_FALSE(a->client.raiseEvent(7, protocol::EventContent(glm::quat(nan, 0.0f, 0.0f, 1.0f))));
    ASSERT_TRUE(a->client.raiseEvent(12, protocol::EventContent(glm::vec3(1.0f))));
    ASSERT_TRUE(pump([&] { return b->events.size() == 1; }));
    EXPECT_EQ(b->events[0].code, 12) << "the refused events never reached the partner";
    EXPECT_TRUE(a->failedOps.empty());
}

}  // namespace
}  // namespace bs::test
