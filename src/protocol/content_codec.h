#pragma once
// Wire encoding of event contents: a one-byte type tag, then the value.
//   none:          tag
//   integer:       tag, i32
//   boolean:       tag, u8 (0 or 1)
//   text:          tag, u16 byte count, UTF-8 bytes
//   vector:        tag, 3 x f32
//   rotation:      tag, 4 x f32 (x, y, z, w)
//   vector array:  tag, u16 count, count x 3 x f32
// All numbers little-endian.

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/event_content.h"
#include "protocol/wire_reader.h"
#include "protocol/wire_writer.h"

namespace bs::protocol {

/// Why a content was refused.
enum class ContentError {
    None,
    Truncated,    ///< the bytes end inside the value
    UnknownType,  ///< the type tag names no content type
    TooLarge,     ///< a text or array beyond the limits below
    BadValue,     ///< a boolean other than 0/1, a non-finite float, text not UTF-8
    TrailingBytes ///< bytes left after a whole content (decodeAll only)
};

/// A decoded content, or why there is none.
struct ContentResult {
    EventContent content;
    ContentError error = ContentError::None;
    bool ok() const { return error == ContentError::None; }
};

/// Encoder and decoder of contents. Stateless.
class ContentCodec {
public:
    static constexpr std::size_t kMaxTextBytes = 4096;
    /// Far above the 48 entries of a snapshot, and fits the 8 KiB frame cap.
    static constexpr std::size_t kMaxVectorArray = 256;

    /// None when `content` may travel: every float finite, text and arrays
    /// within the limits above (BadValue or TooLarge otherwise).
    static ContentError validate(const EventContent& content);

    /// Appends the encoding of `content`, or refuses it (see validate) and
    /// appends nothing: a NaN or infinite float never leaves this device.
    static ContentError encode(const EventContent& content, WireWriter& out);
    /// The encoding of `content`; empty when refused (a valid encoding always
    /// has at least its type tag).
    static std::string encode(const EventContent& content);

    /// Reads one content from `in`; refuses malformed or oversized values
    /// without reading past the data.
    static ContentResult decode(WireReader& in);
    /// Decodes `bytes` as exactly one content.
    static ContentResult decodeAll(std::string_view bytes);
};

/// A short name of the error, for logs and error frames.
const char* toString(ContentError e);

}  // namespace bs::protocol
