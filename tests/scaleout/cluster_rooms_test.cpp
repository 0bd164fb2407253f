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
        accounts_.push_back(a);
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

    /// Sends and waits until `to` has it; false when it did not arrive.
    bool send(RoomPlayerProbe& from, RoomPlayerProbe& to, std::uint8_t code, const EventContent& c) {
        auto before = to.events.size();
        EXPECT_TRUE(from.client.raiseEvent(code, c));
        return pump([&] { return to.events.size() > before; });
    }

    std::vector<Account> accounts_;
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

TEST_F(ClusterRooms, AWaitingRoomWhoseClaimerNeverCameIsQueuedAgain) {
    auto& ann = playerOn(0, "ann");
    ann.client.createRoom("", table(1));
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));
    ASSERT_TRUE(waitFor([&] { return redis_->command("LLEN bs:mm:1") == ":1\r\n"; }, std::chrono::seconds(5)));
    // A player on another node claims it, as a random join does, and is
    // never seen again.
    ASSERT_EQ(redis_->command("DEL bs:mm:1"), ":1\r\n");
    ASSERT_EQ(redis_->command("SET bs:resv:" + ann.client.roomName() + " 1 PX 2000"), "+OK\r\n");

    auto& bob = playerOn(1, "bob");
    ASSERT_TRUE(waitFor([&] { return redis_->command("LLEN bs:mm:1") == ":1\r\n"; }, std::chrono::seconds(10)))
        << "queued again once the claim lapsed" << logs();
    bob.client.joinRandomRoom(wants(1));
    ASSERT_TRUE(pump([&] { return bob.joined == 1 || bob.randomFailed > 0; }));
    EXPECT_EQ(bob.client.roomName(), ann.client.roomName());
    ASSERT_TRUE(pump([&] { return ann.entered.size() == 1; }));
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

TEST_F(ClusterRooms, TheStakesOfAMatchOnANodeKilledMidMatchAreRefundedByASurvivor) {
    auto& ann = playerOn(0, "ann");
    auto& bob = playerOn(1, "bob");
    ann.client.createRoom("", table(1));
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));
    ASSERT_TRUE(waitFor([&] { return redis_->command("LLEN bs:mm:1") == ":1\r\n"; }, std::chrono::seconds(5)));
    bob.client.joinRandomRoom(wants(1));
    ASSERT_TRUE(pump([&] { return bob.joined == 1 && ann.entered.size() == 1; })) << logs();
    ASSERT_TRUE(send(ann, bob, 199, EventContent("0-0")));
    ASSERT_TRUE(send(bob, ann, 199, EventContent("0-0")));
    ASSERT_TRUE(send(ann, bob, 198, EventContent(std::vector<glm::vec3>(15))));
    const Account a = accounts_[0], b = accounts_[1];
    for (auto* who : {&a, &b}) {
        auto rows = ledger(1, *who);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0]["reason"], "stake") << rows.dump();
        EXPECT_EQ(rows[0]["delta"], -25);
    }

    // The room's node dies with the match on: nobody can win it there, so
    // the node still running gives both stakes back.
    node(0).kill9();
    ASSERT_TRUE(waitFor([&] { return ledger(1, a)[0]["reason"] == "refund" && ledger(1, b)[0]["reason"] == "refund"; },
                        std::chrono::seconds(15)))
        << ledger(1, a).dump() << "\n" << logs();
    for (auto* who : {&a, &b}) {
        auto rows = ledger(1, *who);
        EXPECT_EQ(rows[0]["delta"], 25);
        EXPECT_EQ(rows[0]["balance"], 100) << "back where it was";
        EXPECT_EQ(rows[0]["ref"], rows[1]["ref"]) << "the refund of that match";
        int refunds = 0;
        for (auto& r : rows) refunds += r["reason"] == "refund";
        EXPECT_EQ(refunds, 1) << "once";
    }
}

TEST_F(ClusterRooms, APlayerSentToANodeThatCannotBeReachedComesBackAndHearsNoMatch) {
    // A third node that tells the others a wrong address for its rooms.
    ServerProcess::Options o;
    o.extraArgs = args_;
    o.extraArgs.insert(o.extraArgs.end(), {"--public-url", "ws://127.0.0.1:9"});
    nodes_.push_back(std::make_unique<ServerProcess>(o));
    ASSERT_TRUE(nodes_.back()->start()) << nodes_.back()->log();
    auto& ann = playerOn(2, "ann");
    ann.client.createRoom("", table(2));
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));
    ASSERT_TRUE(waitFor([&] { return redis_->command("LLEN bs:mm:2") == ":1\r\n"; }, std::chrono::seconds(5)));

    auto& bob = playerOn(0, "bob");
    bob.client.joinRandomRoom(wants(2));
    ASSERT_TRUE(pump([&] { return bob.randomFailed == 1 || bob.joined == 1 || bob.disconnected; })) << logs();
    EXPECT_EQ(bob.randomFailed, 1);
    EXPECT_EQ(bob.lastError, RoomError::NoMatchFound);
    EXPECT_FALSE(bob.disconnected) << bob.causeText;
    EXPECT_EQ(bob.client.serverUrl(), node(0).wsUrl("/rooms")) << "back on its own node";
    // And goes on from there as after any failed search: its own room.
    bob.client.createRoom("", table(2));
    ASSERT_TRUE(pump([&] { return bob.joined == 1; }));
    EXPECT_NE(bob.client.roomName(), ann.client.roomName());
}

class OneClusterNode : public ClusterRooms {
protected:
    void SetUp() override {
        spdlog::set_level(spdlog::level::err);
        startCluster(1);
        if (IsSkipped() || HasFatalFailure()) return;
        io_ = std::make_unique<net::IoThread>(queue_);
    }
};

TEST_F(OneClusterNode, ANodeRestartedAfterKill9RefundsWhatItLeftAndServesAgain) {
    auto& ann = playerOn(0, "ann");
    auto& bob = playerOn(0, "bob");
    ann.client.createRoom("", table(2));
    ASSERT_TRUE(pump([&] { return ann.joined == 1; }));
    bob.client.joinRoom(ann.client.roomName());
    ASSERT_TRUE(pump([&] { return bob.joined == 1 && ann.entered.size() == 1; }));
    ASSERT_TRUE(send(ann, bob, 199, EventContent("0-0")));
    ASSERT_TRUE(send(bob, ann, 199, EventContent("0-0")));
    ASSERT_TRUE(send(ann, bob, 198, EventContent(std::vector<glm::vec3>(15))));
    const Account a = accounts_[0], b = accounts_[1];
    ASSERT_EQ(ledger(0, a)[0]["reason"], "stake");

    node(0).kill9();
    // Its heartbeat is still in Redis for a moment: the new run waits it out.
    ASSERT_TRUE(node(0).restart()) << node(0).log();
    for (auto* who : {&a, &b}) {
        auto rows = ledger(0, *who);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0]["reason"], "refund") << rows.dump();
        EXPECT_EQ(rows[0]["balance"], 100);
    }
}

}  // namespace
}  // namespace bs::test
