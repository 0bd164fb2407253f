// Matchmaking through the real room client: random joins by table, named
// rooms for challenges, and rooms that never take a third player.

#include "tests/server/rooms_fixture.h"

namespace bs::test {
namespace {

using protocol::EventContent;
using protocol::RoomError;
using protocol::RoomProperties;

// Publishes the same two keys that wanted() filters on. A search for table 1 matches a room made
// by tableRoom(1) but not one made by tableRoom(2), so a key renamed here must be renamed in
// wanted() too.
services::RoomOptions tableRoom(int table) {
    services::RoomOptions o;
    o.maxPlayers = 2;
    o.isVisible = true;
    o.customRoomProperties = {{"tbl", EventContent(table)}, {"isAvailable", EventContent(true)}};
    o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
    return o;
}

// Asks for isAvailable to be true as well as for the table number, so a room whose flag is turned
// off stops matching even with a seat free.
RoomProperties wanted(int table) {
    return {{"tbl", EventContent(table)}, {"isAvailable", EventContent(true)}};
}

class RoomsMatchmakingTest : public RoomsFixture {};

TEST_F(RoomsMatchmakingTest, RandomJoinMeetsOnlyTheSameTable) {
    auto& a = connectPlayer();
    auto& b = connectPlayer();
    auto& c = connectPlayer();

    // This search runs before a room has been created, so the failure proves that a random join
    // does not create one by itself.
    a.client.joinRandomRoom(wanted(1));
    ASSERT_TRUE(pump([&] { return a.randomFailed == 1; }));
    EXPECT_EQ(a.lastError, RoomError::NoMatchFound);
    a.client.createRoom("", tableRoom(1));
    ASSERT_TRUE(pump([&] { return a.joined == 1; }));
    EXPECT_TRUE(a.created);
    EXPECT_TRUE(a.client.isMasterClient());
    EXPECT_FALSE(a.client.roomName().empty()) << "the service names the room";

    // Another table: no match.
    b.client.joinRandomRoom(wanted(2));
    ASSERT_TRUE(pump([&] { return b.randomFailed == 1; }));

    // Same table: joins a's room and each sees the other by backend id.
    c.client.joinRandomRoom(wanted(1));
    // The joiner's callback and the owner's notice reach different clients, in no fixed order.
    // Waiting for both also guarantees that a.entered[0] exists when it is read below.
    ASSERT_TRUE(pump([&] { return c.joined == 1 && a.entered.size() == 1; }));
    EXPECT_EQ(c.client.roomName(), a.client.roomName());
    EXPECT_FALSE(c.client.isMasterClient());
    ASSERT_EQ(c.client.playerList().size(), 2u);
    EXPECT_EQ(a.entered[0].nickName, c.client.userId());
    // In c's view the owner comes first and c itself second, so the list follows the order of
    // joining here.
    auto list = c.client.playerList();
    EXPECT_EQ(list[0].nickName, a.client.userId());
    EXPECT_TRUE(list[0].isMasterClient);
    EXPECT_TRUE(list[1].isLocal);
}

TEST_F(RoomsMatchmakingTest, UnavailableRoomStopsMatchingAndPropertiesReachBoth) {
    auto& a = connectPlayer();
    auto& b = connectPlayer();
    a.client.createRoom("", tableRoom(3));
    ASSERT_TRUE(pump([&] { return a.joined == 1; }));
    // Sends one key only. The room must merge it into what it has: isAvailable turns false while
    // tbl stays 3.
    a.client.setRoomProperties({{"isAvailable", EventContent(false)}});
    ASSERT_TRUE(pump([&] { return a.props.count("isAvailable") == 1; }));
    EXPECT_EQ(a.client.roomProperties().at("isAvailable"), EventContent(false));
    EXPECT_EQ(a.client.roomProperties().at("tbl"), EventContent(3));

    // One of the two seats is still free, so only the isAvailable flag can keep b out.
    b.client.joinRandomRoom(wanted(3));
    ASSERT_TRUE(pump([&] { return b.randomFailed == 1; }));
    EXPECT_EQ(b.joined, 0);
}

TEST_F(RoomsMatchmakingTest, ConcurrentJoinsNeverSeatAThirdPlayer) {
    auto& owner = connectPlayer();
    owner.client.createRoom("", tableRoom(2));
    ASSERT_TRUE(pump([&] { return owner.joined == 1; }));
    // Keeps plain pointers to the probes, so the references from connectPlayer() must stay valid
    // while more players connect.
    std::vector<RoomPlayerProbe*> rush;
    for (int i = 0; i < 8; ++i) rush.push_back(&connectPlayer());
    // All at once: half by random join, half by name.
    for (std::size_t i = 0; i < rush.size(); ++i) {
        // Indexes 1, 3, 5 and 7 join by name and 0, 2, 4 and 6 search at random, so both ways in
        // compete for the single free seat.
        if (i % 2) rush[i]->client.joinRoom(owner.client.roomName());
        else rush[i]->client.joinRandomRoom(wanted(2));
    }
    ASSERT_TRUE(pump([&] {
        // A player is done once one of its three counters has moved. The seats are counted only
        // when all eight have an answer.
        for (auto* p : rush)
            if (p->joined + p->joinFailed + p->randomFailed == 0) return false;
        return true;
    }));
    int seated = 0;
    for (auto* p : rush) {
        seated += p->joined;
        if (!p->joined) {
            EXPECT_TRUE(p->lastError == RoomError::RoomFull ||
                        p->lastError == RoomError::NoMatchFound)
                << static_cast<int>(p->lastError);
        }
    }
    EXPECT_EQ(seated, 1);
    // Gives a surplus entry time to show up. Checking straight away could miss a second player
    // announced late.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(owner.entered.size(), 1u);
    EXPECT_EQ(owner.client.playerList().size(), 2u);
}

TEST_F(RoomsMatchmakingTest, NamedRoomsForChallenges) {
    auto& f = connectPlayer();
    auto& c = connectPlayer();
    auto& x = connectPlayer();
    // The order of the two ids is part of the name: joining them the other way round would
    // normally name a different room.
    std::string name = f.client.userId() + c.client.userId();
    services::RoomOptions priv;
    priv.maxPlayers = 2;
    priv.isVisible = false;

    c.client.joinOrCreateRoom(name, priv);
    ASSERT_TRUE(pump([&] { return c.joined == 1; }));
    EXPECT_TRUE(c.created);
    EXPECT_EQ(c.client.roomName(), name);

    // A hidden room is never found by a random search, even with no filter.
    x.client.joinRandomRoom({});
    ASSERT_TRUE(pump([&] { return x.randomFailed == 1; }));

    // The same call that created the room for c now joins it for f, hence created is false. It
    // also takes the second seat, which the RoomFull check below depends on.
    f.client.joinOrCreateRoom(name, priv);
    ASSERT_TRUE(pump([&] { return f.joined == 1 && c.entered.size() == 1; }));
    EXPECT_FALSE(f.created);

    // Already in it: refused, nothing changes.
    c.client.joinRoom(name);
    ASSERT_TRUE(pump([&] { return c.joinFailed == 1; }));
    EXPECT_EQ(c.lastError, RoomError::AlreadyInRoom);
    EXPECT_TRUE(c.client.inRoom());

    // lastError holds one value and the counters add up over the test, so each step waits for its
    // own count before reading the error.
    x.client.joinRoom(name);
    ASSERT_TRUE(pump([&] { return x.joinFailed == 1; }));
    EXPECT_EQ(x.lastError, RoomError::RoomFull);
    x.client.joinRoom("no-such-room");
    ASSERT_TRUE(pump([&] { return x.joinFailed == 2; }));
    EXPECT_EQ(x.lastError, RoomError::RoomNotFound);
    x.client.createRoom(name, priv);
    ASSERT_TRUE(pump([&] { return x.createFailed == 1; }));
    EXPECT_EQ(x.lastError, RoomError::RoomExists);

    // Leaving frees the seat and empties the name once both have gone.
    f.client.leaveRoom();
    // Waits for c's notice as well as f's own callback, because playerLeft[0] is read next.
    ASSERT_TRUE(pump([&] { return f.left == 1 && c.playerLeft.size() == 1; }));
    EXPECT_EQ(c.playerLeft[0].second, protocol::LeaveReason::Left);
    EXPECT_TRUE(c.client.isMasterClient());
    c.client.leaveRoom();
    ASSERT_TRUE(pump([&] { return c.left == 1; }));
    x.client.joinRoom(name);
    // This is x's third failed join. The name that gave RoomFull earlier now gives RoomNotFound,
    // so the room went away with its last player.
    ASSERT_TRUE(pump([&] { return x.joinFailed == 3; }));
    EXPECT_EQ(x.lastError, RoomError::RoomNotFound);
}

}  // namespace
}  // namespace bs::test
