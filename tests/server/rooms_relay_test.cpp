// Relaying between seats, with one I/O thread (every socket on one strand, a
// relay written at once) and with several (a strand per socket, a relay
// posted to the receiver): order kept per sender, nothing overtaking the
// news of who entered, and a seat that does not read still cut off by its
// send-queue cap; seats that fell quiet (and stopped holding a read) wake
// again with nothing lost.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <map>
#include <thread>

#include "tests/server/rooms_event_stream.h"
#include "tests/server/rooms_raw_socket.h"

namespace bs::test {
namespace {

using protocol::EventContent;
using protocol::RoomFrameCodec;
using protocol::RoomMessages;
using protocol::RoomOp;

class RoomsRelayTest : public RoomsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<std::string> serverArgs() const override {
        return {"--threads", GetParam(), "--account-creations-per-hour", "100000"};
    }
    std::map<std::string, std::string> roomEnv() const override {
        // The streams go as fast as the test can send; the flood guard is not under test.
        return {{"BREAKSHOT_ROOM_RATE", "1000000"}, {"BREAKSHOT_ROOM_BURST", "1000000"}};
    }

    /// A raw socket signed in and seated in `room` (made for four if new).
    std::unique_ptr<RawRoomSocket> rawInRoom(const std::string& room) {
        auto raw = std::make_unique<RawRoomSocket>(server->port());
        auto [id, token] = newAccount();
        EXPECT_TRUE(raw->hello(id, token));
        protocol::CreateRoomMsg m;
        m.name = room;
        m.options.maxPlayers = 4;
        m.options.visible = false;
        raw->send(RoomOp::JoinOrCreateRoom, RoomMessages::encode(m));
        EXPECT_TRUE(raw->readUntil(RoomOp::JoinedRoom));
        return raw;
    }
};

TEST_P(RoomsRelayTest, FourPlayersSendingAtOnceEachHearEveryOtherInOrder) {
    constexpr int kPlayers = 4;
    constexpr int kCount = 1500;
    constexpr int kBatch = 100;
    services::RoomOptions o;
    o.maxPlayers = kPlayers;
    o.isVisible = false;
    std::vector<RoomPlayerProbe*> players;
    for (int i = 0; i < kPlayers; ++i) {
        auto& p = connectPlayer();
        p.client.joinOrCreateRoom("four-way", o);
        ASSERT_TRUE(pump([&] { return p.joined == 1; }));
        players.push_back(&p);
    }
    ASSERT_TRUE(pump([&] { return players[0]->entered.size() == kPlayers - 1; }));

    // Every player's stream goes out interleaved with the others', so the
    // server relays all four at the same time.
    for (int sent = 0; sent < kCount; sent += kBatch) {
        for (int i = sent; i < sent + kBatch; ++i)
            for (int s = 0; s < kPlayers; ++s) {
                auto e = streamEvent(i, s + 1);
                ASSERT_TRUE(players[s]->client.raiseEvent(e.first, e.second));
            }
        auto want = static_cast<std::size_t>((sent + kBatch) * (kPlayers - 1));
        ASSERT_TRUE(pump([&] {
            for (auto* p : players)
                if (p->events.size() < want) return false;
            return true;
        })) << "stalled at batch " << sent;
    }
    pumpFor(std::chrono::milliseconds(100));
    for (int r = 0; r < kPlayers; ++r) {
        for (int s = 0; s < kPlayers; ++s) {
            if (s == r) continue;
            int actor = players[s]->client.localActorNr();
            std::vector<ReceivedEvent> fromS;
            for (auto& e : players[r]->events)
                if (e.sender == actor) fromS.push_back(e);
            SCOPED_TRACE("player " + std::to_string(r) + " hearing " + std::to_string(s));
            expectStream(fromS, kCount, s + 1, actor);
        }
        EXPECT_FALSE(players[r]->disconnected) << players[r]->causeText;
    }
}

TEST_P(RoomsRelayTest, ANewcomersFirstEventComesAfterTheNewsThatItEntered) {
    // The newcomer sends its join and its first events without waiting; the
    // player already seated must hear PlayerEntered before any of them.
    for (int round = 0; round < 20; ++round) {
        std::string room = "entered-first-" + std::to_string(round);
        auto watcher = rawInRoom(room);
        RawRoomSocket newcomer(server->port());
        auto [id, token] = newAccount();
        ASSERT_TRUE(newcomer.hello(id, token));
        // Corked, so the join and the events reach the server in one segment
        // and are handled in one go.
        int on = 1, off = 0;
        auto fd = newcomer.tcp().native_handle();
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        newcomer.send(RoomOp::JoinRoom, RoomMessages::encode(protocol::JoinRoomMsg{room}));
        auto event = RoomMessages::encode(protocol::RaiseEventMsg{7, EventContent(round)});
        for (int i = 0; i < 3; ++i) newcomer.send(RoomOp::RaiseEvent, event);
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);

        std::vector<RoomOp> seen;
        while (auto frame = watcher->read()) {
            auto f = RoomFrameCodec::decode(*frame);
            ASSERT_TRUE(f.ok());
            if (f.frame.op == RoomOp::Ack) continue;
            seen.push_back(f.frame.op);
            if (f.frame.op == RoomOp::Event) break;
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), RoomOp::Event) << "the watcher's socket closed";
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[seen.size() - 2], RoomOp::PlayerEntered) << "round " << round;
    }
}

TEST_P(RoomsRelayTest, ASenderAloneIsAcknowledgedByCountAndOnceItPauses) {
    // Nobody else is in the room, so nothing carries the acks but Ack frames.
    auto alone = rawInRoom("alone");  // its JoinOrCreateRoom was seq 1
    auto event = RoomMessages::encode(protocol::RaiseEventMsg{7, EventContent(1)});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A stream of 70, then a pause: never more than 32 frames go
        // unacknowledged, and the pause brings the ack of the last one.
        std::uint32_t last = 1 + 70 * (round + 1), acked = 1 + 70 * round;
        for (int i = 0; i < 70; ++i) alone->send(RoomOp::RaiseEvent, event);
        while (acked < last) {
            auto frame = alone->read();
            ASSERT_TRUE(frame) << "no ack of " << last << " after " << acked << ": "
                               << alone->lastError;
            auto f = RoomFrameCodec::decode(*frame);
            ASSERT_TRUE(f.ok());
            ASSERT_EQ(f.frame.op, RoomOp::Ack);
            EXPECT_GT(f.frame.ack, acked);
            EXPECT_LE(f.frame.ack - acked, 32u) << "more than 32 frames waited for their ack";
            EXPECT_LE(f.frame.ack, last);
            acked = f.frame.ack;
        }
    }
}

TEST_P(RoomsRelayTest, AResumedSeatGetsEveryUnacknowledgedFrameByteForByte) {
    auto [id, token] = newAccount();
    auto first = std::make_unique<RawRoomSocket>(server->port());
    first->send(RoomOp::Hello, RoomMessages::encode(protocol::HelloMsg{"1.0", id, token, id}));
    auto connected = first->readUntil(RoomOp::Connected);
    ASSERT_TRUE(connected);
    protocol::ConnectedMsg c;
    ASSERT_TRUE(RoomMessages::decode(*connected, c));
    protocol::CreateRoomMsg m;
    m.name = "replayed";
    m.options.maxPlayers = 2;
    m.options.visible = false;
    first->send(RoomOp::JoinOrCreateRoom, RoomMessages::encode(m));
    auto sender = rawInRoom("replayed");

    // Hundreds of kilobytes of mixed events, acknowledged in part as they
    // come: the seat's buffer keeps being cut at the front while it grows.
    constexpr int kCount = 600;
    for (int i = 0; i < kCount; ++i) {
        auto [code, content] = streamEvent(i, 3);
        sender->send(RoomOp::RaiseEvent, RoomMessages::encode(protocol::RaiseEventMsg{code, content}));
    }
    std::map<std::uint32_t, std::string> bySeq;
    std::uint32_t lastSeq = 0, acked = 1;
    int events = 0;
    while (events < kCount) {
        auto frame = first->read();
        ASSERT_TRUE(frame) << "after " << events << " events: " << first->lastError;
        auto f = RoomFrameCodec::decode(*frame);
        ASSERT_TRUE(f.ok());
        if (!f.frame.seq) continue;
        bySeq[f.frame.seq] = *frame;
        lastSeq = f.frame.seq;
        if (f.frame.op == RoomOp::Event) ++events;
        if (lastSeq % 40 == 0) {
            acked = lastSeq - 15;
            first->sendRaw(RoomFrameCodec::encode(RoomOp::Ack, 0, acked, {}));
        }
    }
    first.reset();  // the socket breaks; the seat waits for its resume

    RawRoomSocket second(server->port());
    second.sendRaw(RoomFrameCodec::encode(RoomOp::Resume, 0, acked,
                                          RoomMessages::encode(protocol::ResumeMsg{c.resumeKey})));
    ASSERT_TRUE(second.readUntil(RoomOp::Resumed)) << second.lastError;
    for (std::uint32_t seq = acked + 1; seq <= lastSeq; ++seq) {
        std::optional<std::string> frame;
        protocol::FrameResult f;
        do {
            frame = second.read();
            ASSERT_TRUE(frame) << "replay stopped before " << seq << ": " << second.lastError;
            f = RoomFrameCodec::decode(*frame);
            ASSERT_TRUE(f.ok());
        } while (!f.frame.seq);
        ASSERT_EQ(f.frame.seq, seq);
        ASSERT_EQ(*frame, bySeq[seq]) << "frame " << seq << " changed in the replay buffer";
    }
}

class RoomsRelayQuietTest : public RoomsRelayTest {
protected:
    std::map<std::string, std::string> roomEnv() const override {
        // Checked every second: a seat silent for two seconds has given back
        // its read buffer and only waits for the socket to become readable.
        // A client has a whole second to answer a ping.
        return {{"BREAKSHOT_ROOM_RATE", "1000000"},
                {"BREAKSHOT_ROOM_BURST", "1000000"},
                {"BREAKSHOT_ROOM_IDLE_MS", "3000"}};
    }
};

TEST_P(RoomsRelayQuietTest, SeatsThatFellQuietRelayEverythingWhenTheyTalkAgain) {
    auto [a, b] = pairInRoom("quiet-then-loud");
    constexpr int kCount = 300;
    int sent = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Quiet past two idle checks: the server pings, the clients answer,
        // and no message comes.
        pumpFor(std::chrono::milliseconds(3300));
        ASSERT_FALSE(a->disconnected) << a->causeText;
        ASSERT_FALSE(b->disconnected) << b->causeText;
        for (int i = sent; i < sent + kCount; ++i) {
            auto ea = streamEvent(i, 1);
            auto eb = streamEvent(i, 2);
            ASSERT_TRUE(a->client.raiseEvent(ea.first, ea.second));
            ASSERT_TRUE(b->client.raiseEvent(eb.first, eb.second));
        }
        sent += kCount;
        ASSERT_TRUE(pump([&] {
            return b->events.size() == static_cast<std::size_t>(sent) &&
                   a->events.size() == static_cast<std::size_t>(sent);
        })) << "a heard " << a->events.size() << ", b heard " << b->events.size();
    }
    // The client would resume a dropped socket and hide the loss: the
    // server must not have dropped one.
    EXPECT_EQ(server->log().find("stopped answering pings"), std::string::npos) << server->log();
    EXPECT_EQ(server->log().find("resumed"), std::string::npos) << server->log();
    expectStream(b->events, sent, 1, a->client.localActorNr());
    expectStream(a->events, sent, 2, b->client.localActorNr());
}

class RoomsRelayQueueCapTest : public RoomsRelayTest {
protected:
    std::map<std::string, std::string> roomEnv() const override {
        // Only the send queue may stop this: the replay buffer and the write
        // stall are set past anything the test reaches.
        return {{"BREAKSHOT_ROOM_RATE", "1000000"},        {"BREAKSHOT_ROOM_BURST", "1000000"},
                {"BREAKSHOT_ROOM_QUEUE_FRAMES", "64"},     {"BREAKSHOT_ROOM_QUEUE_BYTES", "65536"},
                {"BREAKSHOT_ROOM_REPLAY_FRAMES", "1000000"},
                {"BREAKSHOT_ROOM_REPLAY_BYTES", "1000000000"},
                {"BREAKSHOT_ROOM_WRITE_STALL_MS", "600000"}, {"BREAKSHOT_ROOM_RESUME_MS", "3000"}};
    }
};

TEST_P(RoomsRelayQueueCapTest, ASeatThatDoesNotReadIsDroppedAndItsSenderKeepsPlaying) {
    auto sleeper = rawInRoom("sleeper");
    // A small receive window, so the kernel holds little for it.
    int small = 4096;
    ::setsockopt(sleeper->tcp().native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    auto sender = rawInRoom("sleeper");
    ASSERT_TRUE(sleeper->readUntil(RoomOp::PlayerEntered));

    auto snap = RoomMessages::encode(
        protocol::RaiseEventMsg{5, EventContent(std::vector<glm::vec3>(48, glm::vec3(1)))});
    bool dropped = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 200000 && !dropped && std::chrono::steady_clock::now() < deadline; ++i) {
        sender->send(RoomOp::RaiseEvent, snap);
        if (i % 256 == 255) dropped = server->log().find("reads too slowly") != std::string::npos;
    }
    ASSERT_TRUE(dropped || pump([&] {
        return server->log().find("reads too slowly") != std::string::npos;
    })) << "the sleeping seat was never cut off";

    // The sender was not punished for the sleeper: its socket still works.
    auto& third = connectPlayer();
    services::RoomOptions o;
    o.isVisible = false;
    third.client.joinOrCreateRoom("after-sleeper", o);
    ASSERT_TRUE(pump([&] { return third.joined == 1; }));
    sender->send(RoomOp::LeaveRoom, {});
    ASSERT_TRUE(sender->readUntil(RoomOp::LeftRoom)) << sender->lastError;
    sender->send(RoomOp::JoinRoom, RoomMessages::encode(protocol::JoinRoomMsg{"after-sleeper"}));
    ASSERT_TRUE(sender->readUntil(RoomOp::JoinedRoom)) << sender->lastError;
    sender->send(RoomOp::RaiseEvent, RoomMessages::encode(protocol::RaiseEventMsg{9, EventContent(1)}));
    ASSERT_TRUE(pump([&] { return third.events.size() == 1; }));
    EXPECT_EQ(third.events[0].code, 9);
}

INSTANTIATE_TEST_SUITE_P(IoThreads, RoomsRelayTest, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) + "Threads";
                         });
INSTANTIATE_TEST_SUITE_P(IoThreads, RoomsRelayQuietTest, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) + "Threads";
                         });
INSTANTIATE_TEST_SUITE_P(IoThreads, RoomsRelayQueueCapTest, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) + "Threads";
                         });

}  // namespace
}  // namespace bs::test
