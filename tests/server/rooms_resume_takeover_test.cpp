// A seat resumed on a new socket while its old one still looks alive (a phone
// that switched networks): the new socket takes the seat, the old one is told
// why it was replaced, and the room never hears that the player left.

#include "tests/server/rooms_fixture.h"
#include "tests/server/rooms_raw_socket.h"

namespace bs::test {
namespace {

using protocol::DisconnectCause;
using protocol::EventContent;
using protocol::RoomMessages;
using protocol::RoomOp;

class RoomsResumeTakeoverTest : public RoomsFixture {};

TEST_F(RoomsResumeTakeoverTest, NewSocketTakesTheSeatFromALingeringOne) {
    auto& partner = connectPlayer();
    services::RoomOptions o;
    o.isVisible = false;
    partner.client.createRoom("takeover", o);
    ASSERT_TRUE(pump([&] { return partner.joined == 1; }));

    auto [id, token] = newAccount();
    RawRoomSocket first(server->port());
    first.send(RoomOp::Hello, RoomMessages::encode(protocol::HelloMsg{"1.0", id, token, id}));
    auto connected = first.readUntil(RoomOp::Connected);
    ASSERT_TRUE(connected);
    protocol::ConnectedMsg c;
    ASSERT_TRUE(RoomMessages::decode(*connected, c));
    first.send(RoomOp::JoinRoom, RoomMessages::encode(protocol::JoinRoomMsg{"takeover"}));
    ASSERT_TRUE(first.readUntil(RoomOp::JoinedRoom));
    ASSERT_TRUE(pump([&] { return partner.entered.size() == 1; }));
    // Two frames so far (Connected, JoinedRoom); the partner now sends one more.
    ASSERT_TRUE(partner.client.raiseEvent(193, EventContent("are you there?")));

    RawRoomSocket second(server->port());
    second.sendRaw(protocol::RoomFrameCodec::encode(
        RoomOp::Resume, 0, 2, RoomMessages::encode(protocol::ResumeMsg{c.resumeKey})));
    ASSERT_TRUE(second.readUntil(RoomOp::Resumed));
    auto event = second.readUntil(RoomOp::Event);
    ASSERT_TRUE(event) << "the frame the old socket never acknowledged is replayed";
    protocol::EventMsg e;
    ASSERT_TRUE(RoomMessages::decode(*event, e));
    EXPECT_EQ(*e.content.asText(), "are you there?");

    first.readToClose();
    ASSERT_TRUE(first.sawGoodbye);
    EXPECT_EQ(first.goodbye.cause, DisconnectCause::Replaced);

    pumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(partner.playerLeft.empty()) << "the seat was never given up";
    EXPECT_EQ(partner.client.playerList().size(), 2u);

    // A key that never existed, or whose seat has ended, is refused by name.
    RawRoomSocket stranger(server->port());
    stranger.sendRaw(protocol::RoomFrameCodec::encode(
        RoomOp::Resume, 0, 0, RoomMessages::encode(protocol::ResumeMsg{std::string(64, 'f')})));
    stranger.readToClose();
    ASSERT_TRUE(stranger.sawGoodbye);
    EXPECT_EQ(stranger.goodbye.cause, DisconnectCause::ResumeRefused);
}

}  // namespace
}  // namespace bs::test
