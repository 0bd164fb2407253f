// Frames of the room protocol: headers that round-trip, and refusals of
// frames no peer may send. Room messages decode to what was encoded and
// refuse every truncation.

#include <gtest/gtest.h>

#include "protocol/room_frame_codec.h"
#include "protocol/room_messages.h"

namespace bs::protocol {
namespace {

TEST(RoomFrameCodecTest, HeaderRoundTripsAndAckCanBePatched) {
    // The sequence number has its top bit set, so a codec that went through a signed or narrower
    // type would not give the same value back.
    auto f = RoomFrameCodec::encode(RoomOp::Event, 0xdeadbeef, 42, "payload");
    auto r = RoomFrameCodec::decode(f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.frame.op, RoomOp::Event);
    EXPECT_EQ(r.frame.seq, 0xdeadbeefu);
    EXPECT_EQ(r.frame.ack, 42u);
    EXPECT_EQ(r.frame.payload, "payload");
    // The ack is overwritten inside the finished frame, 42 becoming 77, without encoding it again.
    // A frame can therefore be kept and sent later with a newer ack.
    RoomFrameCodec::patchAck(f, 77);
    EXPECT_EQ(RoomFrameCodec::decode(f).frame.ack, 77u);
}

struct BadFrame {
    const char* name;
    std::string bytes;
    FrameError error;
};

// The version is the frame's first byte. The rest stays a well-formed Ack, so a refusal can only
// come from that byte.
std::string withVersion(std::uint8_t v) {
    auto s = RoomFrameCodec::encode(RoomOp::Ack, 0, 0, "");
    s[0] = static_cast<char>(v);
    return s;
}

class RoomFrameRefusalTest : public ::testing::TestWithParam<BadFrame> {};

TEST_P(RoomFrameRefusalTest, IsRefused) {
    EXPECT_EQ(RoomFrameCodec::decode(GetParam().bytes).error, GetParam().error);
}

// encode writes what it is given, even an unknown op or a wrong sequence number, which is why it
// can build most of these frames; the refusing is decode's job. The two BadSequence rows are
// opposites: RaiseEvent needs a sequence number other than 0, and Ack must carry 0. Oversized has
// a legal op and sequence number, leaving its 8200 payload bytes as the reason.
INSTANTIATE_TEST_SUITE_P(
    Frames, RoomFrameRefusalTest,
    ::testing::Values(
        BadFrame{"Empty", "", FrameError::Truncated},
        BadFrame{"HalfHeader", RoomFrameCodec::encode(RoomOp::Ack, 0, 0, "").substr(0, 9),
                 FrameError::Truncated},
        BadFrame{"OtherVersion", withVersion(2), FrameError::BadVersion},
        BadFrame{"UnknownOp", RoomFrameCodec::encode(static_cast<RoomOp>(63), 1, 0, ""),
                 FrameError::UnknownOp},
        BadFrame{"SequencedOpWithoutSeq", RoomFrameCodec::encode(RoomOp::RaiseEvent, 0, 0, ""),
                 FrameError::BadSequence},
        BadFrame{"AckWithSeq", RoomFrameCodec::encode(RoomOp::Ack, 3, 0, ""),
                 FrameError::BadSequence},
        BadFrame{"Oversized",
                 RoomFrameCodec::encode(RoomOp::RaiseEvent, 1, 0, std::string(8200, 'x')),
                 FrameError::TooLarge}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RoomMessagesTest, RoomInfoRoundTripsAndRefusesEveryTruncation) {
    RoomInfoMsg m;
    m.name = "FC";
    m.maxPlayers = 2;
    m.visible = false;
    m.customProperties = {{"tbl", EventContent(3)}, {"isAvailable", EventContent(true)}};
    m.lobbyProperties = {"tbl", "isAvailable"};
    m.masterActorNr = 1;
    m.ownActorNr = 2;
    m.players = {{1, "C0FFEE", "C0FFEE"}, {2, "BEEF", "BEEF"}};
    auto bytes = RoomMessages::encode(m);
    RoomInfoMsg back;
    ASSERT_TRUE(RoomMessages::decode(bytes, back));
    EXPECT_EQ(back.name, m.name);
    EXPECT_FALSE(back.visible);
    EXPECT_TRUE(back.customProperties == m.customProperties);
    EXPECT_EQ(back.lobbyProperties, m.lobbyProperties);
    EXPECT_EQ(back.players, m.players);
    // Each proper prefix is tried, from no bytes to all but the last, so a cut inside any field
    // must be noticed. A fresh message per pass keeps the fields of one attempt out of the next.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        RoomInfoMsg cut;
        EXPECT_FALSE(RoomMessages::decode(std::string_view(bytes).substr(0, n), cut)) << n;
    }
    // The message must use up its bytes exactly: one byte too many is refused just like one too
    // few.
    EXPECT_FALSE(RoomMessages::decode(bytes + "x", back)) << "trailing bytes";
}

TEST(RoomMessagesTest, PropertiesRefuseDuplicateAndEmptyKeys) {
    PropertiesMsg ok{{{"tbl", EventContent(1)}}};
    auto bytes = RoomMessages::encode(ok);
    // Two entries, both "tbl".
    std::string dup = bytes;
    // Byte 0 carries the number of entries and the entry itself starts at byte 2. Raising the
    // count from 1 to 2 and appending everything from byte 2 on gives a well-formed list that
    // holds the same entry twice, so only the repeated key is wrong.
    dup[0] = 2;
    dup += bytes.substr(2);
    PropertiesMsg out;
    EXPECT_FALSE(RoomMessages::decode(dup, out));
    // Encoding an empty key succeeds; it is decoding that refuses it.
    EXPECT_FALSE(RoomMessages::decode(RoomMessages::encode(PropertiesMsg{{{"", EventContent(1)}}}), out));
    // The unchanged bytes still decode, which shows that the refusals above come from the keys and
    // not from the layout.
    EXPECT_TRUE(RoomMessages::decode(bytes, out));
}

TEST(RoomMessagesTest, EventFromRelayedBytesEqualsEncodedEvent) {
    EventMsg m{7, 13, EventContent("Invalid Strike")};
    // An encoded RaiseEventMsg begins with its one-byte code. Dropping that byte leaves the bare
    // content, which encodeEvent puts behind actor 7 and code 13. A relay can thus pass content on
    // without decoding it.
    auto content = RoomMessages::encode(RaiseEventMsg{13, m.content}).substr(1);
    EXPECT_EQ(RoomMessages::encodeEvent(7, 13, content), RoomMessages::encode(m));
}

}  // namespace
}  // namespace bs::protocol
