// Rooms across two nodes on one database and one Redis: players signed in
// on different nodes who pick the same table meet in one room on one node
// (the join answer names it and the room client moves there), a room is
// found by name from any node and its name is taken on every node, and a
// client cannot make a room send others to an address of its choosing.

#include <gtest/gtest.h>

#include "tests/scaleout/cluster_fixture.h"
#include "tests/server/rooms_fixture.h"

namespace bs::test {
namespace {

using protocol::EventContent;
using protocol::RoomError;

class ClusterRooms : public ClusterFixture {
protected:
    void SetUp() override {
        spdlog::set_level(spdlog::level::err);
        startCluster(2);
        if (IsSkipped() || HasFatalFailure()) return;
        io_ = std::make_unique<net::IoThread>(queue_);
    }
    void TearDown() override {
        probes_.clear();
        io_.reset();
        queue_.drain();
    }
    bool pump(const std::function<bool()>& done) { return MainLoopPump::runUntil(queue_, done); }

    /// A new player signed in on node `n`, connected to that node's rooms.
    RoomPlayerProbe& playerOn(std::size_t n, const std::string& name) {
        auto a = signIn(n, name);
        auto token = serviceToken(n, a);
        probes_.push_back(std::make_unique<RoomPlayerProbe>(*io_, node(n).wsUrl("/rooms")));
        auto& p = *probes_.back();
        p.client.setAuthValues(a.id, token);
        p.client.setNickName(name);
        EXPECT_TRUE(p.client.connectUsingSettings("1.0"));
        EXPECT_TRUE(pump([&] { return p.connected || p.disconnected; })) << logs();
        EXPECT_TRUE(p.connected) << p.causeText;
        return p;
    }
    static services::RoomOptions table(int t, protocol::RoomProperties extra = {}) {
        services::RoomOptions o;
        o.maxPlayers = 2;
        o.customRoomProperties = {{"tbl", EventContent(std::int32_t{t})}, {"isAvailable", EventContent(true)}};
        for (auto& [k, v] : extra) o.customRoomProperties[k] = v;
        return o;
    }
    static protocol::RoomProperties wants(int t) {
        return {{"tbl", EventContent(std::int32_t{t})}, {"isAvailable", EventContent(true)}};
    }

    MainThreadQueue queue_;
    std::unique_ptr<net::IoThread> io_;
    std::vector<std::unique_ptr<RoomPlayerProbe>> probes_;
};

TEST_F(ClusterRooms, PlayersOfTwoNodesAtOneTableMeetInOneRoomOnOneNode) {
    auto& ann = playerOn(0, "ann");
    auto& bob = playerOn(1, "bob");
    ann.client.joinRandomRoom(wants(1));
    ASSERT_TRUE(pump([&] { return ann.randomFailed == 1; }));
    ann.client.createRoom("", table(1));
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));

    // Bob asks his own node; the room is on Ann's, and his client goes there.
    ASSERT_TRUE(waitFor([&] { return redis_->command("LLEN bs:mm:1") == ":1\r\n"; }, std::chrono::seconds(5)));
    bob.client.joinRandomRoom(wants(1));
    ASSERT_TRUE(pump([&] { return bob.joined == 1 || bob.randomFailed > 0; })) << logs();
    ASSERT_EQ(bob.joined, 1) << logs();
    EXPECT_EQ(bob.randomFailed, 0);
    EXPECT_EQ(bob.client.serverUrl(), node(0).wsUrl("/rooms")) << "the room lives on Ann's node";
    EXPECT_EQ(bob.client.roomName(), ann.client.roomName());
    EXPECT_FALSE(bob.client.roomProperties().count("roomAddress"));
    ASSERT_TRUE(pump([&] { return ann.entered.size() == 1; }));
    EXPECT_EQ(ann.entered[0].nickName, "bob");
    EXPECT_EQ(bob.client.playerList().size(), 2u);
    EXPECT_FALSE(bob.disconnected) << "the move is the client's own business: " << bob.causeText;

    // One room, one relay: an event from Bob reaches Ann.
    ASSERT_TRUE(bob.client.raiseEvent(141, EventContent(std::int32_t{3})));
    ASSERT_TRUE(pump([&] { return !ann.events.empty(); }));
    EXPECT_EQ(ann.events[0].code, 141);

    // The room is full: nobody else is sent to it, from either node.
    auto& cat = playerOn(1, "cat");
    cat.client.joinRandomRoom(wants(1));
    ASSERT_TRUE(pump([&] { return cat.randomFailed == 1 || cat.joined == 1; }));
    EXPECT_EQ(cat.randomFailed, 1);
    EXPECT_EQ(cat.lastError, RoomError::NoMatchFound);
}

TEST_F(ClusterRooms, ARoomIsFoundByNameFromAnyNodeAndItsNameIsTakenOnEvery) {
    auto& ann = playerOn(0, "ann");
    auto& bob = playerOn(1, "bob");
    auto& cat = playerOn(1, "cat");
    services::RoomOptions plain;
    plain.maxPlayers = 4;
    ann.client.createRoom("friends-of-ann", plain);
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));

    cat.client.createRoom("friends-of-ann", plain);
    ASSERT_TRUE(pump([&] { return cat.createFailed == 1 || cat.joined == 1; }));
    EXPECT_EQ(cat.createFailed, 1);
    EXPECT_EQ(cat.lastError, RoomError::RoomExists);

    bob.client.joinRoom("friends-of-ann");
    ASSERT_TRUE(pump([&] { return bob.joined == 1 || bob.joinFailed == 1; })) << logs();
    ASSERT_EQ(bob.joined, 1);
    EXPECT_EQ(bob.client.serverUrl(), node(0).wsUrl("/rooms"));
    ASSERT_TRUE(pump([&] { return ann.entered.size() == 1; }));

    // Join-or-create finds it too, and only makes a room where none is.
    cat.client.joinOrCreateRoom("friends-of-ann", plain);
    ASSERT_TRUE(pump([&] { return cat.joined == 1 || cat.createFailed > 1; }));
    EXPECT_EQ(cat.client.serverUrl(), node(0).wsUrl("/rooms"));
    ASSERT_TRUE(pump([&] { return ann.entered.size() == 2; }));

    auto& dan = playerOn(1, "dan");
    dan.client.joinRoom("nobody-made-this");
    ASSERT_TRUE(pump([&] { return dan.joinFailed == 1 || dan.joined == 1; }));
    EXPECT_EQ(dan.lastError, RoomError::RoomNotFound);
    EXPECT_EQ(dan.client.serverUrl(), node(1).wsUrl("/rooms"));
}

TEST_F(ClusterRooms, AClientCannotMakeARoomThatSendsOthersElsewhere) {
    auto& ann = playerOn(1, "ann");
    auto& bob = playerOn(1, "bob");
    ann.client.createRoom("", table(2, {{"roomAddress", EventContent(std::string("ws://127.0.0.1:1/rooms"))}}));
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));
    EXPECT_FALSE(ann.client.roomProperties().count("roomAddress")) << "dropped when the room was made";
    ann.client.setRoomProperties({{"roomAddress", EventContent(std::string("ws://127.0.0.1:1/rooms"))}});

    ASSERT_TRUE(waitFor([&] { return redis_->command("LLEN bs:mm:2") == ":1\r\n"; }, std::chrono::seconds(5)));
    bob.client.joinRandomRoom(wants(2));
    ASSERT_TRUE(pump([&] { return bob.joined == 1 || bob.randomFailed > 0; })) << logs();
    ASSERT_EQ(bob.joined, 1);
    EXPECT_EQ(bob.client.serverUrl(), node(1).wsUrl("/rooms")) << "stayed on its node";
    EXPECT_EQ(bob.client.roomName(), ann.client.roomName());
    EXPECT_FALSE(bob.client.roomProperties().count("roomAddress"));
}

}  // namespace
}  // namespace bs::test
