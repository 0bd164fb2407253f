/*
 * Converts an EventContent to a type tag followed by its value, and back. Encoding runs validate
 * before it writes the first byte, and decoding applies the same size, finiteness and UTF-8 rules,
 * so whatever one side agrees to send the other accepts. Decoding takes one content from a reader
 * and leaves the reader behind it, which allows contents to follow one another; decodeAll adds the
 * demand that nothing is left over. No state is kept between calls.
 */
#include "protocol/content_codec.h"

#include <cmath>

namespace bs::protocol {

namespace {

void writeVec(WireWriter& out, glm::vec3 v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

bool finite(float f) { return std::isfinite(f); }

// `err` is written only on failure, and `v` may then be partly filled, so callers must drop it.
bool readVec(WireReader& in, glm::vec3& v, ContentError& err) {
    if (!in.f32(v.x) || !in.f32(v.y) || !in.f32(v.z)) {
        err = ContentError::Truncated;
        return false;
    }
    // A NaN or infinite position would poison the receiver's physics.
    if (!finite(v.x) || !finite(v.y) || !finite(v.z)) {
        err = ContentError::BadValue;
        return false;
    }
    return true;
}

// The lead byte tells how many continuation bytes follow (n), and each of those adds six bits to
// cp. For E2 82 AC, n is 2 and cp goes 0x02, 0x82, 0x20AC. An empty text is valid.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            // Reached by a continuation byte without a lead (80 to BF) and by F8 to FF, which
            // start no UTF-8 sequence.
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            // Tested before the read, so a text cut inside a character is refused: E2 82 alone
            // fails at k = 2.
            if (i + k >= s.size()) return false;
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are refused.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin[n] is the smallest code point that needs n continuation bytes. C0 80 decodes to 0,
        // below 0x80, and is refused as overlong; ED A0 80 decodes to the surrogate 0xD800.
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

ContentError ContentCodec::validate(const EventContent& content) {
    auto vecOk = [](glm::vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); };
    // The accessors below can be dereferenced unchecked because type() comes from the variant's
    // own index.
    switch (content.type()) {
        case ContentType::Text:
            if (content.asText()->size() > kMaxTextBytes) return ContentError::TooLarge;
            if (!validUtf8(*content.asText())) return ContentError::BadValue;
            return ContentError::None;
        case ContentType::Vector:
            return vecOk(*content.asVector()) ? ContentError::None : ContentError::BadValue;
        case ContentType::Rotation: {
            // Only finiteness is checked; a quaternion that is not of unit length passes.
            auto q = *content.asRotation();
            return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w) ? ContentError::None
                                                                             : ContentError::BadValue;
        }
        case ContentType::VectorArray: {
            const auto& a = *content.asVectorArray();
            if (a.size() > kMaxVectorArray) return ContentError::TooLarge;
            for (auto v : a)
                if (!vecOk(v)) return ContentError::BadValue;
            return ContentError::None;
        }
        // None, integer and boolean have no value that could be refused. A content type added
        // later would also land here and pass unchecked until it gets its own case.
        default:
            return ContentError::None;
    }
}

ContentError ContentCodec::encode(const EventContent& content, WireWriter& out) {
    // The decoder on the other side refuses these, so the event would vanish
    // there without a word: refuse it here, where the sender can hear why.
    if (auto e = validate(content); e != ContentError::None) return e;
    // The tag is the index of the variant's active alternative, so the order of the types in
    // EventContent::Value must match the numbers of ContentType. Reordering them would change the
    // wire format.
    out.u8(static_cast<std::uint8_t>(content.type()));
    switch (content.type()) {
        case ContentType::None:
            break;
        case ContentType::Integer:
            out.i32(*content.asInteger());
            break;
        case ContentType::Boolean:
            out.u8(*content.asBoolean() ? 1 : 0);
            break;
        case ContentType::Text: {
            // decode expects a u16 byte count and then the bytes; validate has already held the
            // size to 4096, which fits that count.
            out.str(*content.asText());
            break;
        }
        case ContentType::Vector:
            writeVec(out, *content.asVector());
            break;
        case ContentType::Rotation: {
            auto q = *content.asRotation();
            out.f32(q.x);
            out.f32(q.y);
            out.f32(q.z);
            out.f32(q.w);
            break;
        }
        case ContentType::VectorArray: {
            const auto& a = *content.asVectorArray();
            // The cast loses nothing, since validate allows at most 256 entries. A snapshot of 48
            // vectors takes 1 + 2 + 48 * 12 = 579 bytes.
            out.u16(static_cast<std::uint16_t>(a.size()));
            for (auto v : a) writeVec(out, v);
            break;
        }
    }
    return ContentError::None;
}

std::string ContentCodec::encode(const EventContent& content) {
    std::string s;
    WireWriter w(s);
    if (encode(content, w) != ContentError::None) s.clear();
    return s;
}

// The result starts as a none content without error, and each failure sets only the error. The
// reader may already have moved by then, so a caller cannot retry or resume from it after a
// refusal.
ContentResult ContentCodec::decode(WireReader& in) {
    ContentResult r;
    std::uint8_t tag;
    if (!in.u8(tag)) {
        r.error = ContentError::Truncated;
        return r;
    }
    // Any byte may be cast, as the enum has a fixed underlying type. A tag without a case falls
    // through to UnknownType at the end.
    switch (static_cast<ContentType>(tag)) {
        case ContentType::None:
            return r;
        case ContentType::Integer: {
            std::int32_t v;
            if (!in.i32(v)) r.error = ContentError::Truncated;
            else r.content = EventContent(v);
            return r;
        }
        case ContentType::Boolean: {
            std::uint8_t v;
            if (!in.u8(v)) r.error = ContentError::Truncated;
            else if (v > 1) r.error = ContentError::BadValue;
            else r.content = EventContent(v == 1);
            return r;
        }
        case ContentType::Text: {
            std::uint16_t n;
            if (!in.u16(n)) {
                r.error = ContentError::Truncated;
                return r;
            }
            // The limit comes before the check for missing bytes, so a count of 5000 is TooLarge
            // even when the data is short as well.
            if (n > kMaxTextBytes) {
                r.error = ContentError::TooLarge;
                return r;
            }
            if (n > in.remaining()) {
                r.error = ContentError::Truncated;
                return r;
            }
            // Re-read the bytes through a sub-reader of exactly n bytes.
            std::string_view rest = in.rest();
            // With n = 5 and 8 bytes left, `text` views the first 5 and the reader goes on with
            // the last 3. The view still points into the caller's data, hence the std::string copy
            // made for the content.
            std::string_view text = rest.substr(0, n);
            WireReader tail(rest.substr(n));
            in = tail;
            if (!validUtf8(text)) {
                r.error = ContentError::BadValue;
                return r;
            }
            r.content = EventContent(std::string(text));
            return r;
        }
        case ContentType::Vector: {
            glm::vec3 v;
            if (readVec(in, v, r.error)) r.content = EventContent(v);
            return r;
        }
        case ContentType::Rotation: {
            float x, y, z, w;
            if (!in.f32(x) || !in.f32(y) || !in.f32(z) || !in.f32(w)) {
                r.error = ContentError::Truncated;
                return r;
            }
            if (!finite(x) || !finite(y) || !finite(z) || !finite(w)) {
                r.error = ContentError::BadValue;
                return r;
            }
            // The constructor takes w first, although w comes last on the wire.
            r.content = EventContent(glm::quat(w, x, y, z));
            return r;
        }
        case ContentType::VectorArray: {
            std::uint16_t n;
            if (!in.u16(n)) {
                r.error = ContentError::Truncated;
                return r;
            }
            if (n > kMaxVectorArray) {
                r.error = ContentError::TooLarge;
                return r;
            }
            // One vector is three 4-byte floats. Checking the total before allocating means a
            // count without the bytes behind it reserves no memory, and leaves a non-finite value
            // as the only reason for readVec to fail below.
            if (std::size_t(n) * 12 > in.remaining()) {
                r.error = ContentError::Truncated;
                return r;
            }
            std::vector<glm::vec3> a(n);
            for (auto& v : a)
                if (!readVec(in, v, r.error)) return r;
            r.content = EventContent(std::move(a));
            return r;
        }
    }
    r.error = ContentError::UnknownType;
    return r;
}

ContentResult ContentCodec::decodeAll(std::string_view bytes) {
    WireReader in(bytes);
    auto r = decode(in);
    if (r.ok() && !in.atEnd()) {
        // The content was decoded properly, but it is reset so that a result with an error does
        // not carry a usable value.
        r.content = EventContent();
        r.error = ContentError::TrailingBytes;
    }
    return r;
}

const char* toString(ContentError e) {
    switch (e) {
        case ContentError::None: return "ok";
        case ContentError::Truncated: return "truncated content";
        case ContentError::UnknownType: return "unknown content type";
        case ContentError::TooLarge: return "content too large";
        case ContentError::BadValue: return "bad content value";
        case ContentError::TrailingBytes: return "trailing bytes after content";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace bs::protocol
