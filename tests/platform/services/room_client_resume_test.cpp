// A socket that breaks mid-stream reconnects and resumes its seat: nothing
// lost, duplicated or reordered in either direction; a replay buffer that
// overflows ends the seat with an explicit error instead.

#include "tests/server/rooms_event_stream.h"

namespace bs::test {
namespace {

using protocol::DisconnectCause;
using protocol::LeaveReason;
using std::chrono::milliseconds;

enum class Drops { Sender, Receiver, Both };

struct ResumeCase {
    const char* name;
    int gapMs;
    Drops drops;
    int serverReplayFrames;  ///< replay buffer of a seat on the server
    std::size_t clientUnacked;  ///< replay buffer of the client
    DisconnectCause expectSender;    ///< None: the stream must arrive whole
    DisconnectCause expectReceiver;
};

class RoomsResumeTest : public RoomsFixture, public ::testing::WithParamInterface<ResumeCase> {
protected:
    std::map<std::string, std::string> roomEnv() const override {
        return {{"BREAKSHOT_ROOM_RESUME_MS", "4000"},
                {"BREAKSHOT_ROOM_REPLAY_FRAMES", std::to_string(GetParam().serverReplayFrames)},
                {"BREAKSHOT_ROOM_RATE", "1000000"},
                {"BREAKSHOT_ROOM_BURST", "1000000"}};
    }
};

TEST_P(RoomsResumeTest, StreamSurvivesABrokenSocket) {
    const auto& c = GetParam();
    services::RoomClientSettings s;
    s.maxUnacked = c.clientUnacked;
    auto [a, b] = pairInRoom("resume", s);  // a sends the main stream, b answers
    constexpr int kBefore = 150, kDuring = 150, kAfter = 150;
    int sentA = 0, sentB = 0;
    auto sendSome = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto ea = streamEvent(sentA, 1);
            if (!a->disconnected && a->client.raiseEvent(ea.first, ea.second)) ++sentA;
            if (sentA % 3 == 0 && !b->disconnected) {
                auto eb = streamEvent(sentB, 2);
                if (b->client.raiseEvent(eb.first, eb.second)) ++sentB;
            }
        }
    };
    auto settle = [&](int wantB) {
        pump([&] { return static_cast<int>(b->events.size()) >= wantB; }, milliseconds(5000));
    };

    sendSome(kBefore);
    settle(kBefore);
    if (c.drops != Drops::Receiver) a->client.breakConnectionForTest(milliseconds(c.gapMs));
    if (c.drops != Drops::Sender) b->client.breakConnectionForTest(milliseconds(c.gapMs));
    // Keep raising while the socket is down: these wait in a replay buffer.
    for (int i = 0; i < kDuring; i += 10) {
        sendSome(10);
        pumpFor(milliseconds(std::max(1, c.gapMs / (kDuring / 10))));
    }
    sendSome(kAfter);

    if (c.expectSender == DisconnectCause::None && c.expectReceiver == DisconnectCause::None) {
        ASSERT_TRUE(pump([&] {
            return static_cast<int>(b->events.size()) >= sentA &&
                   static_cast<int>(a->events.size()) >= sentB;
        }, milliseconds(8000))) << b->events.size() << "/" << sentA;
        pumpFor(milliseconds(300));
        EXPECT_EQ(sentA, kBefore + kDuring + kAfter);
        expectStream(b->events, sentA, 1, a->client.localActorNr());
        expectStream(a->events, sentB, 2, b->client.localActorNr());
        EXPECT_TRUE(a->playerLeft.empty());
        EXPECT_TRUE(b->playerLeft.empty());
        EXPECT_FALSE(a->disconnected || b->disconnected) << a->causeText << b->causeText;
        EXPECT_TRUE(a->client.inRoom() && b->client.inRoom());
        return;
    }
    auto* failing = c.expectSender != DisconnectCause::None ? a : b;
    auto* other = failing == a ? b : a;
    auto cause = c.expectSender != DisconnectCause::None ? c.expectSender : c.expectReceiver;
    ASSERT_TRUE(pump([&] { return failing->disconnected; }, milliseconds(8000)));
    EXPECT_EQ(failing->cause, cause) << failing->causeText;
    // Its partner is told the seat is gone; whatever it received came in order.
    ASSERT_TRUE(pump([&] { return other->playerLeft.size() == 1; }, milliseconds(8000)));
    EXPECT_FALSE(other->disconnected);
    auto& got = other == b ? b->events : a->events;
    int salt = other == b ? 1 : 2;
    for (std::size_t i = 0; i < got.size(); ++i) {
        auto [code, content] = streamEvent(static_cast<int>(i), salt);
        ASSERT_TRUE(got[i].code == code && got[i].content == content) << "reordered at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GapByWhoDrops, RoomsResumeTest,
    ::testing::Values(
        ResumeCase{"NoGapSender", 0, Drops::Sender, 4096, 4096, DisconnectCause::None, DisconnectCause::None},
        ResumeCase{"NoGapReceiver", 0, Drops::Receiver, 4096, 4096, DisconnectCause::None, DisconnectCause::None},
        ResumeCase{"ShortGapBoth", 300, Drops::Both, 4096, 4096, DisconnectCause::None, DisconnectCause::None},
        ResumeCase{"LongGapSender", 1500, Drops::Sender, 4096, 4096, DisconnectCause::None, DisconnectCause::None},
        ResumeCase{"LongGapReceiver", 1500, Drops::Receiver, 4096, 4096, DisconnectCause::None, DisconnectCause::None},
        ResumeCase{"LongGapBoth", 1500, Drops::Both, 4096, 4096, DisconnectCause::None, DisconnectCause::None},
        // The server keeps 64 frames for the receiver; 150+ arrive while it is away.
        ResumeCase{"ServerBufferOverflow", 1500, Drops::Receiver, 64, 4096, DisconnectCause::None, DisconnectCause::ReplayOverflow},
        // The sender's own client keeps 64 unacknowledged frames.
        ResumeCase{"ClientBufferOverflow", 1500, Drops::Sender, 4096, 64, DisconnectCause::ReplayOverflow, DisconnectCause::None}),
    [](const ::testing::TestParamInfo<ResumeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bs::test
