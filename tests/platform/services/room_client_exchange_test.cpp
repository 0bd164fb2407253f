// Two players exchanging a long stream of events of every content type
// through a real server: none lost, none duplicated, order kept.

#include "tests/server/rooms_event_stream.h"

namespace bs::test {
namespace {

class RoomsExchangeTest : public RoomsFixture {
protected:
    std::map<std::string, std::string> roomEnv() const override {
        // The stream is sent as fast as the test can; the flood guard is not under test.
        return {{"BREAKSHOT_ROOM_RATE", "1000000"}, {"BREAKSHOT_ROOM_BURST", "1000000"}};
    }
};

TEST_F(RoomsExchangeTest, TenThousandEventsEachWayArriveOnceAndInOrder) {
    auto [a, b] = pairInRoom("exchange");
    constexpr int kCount = 10000;
    constexpr int kBatch = 250;
    for (int sent = 0; sent < kCount; sent += kBatch) {
        for (int i = sent; i < sent + kBatch; ++i) {
            auto ea = streamEvent(i, 1);
            auto eb = streamEvent(i, 2);
            ASSERT_TRUE(a->client.raiseEvent(ea.first, ea.second));
            ASSERT_TRUE(b->client.raiseEvent(eb.first, eb.second));
        }
        int want = sent + kBatch;
        ASSERT_TRUE(pump([&] {
            return static_cast<int>(a->events.size()) >= want &&
                   static_cast<int>(b->events.size()) >= want;
        })) << "stalled at " << a->events.size() << "/" << b->events.size();
    }
    pumpFor(std::chrono::milliseconds(100));
    expectStream(b->events, kCount, 1, a->client.localActorNr());
    expectStream(a->events, kCount, 2, b->client.localActorNr());
    EXPECT_FALSE(a->disconnected);
    EXPECT_FALSE(b->disconnected);
}

TEST_F(RoomsExchangeTest, EventsGoOnlyToTheOtherPlayersAndAreNotCached) {
    auto [a, b] = pairInRoom("not-cached");
    ASSERT_TRUE(a->client.raiseEvent(193, protocol::EventContent("hello")));
    ASSERT_TRUE(pump([&] { return b->events.size() == 1; }));
    b->client.leaveRoom();
    ASSERT_TRUE(pump([&] { return b->left == 1; }));
    // Sent while b is out: a later joiner must not receive it.
    ASSERT_TRUE(a->client.raiseEvent(193, protocol::EventContent("nobody hears this")));
    pumpFor(std::chrono::milliseconds(100));
    b->client.joinRoom("not-cached");
    ASSERT_TRUE(pump([&] { return b->joined == 2; }));
    ASSERT_TRUE(a->client.raiseEvent(193, protocol::EventContent("welcome back")));
    ASSERT_TRUE(pump([&] { return b->events.size() == 2; }));
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(b->events.size(), 2u);
    EXPECT_EQ(*b->events[1].content.asText(), "welcome back");
    EXPECT_TRUE(a->events.empty()) << "the sender never hears its own events";

    // Outside a room and with reserved codes nothing is sent at all.
    b->client.leaveRoom();
    ASSERT_TRUE(pump([&] { return b->left == 2; }));
    EXPECT_FALSE(b->client.raiseEvent(5, protocol::EventContent(1)));
    EXPECT_FALSE(a->client.raiseEvent(200, protocol::EventContent(1)));
}

}  // namespace
}  // namespace bs::test
