// Bad input to the room service: broken frames, bad tokens, forged names,
// reserved codes and floods get a clear error or a close with a reason, change
// nothing, and everyone else keeps being served.

#include "tests/server/rooms_fixture.h"
#include "tests/server/rooms_raw_socket.h"

#include "protocol/content_codec.h"
#include "protocol/wire_writer.h"

namespace bs::test {
namespace {

using protocol::DisconnectCause;
using protocol::EventContent;
using protocol::RoomFrameCodec;
using protocol::RoomMessages;
using protocol::RoomOp;

// Sends the room service input an ordinary client would not produce, over raw sockets, while
// normal clients from the fixture act as witnesses. Broken frames, bad tokens and floods must end
// in a goodbye frame and a close with a reason. A well framed request with bad content must
// instead get an error frame and leave the sender in its room. The tests then look at what the
// witnesses received, to show that nothing leaked and that service goes on.
class RoomsBadInputTest : public RoomsFixture {
protected:
    std::map<std::string, std::string> roomEnv() const override {
        // The flood test depends on the burst of 200: its loop count and its bound on delivered
        // events are chosen against it.
        return {{"BREAKSHOT_ROOM_RESUME_MS", "3000"},
                {"BREAKSHOT_ROOM_RATE", "100"},
                {"BREAKSHOT_ROOM_BURST", "200"}};
    }
};

// One bad frame and the close it must cause. The bytes come from a function, so they are built
// when the test runs, and reason need only be a part of the close text.
struct BadFrameCase {
    const char* name;
    bool afterHello;
    std::string (*bytes)();
    DisconnectCause cause;
    int closeCode;
    const char* reason;
};

// Used both before and after the hello with the same expected close, so the size check must not
// depend on the session's state.
std::string oversized() {
    return RoomFrameCodec::encode(RoomOp::RaiseEvent, 1, 0, std::string(9000, 'x'));
}
// The explicit length keeps the zero bytes; without it the string would end after three bytes.
std::string truncatedHeader() { return std::string("\x01\x11\x01\x00\x00", 5); }
std::string unknownOp() { return RoomFrameCodec::encode(static_cast<RoomOp>(99), 1, 0, ""); }
std::string wrongVersion() {
    auto s = RoomFrameCodec::encode(RoomOp::JoinLobby, 1, 0, "");
    // Changed after encoding, so the rest of the frame stays well formed and only the version can
    // be refused.
    s[0] = 9;
    return s;
}
std::string beforeHello() { return RoomFrameCodec::encode(RoomOp::JoinLobby, 1, 0, ""); }
// The other frames sent after a hello carry sequence 1, so 7 skips ahead.
std::string sequenceGap() { return RoomFrameCodec::encode(RoomOp::JoinLobby, 7, 0, ""); }
std::string serverOp() { return RoomFrameCodec::encode(RoomOp::Event, 1, 0, ""); }
std::string truncatedHello() {
    auto s = RoomFrameCodec::encode(RoomOp::Hello, 0, 0,
                                    RoomMessages::encode(protocol::HelloMsg{"1.0", "x", "y", "z"}));
    // The cut comes after encoding: the header is whole and the payload lacks its last two bytes.
    return s.substr(0, s.size() - 2);
}

class RoomsBadFrameTest : public RoomsBadInputTest,
                          public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(RoomsBadFrameTest, ClosesWithAReasonAndOthersKeepPlaying) {
    const auto& c = GetParam();
    // The pair is seated before the bad frame goes out, so harm to other sessions would show in
    // the checks at the end.
    auto [a, b] = pairInRoom("bystanders");
    RawRoomSocket raw(server->port());
    if (c.afterHello) {
        auto [id, token] = newAccount();
        ASSERT_TRUE(raw.hello(id, token));
    }
    raw.sendRaw(c.bytes());
    raw.readToClose();
    EXPECT_TRUE(raw.closed);
    // Fatal, since the goodbye fields read below mean nothing if no such frame came.
    ASSERT_TRUE(raw.sawGoodbye) << "a goodbye frame says why";
    EXPECT_EQ(raw.goodbye.cause, c.cause) << raw.goodbye.message;
    EXPECT_EQ(raw.closeCode, c.closeCode) << raw.goodbye.message << " / " << raw.lastError;
    EXPECT_NE(raw.closeReason.find(c.reason), std::string::npos) << raw.closeReason;

    ASSERT_TRUE(a->client.raiseEvent(193, EventContent("still here")));
    // Exactly one event: the bad frame must not have reached this room as an event of its own.
    ASSERT_TRUE(pump([&] { return b->events.size() == 1; }));
    EXPECT_FALSE(a->disconnected || b->disconnected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RoomsBadFrameTest,
    ::testing::Values(
        BadFrameCase{"Oversized", true, oversized, DisconnectCause::MessageTooBig, 1009, "message too big"},
        BadFrameCase{"OversizedBeforeHello", false, oversized, DisconnectCause::MessageTooBig, 1009, "message too big"},
        BadFrameCase{"TruncatedHeader", true, truncatedHeader, DisconnectCause::ProtocolError, 1002, "truncated"},
        BadFrameCase{"UnknownOp", true, unknownOp, DisconnectCause::ProtocolError, 1002, "unknown operation"},
        BadFrameCase{"WrongVersion", false, wrongVersion, DisconnectCause::ProtocolError, 1002, "version"},
        BadFrameCase{"OpBeforeHello", false, beforeHello, DisconnectCause::ProtocolError, 1002, "hello expected"},
        BadFrameCase{"SequenceGap", true, sequenceGap, DisconnectCause::ProtocolError, 1002, "sequence gap"},
        BadFrameCase{"ServerOnlyOp", true, serverOp, DisconnectCause::ProtocolError, 1002, "unexpected operation"},
        BadFrameCase{"TruncatedHello", false, truncatedHello, DisconnectCause::ProtocolError, 1002, "malformed hello"}),
    [](const ::testing::TestParamInfo<BadFrameCase>& i) { return std::string(i.param.name); });

TEST_F(RoomsBadInputTest, TokensMustBeValidAndBelongToTheNamedPlayer) {
    auto [alice, aliceToken] = newAccount();
    auto [bob, bobToken] = newAccount();
    struct Case {
        std::string user, token;
    } cases[] = {{alice, std::string(64, 'a')},  // well formed, never issued
                 {alice, "not-a-token"},
                 {alice, ""},
                 {bob, aliceToken},  // a real token, claimed by someone else
                 {"", aliceToken}};
    // All five rows expect the same cause, code and text, so the answer does not reveal whether
    // the token or the name was wrong. Each try needs a fresh socket because a refusal closes it.
    for (auto& c : cases) {
        RawRoomSocket raw(server->port());
        EXPECT_FALSE(raw.hello(c.user, c.token));
        EXPECT_TRUE(raw.sawGoodbye);
        EXPECT_EQ(raw.goodbye.cause, DisconnectCause::AuthenticationFailed);
        EXPECT_EQ(raw.closeCode, 1008);
        EXPECT_EQ(raw.closeReason, "authentication failed");
    }
    // The same token was just refused under two wrong names; that must not have revoked it for its
    // owner.
    RawRoomSocket good(server->port());
    EXPECT_TRUE(good.hello(alice, aliceToken));
}

TEST_F(RoomsBadInputTest, RefusedRequestsKeepTheSeatAndSendNothing) {
    auto& partner = connectPlayer();
    services::RoomOptions o;
    o.isVisible = false;
    partner.client.createRoom("refusals", o);
    ASSERT_TRUE(pump([&] { return partner.joined == 1; }));

    RawRoomSocket raw(server->port());
    auto [id, token] = newAccount();
    ASSERT_TRUE(raw.hello(id, token));
    raw.send(RoomOp::JoinRoom, RoomMessages::encode(protocol::JoinRoomMsg{"refusals"}));
    ASSERT_TRUE(raw.readUntil(RoomOp::JoinedRoom));
    ASSERT_TRUE(pump([&] { return partner.entered.size() == 1; }));

    // Sends one event and waits for its error frame. A failed ASSERT in here leaves only the
    // lambda, so the test goes on with the next payload.
    auto expectRefused = [&](const std::string& payload, protocol::RoomError want) {
        raw.send(RoomOp::RaiseEvent, payload);
        auto p = raw.readUntil(RoomOp::OperationFailed);
        ASSERT_TRUE(p) << "no error frame";
        protocol::FailedMsg m;
        ASSERT_TRUE(RoomMessages::decode(*p, m));
        EXPECT_EQ(m.error, want);
        EXPECT_EQ(m.op, RoomOp::RaiseEvent);
    };
    // The content is valid, so only the code can be the cause of the refusal.
    for (int code : {200, 201, 255}) {
        expectRefused(RoomMessages::encode(protocol::RaiseEventMsg{
                          static_cast<std::uint8_t>(code), EventContent(1)}),
                      protocol::RoomError::ReservedEventCode);
    }
    // A vector cut short, a boolean of 7, a NaN position, trailing bytes.
    std::string cut = RoomMessages::encode(protocol::RaiseEventMsg{8, EventContent(glm::vec3(1))});
    expectRefused(cut.substr(0, cut.size() - 3), protocol::RoomError::BadContent);
    // Written by hand, as encoding a real bool could not give the value 7.
    expectRefused(std::string("\x15\x02\x07", 3), protocol::RoomError::BadContent);
    // The layout is correct here; only the value is bad, so decoding alone is not enough to catch
    // it.
    expectRefused(RoomMessages::encode(protocol::RaiseEventMsg{
                      8, EventContent(glm::vec3(std::nanf(""), 0, 0))}),
                  protocol::RoomError::BadContent);
    // A complete message with one byte more: the whole payload has to be used up.
    expectRefused(RoomMessages::encode(protocol::RaiseEventMsg{8, EventContent(1)}) + "x",
                  protocol::RoomError::BadContent);

    // Still seated: a good event goes through, and it is the only one.
    raw.send(RoomOp::RaiseEvent, RoomMessages::encode(protocol::RaiseEventMsg{22, EventContent(3)}));
    ASSERT_TRUE(pump([&] { return partner.events.size() == 1; }));
    // Gives a stray event time to arrive before the count is checked again.
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(partner.events.size(), 1u);
    EXPECT_EQ(partner.events[0].code, 22);
    EXPECT_TRUE(partner.playerLeft.empty());
}

TEST_F(RoomsBadInputTest, AFlooderIsDisconnectedWithAReason) {
    auto& partner = connectPlayer();
    auto& bystanderA = connectPlayer();
    auto& bystanderB = connectPlayer();
    services::RoomOptions o;
    o.isVisible = false;
    partner.client.createRoom("flood", o);
    bystanderA.client.createRoom("calm", o);
    // The room must exist before bystanderB can join it by name.
    ASSERT_TRUE(pump([&] { return partner.joined == 1 && bystanderA.joined == 1; }));
    bystanderB.client.joinRoom("calm");
    ASSERT_TRUE(pump([&] { return bystanderB.joined == 1; }));

    RawRoomSocket raw(server->port());
    auto [id, token] = newAccount();
    ASSERT_TRUE(raw.hello(id, token));
    raw.send(RoomOp::JoinRoom, RoomMessages::encode(protocol::JoinRoomMsg{"flood"}));
    ASSERT_TRUE(raw.readUntil(RoomOp::JoinedRoom));
    // Encoded once so the loop sends quickly. The content is valid, which leaves the rate as the
    // reason for the close.
    auto snap = RoomMessages::encode(
        protocol::RaiseEventMsg{5, EventContent(std::vector<glm::vec3>(48, glm::vec3(1)))});
    // 2000 sends are ten times the burst of 200, so the allowance runs out even if some of it
    // refills meanwhile. The loop stops early once the socket is marked closed.
    for (int i = 0; i < 2000 && !raw.closed; ++i) raw.send(RoomOp::RaiseEvent, snap);
    raw.readToClose();
    ASSERT_TRUE(raw.sawGoodbye);
    EXPECT_EQ(raw.goodbye.cause, DisconnectCause::RateLimited);
    EXPECT_EQ(raw.closeCode, 1008);
    EXPECT_EQ(raw.closeReason, "message rate limit exceeded");

    ASSERT_TRUE(pump([&] { return partner.playerLeft.size() == 1; }));
    // The room is told of a plain disconnect; the rate limit is named only to the flooder.
    EXPECT_EQ(partner.playerLeft[0].second, protocol::LeaveReason::Disconnected);
    // The bound is the burst of 200 plus one, so it has to change together with roomEnv.
    EXPECT_LE(partner.events.size(), 201u) << "no more than the burst got through";
    // The other room never noticed.
    ASSERT_TRUE(bystanderA.client.raiseEvent(193, EventContent("gg")));
    ASSERT_TRUE(pump([&] { return bystanderB.events.size() == 1; }));
    EXPECT_FALSE(bystanderA.disconnected || bystanderB.disconnected || partner.disconnected);
}

}  // namespace
}  // namespace bs::test
