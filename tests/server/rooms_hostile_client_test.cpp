// Clients of the room service that attack it: broken WebSocket framing
// before sign-in, pings without reading, forged resumes and names that try
// to forge log lines. Each is cut off or refused alone; the players around
// them keep playing.

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/server/rooms_fixture.h"
#include "tests/server/rooms_raw_socket.h"

namespace bs::test {
namespace {

using protocol::DisconnectCause;
using protocol::EventContent;
using protocol::RoomFrameCodec;
using protocol::RoomMessages;
using protocol::RoomOp;

// A fixed masking key keeps every frame byte-for-byte repeatable.
const std::string kMask = "\x11\x22\x33\x44";

// Takes ints so that values above 0x7f can be written without a narrowing error, and keeps zero
// bytes, at which a string literal would be cut short.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

/// A masked client frame with a short payload.
std::string masked(int first, const std::string& payload) {
    // `first` holds the FIN bit, the reserved bits and the opcode; the second byte is the mask bit
    // plus the length. The payload must stay within 125 bytes, because 126 and 127 announce a
    // longer length field. masked(0x02, "A") gives 02 81, the four key bytes, then 0x41 ^ 0x11 =
    // 0x50.
    std::string s = bytes({first, 0x80 | static_cast<int>(payload.size())}) + kMask;
    for (std::size_t i = 0; i < payload.size(); ++i) s.push_back(payload[i] ^ kMask[i & 3]);
    return s;
}

// Reads the process's resident memory from Linux's /proc. substr(6) drops "VmRSS:", and stoul
// skips the blanks and stops before the unit. The result is 0 if the file can't be opened or has
// no such line.
std::size_t residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

// ---------------------------------------------------------------- framing

struct FramingCase {
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores,
    // and must be unique in the suite.
    const char* name;
    std::string (*bytes)();
    int closeCode;
    // A fragment looked for inside the close reason, not the whole text.
    const char* reason;
};

// The 30 bytes that crashed the server: a one-byte binary fragment, then a
// continuation claiming 2^64-1 bytes.
std::string continuationOf2To64() {
    // 0x02 is a binary frame without FIN, so a message is open and the continuation (0x80) is
    // allowed at this point. 0xff is the mask bit plus 127, which makes the next eight bytes the
    // length: all ones, or 2^64-1.
    return masked(0x02, "A") + bytes({0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}) +
           kMask + "AAAAAAAAAAAA";
}
std::string length2To63() {
    // The length field is 0x80 followed by seven zeros, exactly 2^63, the smallest value with the
    // forbidden top bit set.
    return bytes({0x82, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0}) + kMask;
}
// 0xfe is the mask bit plus 126, so a 16-bit length follows: 0x007e = 126, one byte over what a
// control frame may carry.
std::string pingOf126Bytes() { return bytes({0x89, 0xfe, 0x00, 0x7e}) + kMask + std::string(126, 'p'); }
// 0x09 is a ping with FIN clear; control frames may not be split.
std::string fragmentedPing() { return masked(0x09, "p"); }
std::string continuationWithoutStart() { return masked(0x80, "x"); }
// The first frame leaves a message open, and the second starts a new one (0x82) where only a
// continuation or a control frame may come.
std::string dataInsideFragments() { return masked(0x02, "a") + masked(0x82, "b"); }
// 0xf2 is a final binary frame with all three reserved bits set.
std::string reservedBits() { return masked(0xf2, "x"); }
std::string unknownOpcode() { return masked(0x85, "x"); }
// The length byte is 0x02 without the 0x80 mask bit, which a client must set on every frame.
std::string unmaskedFrame() { return bytes({0x82, 0x02, 'h', 'i'}); }
// The body opens with 0x03e8 = 1000, a valid close code, so the fault lies in the text alone: 0xff
// and 0xfe never occur in UTF-8. Hence this case expects 1007 and not 1002.
std::string closeReasonNotUtf8() { return masked(0x88, bytes({0x03, 0xe8, 0xff, 0xfe})); }

class RoomsHostileFramingTest : public RoomsFixture,
                                public ::testing::WithParamInterface<FramingCase> {};

TEST_P(RoomsHostileFramingTest, ClosesOnlyThatSocketBeforeSignIn) {
    const auto& c = GetParam();
    // The pair is seated before the bad bytes go out, so the checks at the end cover a room that
    // was live at that moment.
    auto [a, b] = pairInRoom("bystanders");
    RawRoomSocket raw(server->port());
    raw.sendBytes(c.bytes());
    raw.readToClose();
    EXPECT_TRUE(raw.closed);
    EXPECT_EQ(raw.closeCode, c.closeCode) << raw.lastError << " / " << raw.closeReason;
    EXPECT_NE(raw.closeReason.find(c.reason), std::string::npos) << raw.closeReason;

    // The server is up and the room goes on.
    ASSERT_TRUE(a->client.raiseEvent(193, EventContent("still here")));
    ASSERT_TRUE(pump([&] { return b->events.size() == 1; })) << server->log();
    EXPECT_FALSE(a->disconnected || b->disconnected);
    // A fresh socket that signs in shows that the server still accepts newcomers, beyond serving
    // those already connected.
    RawRoomSocket next(server->port());
    auto [id, token] = newAccount();
    EXPECT_TRUE(next.hello(id, token));
}

INSTANTIATE_TEST_SUITE_P(
    Framing, RoomsHostileFramingTest,
    ::testing::Values(
        FramingCase{"ContinuationOf2To64", continuationOf2To64, 1002, "length over 2^63"},
        FramingCase{"Length2To63", length2To63, 1002, "length over 2^63"},
        FramingCase{"PingOf126Bytes", pingOf126Bytes, 1002, "control frame over 125 bytes"},
        FramingCase{"FragmentedPing", fragmentedPing, 1002, "fragmented control frame"},
        FramingCase{"ContinuationWithoutStart", continuationWithoutStart, 1002, "continuation"},
        FramingCase{"DataInsideFragments", dataInsideFragments, 1002, "inside a fragmented"},
        FramingCase{"ReservedBits", reservedBits, 1002, "reserved bits"},
        FramingCase{"UnknownOpcode", unknownOpcode, 1002, "unknown opcode"},
        FramingCase{"UnmaskedFrame", unmaskedFrame, 1002, "unmasked"},
        FramingCase{"CloseReasonNotUtf8", closeReasonNotUtf8, 1007, "not UTF-8"}),
    [](const ::testing::TestParamInfo<FramingCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- ping floods

struct PingFloodCase {
    const char* name;
    std::map<std::string, std::string> env;
    bool expectRateGoodbye;  ///< cut off by the rate limit (else as a socket that does not read)
};

class RoomsPingFloodTest : public RoomsFixture,
                           public ::testing::WithParamInterface<PingFloodCase> {
protected:
    // Replaces the base map instead of adding to it, so the fixture's resume time isn't set for
    // these cases.
    std::map<std::string, std::string> roomEnv() const override { return GetParam().env; }
};

TEST_P(RoomsPingFloodTest, ASignedInClientThatPingsWithoutReadingIsCutOff) {
    const auto& c = GetParam();
    auto [a, b] = pairInRoom("bystanders");
    // Measured with the bystanders already seated, so their memory isn't charged to the flooder.
    auto before = residentKiB(server->pid());

    RawRoomSocket flooder(server->port());
    auto [id, token] = newAccount();
    ASSERT_TRUE(flooder.hello(id, token));
    // Pings with the largest body, in batches, never reading an answer.
    std::string batch;
    std::string body(125, 'p');
    std::string ping = bytes({0x89, 0x80 | 125}) + kMask;
    for (std::size_t i = 0; i < body.size(); ++i) ping.push_back(body[i] ^ kMask[i & 3]);
    // One ping is 2 + 4 + 125 = 131 bytes, so a batch is 8384 bytes.
    for (int i = 0; i < 64; ++i) batch += ping;
    bool cutOff = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Non-blocking, so a full socket shows as a short write rather than a hang.
    flooder.tcp().non_blocking(true);
    // Remembers how much of the batch has gone out. A short write may stop inside a ping, and
    // starting the batch over would break the framing, so the socket would be closed for the wrong
    // reason.
    std::size_t offset = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        boost::system::error_code ec;
        // On an error write_some returns 0, so the offset moves only by bytes really accepted.
        offset += flooder.tcp().write_some(boost::asio::buffer(batch.data() + offset,
                                                               batch.size() - offset),
                                           ec);
        if (offset == batch.size()) offset = 0;
        // A full send buffer isn't a cut-off yet: the loop waits briefly and tries again until the
        // socket fails or the deadline passes.
        if (ec == boost::asio::error::would_block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Any other error, such as a reset or a broken pipe, means the connection is gone.
        if (ec) {
            cutOff = true;
            break;
        }
    }
    EXPECT_TRUE(cutOff) << "the flooder was still being served after 20 s";
    auto after = residentKiB(server->pid());
    // Both figures are in KiB, so the allowance is 64 MiB of growth.
    EXPECT_LT(after, before + 64 * 1024) << "the server grew from " << before << " to " << after
                                         << " KiB for one client";
    // The write error looks the same in both cases; the server's log shows which rule ended the
    // connection.
    if (c.expectRateGoodbye) {
        EXPECT_NE(server->log().find("exceeded the message rate"), std::string::npos);
    } else {
        EXPECT_NE(server->log().find("does not read"), std::string::npos) << server->log();
    }

    ASSERT_TRUE(a->client.raiseEvent(193, EventContent("still here")));
    ASSERT_TRUE(pump([&] { return b->events.size() == 1; }));
    EXPECT_FALSE(a->disconnected || b->disconnected);
}

// In the first case seven batches make 448 pings, already past the burst of 400. The second lifts
// rate and burst to a million and shortens the idle and write-stall times, so that the unread
// answers end the connection well within the 20 s deadline.
INSTANTIATE_TEST_SUITE_P(
    Floods, RoomsPingFloodTest,
    ::testing::Values(
        // Pings count against the message rate like every other frame.
        PingFloodCase{"FasterThanTheRate",
                      {{"BREAKSHOT_ROOM_RATE", "200"}, {"BREAKSHOT_ROOM_BURST", "400"}},
                      true},
        // Within the rate, but the pongs are never read: the socket goes.
        PingFloodCase{"WithinTheRateNeverReading",
                      {{"BREAKSHOT_ROOM_RATE", "1000000"},
                       {"BREAKSHOT_ROOM_BURST", "1000000"},
                       {"BREAKSHOT_ROOM_IDLE_MS", "1500"},
                       {"BREAKSHOT_ROOM_WRITE_STALL_MS", "500"}},
                      false}),
    [](const ::testing::TestParamInfo<PingFloodCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- resume and logs

class RoomsHostileClientTest : public RoomsFixture {};

// The owner is a raw socket because the test needs its resume key and must choose the acknowledged
// count itself. The partner is a real client, whose callbacks show whether the seat was ever given
// up.
TEST_F(RoomsHostileClientTest, ARefusedResumeLeavesTheSeatToItsOwner) {
    auto& partner = connectPlayer();
    services::RoomOptions o;
    o.isVisible = false;
    partner.client.createRoom("guarded", o);
    ASSERT_TRUE(pump([&] { return partner.joined == 1; }));

    auto [id, token] = newAccount();
    RawRoomSocket owner(server->port());
    owner.send(RoomOp::Hello, RoomMessages::encode(protocol::HelloMsg{"1.0", id, token, id}));
    auto connected = owner.readUntil(RoomOp::Connected);
    ASSERT_TRUE(connected);
    protocol::ConnectedMsg c;
    ASSERT_TRUE(RoomMessages::decode(*connected, c));
    owner.send(RoomOp::JoinRoom, RoomMessages::encode(protocol::JoinRoomMsg{"guarded"}));
    ASSERT_TRUE(owner.readUntil(RoomOp::JoinedRoom));
    ASSERT_TRUE(pump([&] { return partner.entered.size() == 1; }));

    // Someone with the key acknowledges frames never sent (two were).
    RawRoomSocket forger(server->port());
    // The key is the right one, so the impossible count of 1000 is what should get this refused.
    forger.sendRaw(RoomFrameCodec::encode(RoomOp::Resume, 0, 1000,
                                          RoomMessages::encode(protocol::ResumeMsg{c.resumeKey})));
    forger.readToClose();
    ASSERT_TRUE(forger.sawGoodbye);
    EXPECT_EQ(forger.goodbye.cause, DisconnectCause::ResumeRefused);

    // Allows time for a wrongly sent leave notice to arrive; checking at once could pass merely
    // because it was still on its way.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(partner.playerLeft.empty()) << "the refused resume ended the real seat";

    // The owner's own correct resume still works, and the room is whole.
    RawRoomSocket back(server->port());
    // The 2 stands for the two frames the owner read, Connected and JoinedRoom.
    back.sendRaw(RoomFrameCodec::encode(RoomOp::Resume, 0, 2,
                                        RoomMessages::encode(protocol::ResumeMsg{c.resumeKey})));
    ASSERT_TRUE(back.readUntil(RoomOp::Resumed)) << back.goodbye.message;
    ASSERT_TRUE(partner.client.raiseEvent(193, EventContent("welcome back")));
    auto event = back.readUntil(RoomOp::Event);
    ASSERT_TRUE(event);
    // Two entries, the partner and the resumed owner: the resume took the old seat back and didn't
    // add a third player.
    EXPECT_EQ(partner.client.playerList().size(), 2u);
}

// A pair fills the room, and a third account resumes on a new socket with a join request sent
// right behind. The refusal of that join is the visible sign that the early frame was neither
// dropped nor handled ahead of the resume.
TEST_F(RoomsHostileClientTest, FramesSentRightAfterAResumeReachTheSeat) {
    auto [a, b] = pairInRoom("quick");
    (void)a;
    auto [id, token] = newAccount();
    RawRoomSocket first(server->port());
    first.send(RoomOp::Hello, RoomMessages::encode(protocol::HelloMsg{"1.0", id, token, id}));
    auto connected = first.readUntil(RoomOp::Connected);
    ASSERT_TRUE(connected);
    protocol::ConnectedMsg c;
    ASSERT_TRUE(RoomMessages::decode(*connected, c));
    // Makes JoinedLobby the second frame received after Connected, which is what the acknowledged
    // count of 2 below depends on.
    first.send(RoomOp::JoinLobby, "");
    ASSERT_TRUE(first.readUntil(RoomOp::JoinedLobby));

    // Resume and, without waiting for the answer, the next request: the
    // seat must see it once it has taken the socket.
    RawRoomSocket second(server->port());
    second.sendRaw(RoomFrameCodec::encode(RoomOp::Resume, 0, 2,
                                          RoomMessages::encode(protocol::ResumeMsg{c.resumeKey})));
    // Goes out before anything is read from this socket. Its own number is 2, where the Resume has
    // 0, because it carries on the numbering of the first socket.
    second.sendRaw(RoomFrameCodec::encode(RoomOp::JoinRoom, 2, 2,
                                          RoomMessages::encode(protocol::JoinRoomMsg{"quick"})));
    ASSERT_TRUE(second.readUntil(RoomOp::Resumed));
    // The room is full (two players): the answer proves the frame was handled.
    ASSERT_TRUE(second.readUntil(RoomOp::OperationFailed)) << second.goodbye.message;
    EXPECT_FALSE(b->disconnected);
}

TEST_F(RoomsHostileClientTest, ANameWithANewlineCannotForgeALogLine) {
    RawRoomSocket raw(server->port());
    // Mixes a quote, line breaks and an escape sequence that clears a terminal, so each needs
    // escaping in the log.
    const std::string forged = "x\"\nFORGED rooms: admin connected\r\n\x1b[2J";
    EXPECT_FALSE(raw.hello(forged, std::string(64, 'a')));
    EXPECT_EQ(raw.goodbye.cause, DisconnectCause::AuthenticationFailed);
    // The refusal is logged on one line, with the name escaped.
    std::string log;
    // The server is a separate process, so its log is read again on each turn until the refusal
    // shows up. `log` keeps the last copy for the checks below.
    ASSERT_TRUE(pump([&] {
        log = server->log();
        return log.find("authentication refused") != std::string::npos;
    }));
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 matches only at the start of a line. The word may still appear
        // further along, inside the escaped name.
        EXPECT_NE(line.rfind("FORGED", 0), 0u) << "a client wrote its own log line: " << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
    // The doubled backslashes stand for literal ones in the log. Finding this text shows that the
    // name was written out in escaped form, not left out, which the loop above would also accept.
    EXPECT_NE(log.find("x\\\"\\nFORGED rooms: admin connected\\r\\n\\x1b[2J"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace bs::test
