// Every content type survives the wire unchanged; malformed, truncated and
// oversized contents are refused without reading past the data.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "protocol/content_codec.h"
#include "protocol/event_code.h"

namespace bs::protocol {
namespace {

// Neighbouring entries differ, so a swapped or dropped one shows. Entry 2 is (1, -2e-7, 3e30),
// which mixes tiny and huge magnitudes that a lossy encoding would spoil.
std::vector<glm::vec3> snapshot() {
    std::vector<glm::vec3> v(kSnapshotVectors);
    for (int i = 0; i < kSnapshotVectors; ++i) v[i] = glm::vec3(i * 0.5f, -i * 1e-7f, 3e30f);
    return v;
}

struct RoundTrip {
    const char* name;
    EventContent content;
};

class ContentRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// Checks the type apart from the value and also looks at the raw first byte, so a codec that
// agrees only with itself on where the tag goes would still fail.
TEST_P(ContentRoundTripTest, DecodesToTheSameValueAndType) {
    const auto& c = GetParam().content;
    auto bytes = ContentCodec::encode(c);
    auto r = ContentCodec::decodeAll(bytes);
    ASSERT_TRUE(r.ok()) << toString(r.error);
    EXPECT_EQ(r.content.type(), c.type());
    EXPECT_TRUE(r.content == c);
    EXPECT_EQ(static_cast<ContentType>(bytes[0]), c.type()) << "the type tag leads";
}

// Covers the edges that must be accepted: both int32 limits, empty text, an empty array and text
// of exactly kMaxTextBytes. One byte more is refused in the encoder table below.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, ContentRoundTripTest,
    ::testing::Values(
        RoundTrip{"None", EventContent()},
        RoundTrip{"IntegerMin", EventContent(std::numeric_limits<std::int32_t>::min())},
        RoundTrip{"IntegerMax", EventContent(std::numeric_limits<std::int32_t>::max())},
        RoundTrip{"True", EventContent(true)},
        RoundTrip{"False", EventContent(false)},
        RoundTrip{"EmptyText", EventContent("")},
        RoundTrip{"Utf8Text", EventContent("You poted cue ball \xe2\x9c\x93")},
        RoundTrip{"LongestText", EventContent(std::string(ContentCodec::kMaxTextBytes, 'x'))},
        RoundTrip{"Vector", EventContent(glm::vec3(-1.5f, 0.0f, 1e-30f))},
        RoundTrip{"Rotation", EventContent(glm::quat(0.7071f, 0.0f, 0.7071f, 0.0f))},
        RoundTrip{"Snapshot", EventContent(snapshot())},
        RoundTrip{"EmptyArray", EventContent(std::vector<glm::vec3>{})}),
    [](const auto& i) { return std::string(i.param.name); });

// The glm::quat constructor used here takes w first, so this value has w = 4 and x, y, z = 1, 2,
// 3, while the wire puts x first and w last.
TEST(ContentCodecTest, RotationKeepsComponentOrderXyzw) {
    auto bytes = ContentCodec::encode(EventContent(glm::quat(4.0f, 1.0f, 2.0f, 3.0f)));
    // One tag byte plus four floats of 4 bytes each.
    ASSERT_EQ(bytes.size(), 17u);
    float x, w;
    // The floats start after the tag, so x sits at offset 1 and w at 1 + 3 * 4 = 13. They are
    // copied with memcpy because those offsets are not aligned for a float.
    std::memcpy(&x, bytes.data() + 1, 4);
    std::memcpy(&w, bytes.data() + 13, 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(w, 4.0f);
}

TEST(ContentCodecTest, EveryTruncationOfEveryTypeIsRefused) {
    std::vector<EventContent> all = {EventContent(7),          EventContent(true),
                                     EventContent("chat"),     EventContent(glm::vec3(1)),
                                     EventContent(glm::quat()), EventContent(snapshot())};
    for (auto& c : all) {
        auto bytes = ContentCodec::encode(c);
        // Runs from the empty string up to one byte short of the whole. For "chat", a tag, a
        // 2-byte count and 4 letters make 7 bytes, so the cuts are 0 to 6.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            auto r = ContentCodec::decodeAll(std::string_view(bytes).substr(0, n));
            EXPECT_EQ(r.error, ContentError::Truncated)
                << "type " << int(c.type()) << " cut at " << n;
            // A refusal must not hand back a half-read value: the content stays None.
            EXPECT_TRUE(r.content.isNone());
        }
    }
}

struct Refusal {
    const char* name;
    std::string bytes;
    ContentError error;
};

// Writes the tag and a 16-bit count, low byte first, with no elements after it. A count of 4097
// (0x1001) becomes the bytes 01 10. Callers append as much data as their case needs, which may be
// less than the count claims.
std::string withCount(ContentType t, std::uint16_t n) {
    std::string s(1, static_cast<char>(t));
    s.push_back(static_cast<char>(n & 0xff));
    s.push_back(static_cast<char>(n >> 8));
    return s;
}

// Builds the bytes by hand because the encoder refuses NaN and infinity, so it could not produce
// these inputs for the decoder.
std::string vecBytes(float x) {
    std::string s(1, static_cast<char>(ContentType::Vector));
    for (float f : {x, 0.0f, 0.0f}) s.append(reinterpret_cast<const char*>(&f), 4);
    return s;
}

class ContentRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(ContentRefusalTest, IsRefusedWithItsReason) {
    auto r = ContentCodec::decodeAll(GetParam().bytes);
    EXPECT_EQ(r.error, GetParam().error) << toString(r.error);
    EXPECT_TRUE(r.content.isNone());
}

// The expected errors also fix the order of the checks. ArrayTooLong claims 257 elements and sends
// none, yet must give TooLarge and not Truncated, so the limit is tested before the data length.
// TextTooLong does send its 4097 bytes, leaving size as its only fault. Strings with zero bytes
// are given an explicit length, since a plain literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ContentRefusalTest,
    ::testing::Values(
        Refusal{"UnknownTag", std::string(1, '\x07'), ContentError::UnknownType},
        Refusal{"HighTag", std::string(1, '\xff'), ContentError::UnknownType},
        Refusal{"BooleanTwo", std::string("\x02\x02", 2), ContentError::BadValue},
        Refusal{"TextTooLong", withCount(ContentType::Text, 4097) + std::string(4097, 'a'),
                ContentError::TooLarge},
        Refusal{"TextClaimsMoreThanSent", withCount(ContentType::Text, 10) + "abc",
                ContentError::Truncated},
        Refusal{"TextNotUtf8", withCount(ContentType::Text, 2) + "\xc3\x28", ContentError::BadValue},
        Refusal{"TextOverlongUtf8", withCount(ContentType::Text, 2) + "\xc0\xaf", ContentError::BadValue},
        Refusal{"ArrayTooLong", withCount(ContentType::VectorArray, 257), ContentError::TooLarge},
        Refusal{"ArrayHugeCount", withCount(ContentType::VectorArray, 65535), ContentError::TooLarge},
        Refusal{"ArrayClaimsMore", withCount(ContentType::VectorArray, 2) + std::string(12, '\0'),
                ContentError::Truncated},
        Refusal{"NaNVector", vecBytes(std::nanf("")), ContentError::BadValue},
        Refusal{"InfiniteVector", vecBytes(std::numeric_limits<float>::infinity()), ContentError::BadValue},
        Refusal{"TrailingByte", std::string("\x01\x01\x00\x00\x00\x00", 6), ContentError::TrailingBytes}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bs::protocol

namespace bs::protocol {
namespace {

// A NaN or infinity used to leave the encoder and die in the receiver's
// decoder, so a lost 6, 9 or 12 stalled the turn: the encoder refuses it now.
struct Unsendable {
    const char* name;
    EventContent content;
    // The one reason that both validate() and the writer form of encode() must report.
    ContentError error;
};

class ContentEncoderRefusalTest : public ::testing::TestWithParam<Unsendable> {};

// The two forms of encode() signal refusal differently: the one taking a writer returns the error,
// the other returns an empty string. Empty is unambiguous, because a successful encoding has at
// least its type tag.
TEST_P(ContentEncoderRefusalTest, RefusesBeforeAnyByteIsWritten) {
    const auto& c = GetParam();
    EXPECT_EQ(ContentCodec::validate(c.content), c.error);
    // Starting with text already in the buffer shows that a refusal neither appends to it nor
    // clears it.
    std::string out = "prefix";
    WireWriter w(out);
    EXPECT_EQ(ContentCodec::encode(c.content, w), c.error);
    EXPECT_EQ(out, "prefix") << "nothing may be appended for a refused content";
    EXPECT_TRUE(ContentCodec::encode(c.content).empty());
}

// NaN is not equal to itself, so contents holding it are judged by error code and not by comparing
// values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The other entries are finite, so the one at index at is the only possible cause of a refusal.
// The index is not checked and must lie in 0 to kSnapshotVectors - 1.
std::vector<glm::vec3> snapshotWith(int at, glm::vec3 v) {
    std::vector<glm::vec3> s(kSnapshotVectors, glm::vec3(1.0f));
    s[at] = v;
    return s;
}

// Bad values sit in the first and in the last snapshot entry, so a scan that skips either end
// fails. The rotations put one in w and one in y. Both length cases are one past their limit.
INSTANTIATE_TEST_SUITE_P(
    NonFiniteAndOversized, ContentEncoderRefusalTest,
    ::testing::Values(
        Unsendable{"NaNVector", EventContent(glm::vec3(0.0f, kNaN, 0.0f)), ContentError::BadValue},
        Unsendable{"InfiniteVector", EventContent(glm::vec3(kInf, 0.0f, 0.0f)), ContentError::BadValue},
        Unsendable{"NegativeInfinityRotation", EventContent(glm::quat(-kInf, 0.0f, 0.0f, 0.0f)),
                   ContentError::BadValue},
        Unsendable{"NaNRotation", EventContent(glm::quat(1.0f, 0.0f, kNaN, 0.0f)), ContentError::BadValue},
        Unsendable{"NaNInLastSnapshotEntry",
                   EventContent(snapshotWith(kSnapshotVectors - 1, glm::vec3(0.0f, 0.0f, kNaN))),
                   ContentError::BadValue},
        Unsendable{"InfinityInFirstSnapshotEntry", EventContent(snapshotWith(0, glm::vec3(kInf))),
                   ContentError::BadValue},
        Unsendable{"TextTooLong", EventContent(std::string(ContentCodec::kMaxTextBytes + 1, 'x')),
                   ContentError::TooLarge},
        Unsendable{"TextNotUtf8", EventContent(std::string("\xff\xfe")), ContentError::BadValue},
        Unsendable{"ArrayTooLong",
                   EventContent(std::vector<glm::vec3>(ContentCodec::kMaxVectorArray + 1)),
                   ContentError::TooLarge}),
    [](const ::testing::TestParamInfo<Unsendable>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bs::protocol
