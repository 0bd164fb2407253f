// WebSocket framing as the server reads it: hostile headers end in the right
// close code without reading or writing outside the buffer, and a stream
// parses the same whatever points it is cut at.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ws_frame_parser.h"

namespace bs::test {
namespace {

using server::WsEvent;
using server::WsFrameParser;
using server::WsRole;
using Bytes = std::vector<std::uint8_t>;
using Kind = WsEvent::Kind;

// Fixed so that the frames are the same in every run. No byte of it is zero, so a parser that
// forgot to unmask would get every payload byte wrong.
constexpr std::uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

/// One frame as a client writes it: masked, with the shortest length form
/// unless `lengthBytes` forces 2 (16-bit) or 8 (64-bit), and `declared`
/// overriding the length written in the header.
Bytes frame(std::uint8_t first, const std::string& payload, bool masked = true,
            int lengthBytes = 0, std::optional<std::uint64_t> declared = {}) {
    // The header may claim a length other than that of the payload which follows. This lets a test
    // announce 2^64-1 bytes without sending them.
    std::uint64_t len = declared.value_or(payload.size());
    Bytes out{first};
    std::uint8_t m = masked ? 0x80 : 0;
    // Zero means choose the shortest form: up to 125 goes into the second byte, up to 65535 into
    // 16 bits, anything larger into 64. A length of 200 becomes the marker 126 followed by the
    // bytes 0 and 200.
    if (lengthBytes == 0) lengthBytes = len < 126 ? 0 : len <= 0xffff ? 2 : 8;
    if (lengthBytes == 0) {
        out.push_back(static_cast<std::uint8_t>(m | len));
    } else if (lengthBytes == 2) {
        out.push_back(m | 126);
        // Extended lengths are sent with the high byte first, here as in the 64-bit form below.
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(len));
    } else {
        out.push_back(m | 127);
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
    }
    // The key stands between the length and the payload, and it is present just when the mask bit
    // is set.
    if (masked) out.insert(out.end(), kMask, kMask + 4);
    // The key repeats every four bytes, so byte 5 of the payload uses key byte 1. Unmasked frames
    // are XORed with 0, which leaves them unchanged.
    for (std::size_t i = 0; i < payload.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(payload[i]) ^ (masked ? kMask[i & 3] : 0));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A close body starts with the code in two bytes, high byte first, and the reason follows. 1000 is
// 0x03E8 and becomes 03 E8.
std::string closeBody(std::uint16_t code, const std::string& reason) {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)} + reason;
}

/// What a parser made of a stream: each event as text, so runs compare.
std::vector<std::string> parseAll(WsFrameParser& p) {
    std::vector<std::string> out;
    for (;;) {
        auto e = p.next();
        // Running out of input is not recorded as an event, so a caller can feed more bytes, call
        // again and join the two lists.
        if (e.kind == Kind::NeedMore) break;
        switch (e.kind) {
            case Kind::Message:
                out.push_back((e.binary ? "bin:" : "text:") + std::string(e.payload));
                break;
            case Kind::Ping: out.push_back("ping:" + std::string(e.payload)); break;
            case Kind::Pong: out.push_back("pong:" + std::string(e.payload)); break;
            case Kind::Close:
                out.push_back("close:" + std::to_string(e.closeCode) + ":" + std::string(e.payload));
                break;
            // Stops at once, because a failed parser keeps answering with an error and the loop
            // would not end.
            default:
                out.push_back("error:" + std::to_string(e.closeCode) + ":" + e.why);
                return out;
        }
    }
    return out;
}

// Runs a complete stream through a fresh parser in one piece. The default limit of 8192 bytes is
// the one the hostile cases use.
std::vector<std::string> parse(const Bytes& stream, WsRole role = WsRole::Server,
                               std::size_t maxMessage = 8192) {
    WsFrameParser p(role, maxMessage);
    p.feed(stream);
    return parseAll(p);
}

// A stream together with the close code and reason expected from it. Checking the reason matters,
// since many cases share code 1002 and could otherwise pass for the wrong rule.
struct HostileCase {
    const char* name;
    Bytes bytes;
    std::uint16_t closeCode;
    const char* why;
};

TEST(WsFrameParser, HostileHeadersEndInACloseCodeAndNothingElse) {
    const std::string big(200, 'x');
    // The length cases sit on both sides of two limits. 2^63 is not a legal length and gives 1002;
    // 2^63-1 is legal but far over the cap and gives 1009. A 64-bit length must exceed 65535 to be
    // minimal, so the case just over the cap declares 8193 + 65536 = 73729. The two fragments of
    // 5000 and 4000 bytes each fit, but their sum of 9000 does not.
    const HostileCase cases[] = {
        // The crash that was: a fragment, then a continuation claiming 2^64-1 bytes.
        {"continuation of 2^64-1 after a fragment",
         cat({frame(0x02, "A"), frame(0x80, "", true, 8, ~std::uint64_t{0})}), 1002, "length over 2^63"},
        {"64-bit length 2^64-1", frame(0x82, "", true, 8, ~std::uint64_t{0}), 1002, "length over 2^63"},
        {"64-bit length 2^63", frame(0x82, "", true, 8, std::uint64_t{1} << 63), 1002, "length over 2^63"},
        {"64-bit length 2^63-1", frame(0x82, "", true, 8, (std::uint64_t{1} << 63) - 1), 1009, "message too big"},
        {"64-bit length 2^64-2^16", frame(0x82, "", true, 8, ~std::uint64_t{0xffff}), 1002, "length over 2^63"},
        {"64-bit length just over the cap", frame(0x82, "", true, 8, 8193 + 65536), 1009, "message too big"},
        {"64-bit form of a short length", frame(0x82, "", true, 8, 5), 1002, "length not minimally encoded"},
        {"16-bit form of a short length", frame(0x82, "", true, 2, 100), 1002, "length not minimally encoded"},
        {"16-bit length 0xffff over the cap", frame(0x82, "", true, 2, 0xffff), 1009, "message too big"},
        {"fragments adding up past the cap",
         cat({frame(0x02, std::string(5000, 'a')), frame(0x80, std::string(4000, 'b'))}), 1009,
         "message too big"},
        {"ping over 125 bytes", frame(0x89, big), 1002, "control frame over 125 bytes"},
        {"close over 125 bytes", frame(0x88, big), 1002, "control frame over 125 bytes"},
        {"fragmented ping", frame(0x09, "x"), 1002, "fragmented control frame"},
        {"continuation without a start", frame(0x80, "x"), 1002, "continuation without a start"},
        {"new message inside a fragmented one", cat({frame(0x01, "a"), frame(0x81, "b")}), 1002,
         "new message inside a fragmented one"},
        {"reserved bit 1", frame(0xC2, "x"), 1002, "reserved bits set"},
        {"reserved bit 3", frame(0x92, "x"), 1002, "reserved bits set"},
        {"opcode 3", frame(0x83, "x"), 1002, "unknown opcode"},
        {"opcode 7", frame(0x87, "x"), 1002, "unknown opcode"},
        {"opcode 11", frame(0x8B, "x"), 1002, "unknown opcode"},
        {"opcode 15", frame(0x8F, ""), 1002, "unknown opcode"},
        {"unmasked client frame", frame(0x82, "hi", false), 1002, "unmasked client frame"},
        {"close of one byte", frame(0x88, "\x03"), 1002, "close frame of one byte"},
        {"close code 999", frame(0x88, closeBody(999, "")), 1002, "invalid close code"},
        {"close code 1005", frame(0x88, closeBody(1005, "")), 1002, "invalid close code"},
        {"close code 1006", frame(0x88, closeBody(1006, "")), 1002, "invalid close code"},
        {"close code 2999", frame(0x88, closeBody(2999, "")), 1002, "invalid close code"},
        {"close code 5000", frame(0x88, closeBody(5000, "")), 1002, "invalid close code"},
        {"close reason not UTF-8", frame(0x88, closeBody(1000, "bad \xff")), 1007,
         "close reason is not UTF-8"},
        {"close reason with a surrogate", frame(0x88, closeBody(1000, "\xed\xa0\x80")), 1007,
         "close reason is not UTF-8"},
        {"close reason overlong", frame(0x88, closeBody(1000, "\xc0\xaf")), 1007,
         "close reason is not UTF-8"},
        {"text not UTF-8", frame(0x81, "caf\xe9"), 1007, "text message is not UTF-8"},
        {"text cut in a character across fragments",
         cat({frame(0x01, "\xe2\x82"), frame(0x80, "")}), 1007, "text message is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own parser, because a failure is permanent.
        WsFrameParser p(WsRole::Server, 8192);
        p.feed(c.bytes);
        auto events = parseAll(p);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "error:" + std::to_string(c.closeCode) + ":" + c.why);
        // Once broken, always broken: nothing after the error is read.
        EXPECT_TRUE(p.failed());
        // This frame is valid by itself, so an error after it can only come from the earlier
        // failure.
        p.feed(frame(0x82, "more"));
        EXPECT_EQ(p.next().kind, Kind::Error);
    }
}

TEST(WsFrameParser, TheCrashingHeaderIsRefusedFromItsFirstBytes) {
    // The server must not wait for 2^64 bytes: the ten header bytes decide.
    auto bytes = cat({frame(0x02, "A"), frame(0x80, "", true, 8, ~std::uint64_t{0})});
    // The first frame takes 7 bytes and the second 14, so 17 of 21 remain and the stream ends
    // after the ten header bytes. A parser that waited for the key would report nothing.
    bytes.resize(bytes.size() - 4);  // not even the mask key
    EXPECT_EQ(parse(bytes), std::vector<std::string>{"error:1002:length over 2^63"});
}

TEST(WsFrameParser, RolesDecideWhoMustMask) {
    // The client role reverses the rule: frames from a server must arrive unmasked, and a masked
    // one is a protocol error.
    EXPECT_EQ(parse(frame(0x82, "ok", false), WsRole::Client), std::vector<std::string>{"bin:ok"});
    EXPECT_EQ(parse(frame(0x82, "ok", true), WsRole::Client),
              std::vector<std::string>{"error:1002:masked server frame"});
}

TEST(WsFrameParser, AStreamParsesTheSameWhereverItIsCut) {
    // The sizes select the longer length forms: 300 needs the 16-bit one and 70000 the 64-bit one,
    // so cuts can also fall inside those headers.
    const std::string mid(300, 'm'), large(70000, 'L');
    Bytes stream = cat({
        frame(0x82, "one"),
        frame(0x89, "are you there"),
        frame(0x01, "frag"),
        frame(0x8A, "pong amid fragments"),
        frame(0x00, "mented "),
        frame(0x80, "text \xc3\xa9"),
        frame(0x82, mid),
        frame(0x82, large),
        frame(0x82, ""),
        frame(0x88, closeBody(1000, "bye")),
    });
    // The pong comes before the text although it was sent after its first fragment: a control
    // frame is reported at once, a fragmented message when its last part arrives.
    const std::vector<std::string> expected = {
        "bin:one",  "ping:are you there", "pong:pong amid fragments", "text:fragmented text \xc3\xa9",
        "bin:" + mid, "bin:" + large,     "bin:",                     "close:1000:bye",
    };
    // The limit is raised because the 70000-byte message would exceed the usual 8192.
    EXPECT_EQ(parse(stream, WsRole::Server, 100000), expected);
    // Every single cut point, then every byte on its own.
    for (std::size_t cut = 1; cut < stream.size(); cut += (cut < 400 ? 1 : 997)) {
        // The frames ahead of the 70000-byte one take 397 bytes, so the one-byte steps, which run
        // up to 400, cut each of them everywhere. Beyond that the steps of 997 keep the test
        // short, and the run below still splits the last headers.
        WsFrameParser p(WsRole::Server, 100000);
        p.feed({stream.data(), cut});
        auto got = parseAll(p);
        p.feed({stream.data() + cut, stream.size() - cut});
        auto rest = parseAll(p);
        got.insert(got.end(), rest.begin(), rest.end());
        // Stops at the first cut that differs, since the others would likely repeat the same
        // failure.
        ASSERT_EQ(got, expected) << "cut at " << cut;
    }
    WsFrameParser p(WsRole::Server, 100000);
    std::vector<std::string> got;
    for (auto b : stream) {
        // Each call hands over a single byte from a loop variable that is overwritten next time,
        // so the parser has to store what it cannot use yet.
        p.feed({&b, 1});
        auto more = parseAll(p);
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, expected);
    // Nothing may be left over: every byte of the stream belonged to a frame that has been
    // reported.
    EXPECT_EQ(p.buffered(), 0u);
}

TEST(WsFrameParser, ACloseWithoutACodeAndTheLongestControlFrameAreFine) {
    // 1005 stands for "no code given". It is reported for an empty close, although a peer that
    // sends it as a real code is refused in the hostile cases.
    EXPECT_EQ(parse(frame(0x88, "")), std::vector<std::string>{"close:1005:"});
    // 125 bytes is the longest control payload allowed, just as 8192 below is exactly the message
    // cap. Both limits are inclusive.
    EXPECT_EQ(parse(frame(0x89, std::string(125, 'p'))),
              std::vector<std::string>{"ping:" + std::string(125, 'p')});
    EXPECT_EQ(parse(frame(0x82, std::string(8192, 'c'))),
              std::vector<std::string>{"bin:" + std::string(8192, 'c')});
}

TEST(WsFrameParser, Utf8Check) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"", true},          {"plain", true},         {"\xc3\xa9", true},
                 {"\xf0\x9f\x8e\xb1", true}, {"\xf4\x8f\xbf\xbf", true}, {"\xf4\x90\x80\x80", false},
                 {"\xc3", false},     {"\x80", false},         {"\xe0\x80\xaf", false},
                 {"\xf8\x88\x80\x80\x80", false}};
    // F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 would be the one after it. The
    // other invalid texts are a character cut short, a stray continuation byte, an overlong form
    // and a five-byte sequence.
    for (const auto& c : cases) EXPECT_EQ(server::isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace bs::test
