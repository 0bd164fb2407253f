/*
 * Turns a received byte stream into WebSocket events. Bytes enter in_ through prepare and commit,
 * or through feed; next() then checks one frame header at a time, unmasks the payload in place and
 * moves pos_ past the frame. Unfragmented payloads are handed out as views into in_, while
 * fragments are gathered in message_ until the final one arrives. Control frames may come between
 * fragments and leave message_ alone. The first error is stored in failed_ and ends parsing for
 * good.
 */
#include "server/core/ws_frame_parser.h"

#include <cstring>

namespace bs::server {

namespace {

enum : std::uint8_t {
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA,
};

constexpr std::size_t kMaxControlPayload = 125;

void unmask(std::uint8_t* data, std::size_t len, const std::uint8_t key[4]) {
    // Eight bytes at a time; the key repeats every four, so a doubled key
    // lines up with every eight-byte step.
    std::uint8_t k8[8] = {key[0], key[1], key[2], key[3], key[0], key[1], key[2], key[3]};
    // Key and data are loaded with the same memcpy, so the XOR gives the same bytes on either byte
    // order, and data needs no alignment.
    std::uint64_t k;
    std::memcpy(&k, k8, 8);
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        w ^= k;
        std::memcpy(data + i, &w, 8);
    }
    // At most seven bytes are left. i is a multiple of eight here, so i & 3 starts again at
    // key[0].
    for (; i < len; ++i) data[i] ^= key[i & 3];
}

bool validCloseCode(std::uint16_t c) {
    if (c >= 3000 && c <= 4999) return true;  // libraries' and applications' own
    if (c < 1000 || c > 1014) return false;
    // 1004 is reserved; 1005 and 1006 must never be sent on the wire.
    return c != 1004 && c != 1005 && c != 1006;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms of code
        // points below 0x80.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;  // continuation byte first, overlong lead, or past U+10FFFF
        }
        // The lead byte and its extra bytes must all be there: E2 82 alone has n - i = 2 and extra
        // = 2, so it is refused before the loop could read past the end.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form,
        // and ED A0 80 to 0xD800, a surrogate.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

WsFrameParser::WsFrameParser(WsRole role, std::size_t maxMessageBytes)
    : role_(role), maxMessage_(maxMessageBytes) {}

std::span<std::uint8_t> WsFrameParser::prepare(std::size_t minBytes) {
    if (pos_ > 0) {
        // Keep the unparsed tail at the front, so the buffer never holds
        // more than one partial frame plus one read.
        std::memmove(in_.data(), in_.data() + pos_, used_ - pos_);
        used_ -= pos_;
        pos_ = 0;
    }
    // in_.size() is the room available and used_ the part filled with received bytes. The resize
    // may move the buffer, which is one reason earlier views and spans end here.
    if (in_.size() - used_ < minBytes) in_.resize(used_ + minBytes);
    return {in_.data() + used_, in_.size() - used_};
}

void WsFrameParser::commit(std::size_t n) {
    // More than prepare() offered is a caller's bug; never step past the buffer.
    used_ += std::min(n, in_.size() - used_);
}

void WsFrameParser::feed(std::span<const std::uint8_t> bytes) {
    auto room = prepare(bytes.size());
    if (!bytes.empty()) std::memcpy(room.data(), bytes.data(), bytes.size());
    commit(bytes.size());
}

void WsFrameParser::shrink() {
    // A partial frame still waiting in in_ keeps the buffer; it is released only when everything
    // received has been parsed.
    if (pos_ == used_) {
        pos_ = used_ = 0;
        std::vector<std::uint8_t>().swap(in_);
    }
    // While a fragmented message is open, message_ holds its earlier parts and must stay.
    if (!fragmented_) std::string().swap(message_);
}

WsEvent WsFrameParser::fail(std::uint16_t code, const char* why) {
    // Storing the error is what makes failed() true and every later next() return it again.
    failed_.kind = WsEvent::Kind::Error;
    failed_.closeCode = code;
    failed_.why = why;
    return failed_;
}

WsEvent WsFrameParser::next() {
    if (failed()) return failed_;
    // A reassembled message handed out by the last call is done with now.
    if (!fragmented_ && !message_.empty()) message_.clear();
    for (;;) {
        std::size_t avail = used_ - pos_;
        // An empty event means NeedMore. pos_ has not moved, so the next call reads this header
        // again from its first byte.
        if (avail < 2) return {};
        std::uint8_t* p = in_.data() + pos_;
        bool fin = (p[0] & 0x80) != 0;
        std::uint8_t opcode = p[0] & 0x0F;
        bool masked = (p[1] & 0x80) != 0;
        std::uint64_t len = p[1] & 0x7F;

        // Everything the first two bytes can tell is checked before waiting
        // for the rest, so a bad header is refused at once.
        if (p[0] & 0x70) return fail(ws_close::kProtocolError, "reserved bits set");
        bool control = opcode >= 8;
        if (control) {
            if (opcode != kClose && opcode != kPing && opcode != kPong)
                return fail(ws_close::kProtocolError, "unknown opcode");
            if (!fin) return fail(ws_close::kProtocolError, "fragmented control frame");
            if (len > kMaxControlPayload)
                return fail(ws_close::kProtocolError, "control frame over 125 bytes");
        } else if (opcode == kContinuation) {
            if (!fragmented_) return fail(ws_close::kProtocolError, "continuation without a start");
        } else if (opcode == kText || opcode == kBinary) {
            if (fragmented_)
                return fail(ws_close::kProtocolError, "new message inside a fragmented one");
        } else {
            return fail(ws_close::kProtocolError, "unknown opcode");
        }
        if (role_ == WsRole::Server && !masked)
            return fail(ws_close::kProtocolError, "unmasked client frame");
        if (role_ == WsRole::Client && masked)
            return fail(ws_close::kProtocolError, "masked server frame");

        std::size_t head = 2;
        if (len == 126) {
            if (avail < 4) return {};
            // Lengths are big-endian: the bytes 01 2C give 300. A value below 126 would have
            // fitted in the second header byte, so it is refused.
            len = (std::uint64_t(p[2]) << 8) | p[3];
            head = 4;
            if (len < 126) return fail(ws_close::kProtocolError, "length not minimally encoded");
        } else if (len == 127) {
            if (avail < 10) return {};
            len = 0;
            for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
            head = 10;
            if (len >> 63) return fail(ws_close::kProtocolError, "length over 2^63");
            if (len <= 0xFFFF) return fail(ws_close::kProtocolError, "length not minimally encoded");
        }
        // Fragments count together: with maxMessage_ at 8192 and 8000 bytes gathered, a
        // continuation may bring at most 192. Control frames skip this, having their own limit and
        // never being added to message_.
        if (!control) {
            // message_.size() never exceeds maxMessage_, so this cannot wrap.
            std::size_t allowed = maxMessage_ - (opcode == kContinuation ? message_.size() : 0);
            if (len > allowed) return fail(ws_close::kTooBig, "message too big");
        }
        // From here len <= max(maxMessage_, 125): a size_t, and the sums below
        // are compared by subtraction from what is there.
        std::size_t payloadLen = static_cast<std::size_t>(len);
        std::size_t maskLen = masked ? 4 : 0;
        // avail is at least head by the checks above, and the second subtraction runs only once
        // the mask is known to fit, so neither can wrap.
        if (avail - head < maskLen || avail - head - maskLen < payloadLen) return {};

        std::uint8_t* payload = p + head + maskLen;
        // Unmasking overwrites the buffer, and a second pass would mask the bytes again. It
        // therefore waits until the whole frame is present, and pos_ moves past the frame right
        // after.
        if (masked) unmask(payload, payloadLen, p + head);
        pos_ += head + maskLen + payloadLen;
        std::string_view data(reinterpret_cast<const char*>(payload), payloadLen);

        WsEvent e;
        switch (opcode) {
            case kPing:
                e.kind = WsEvent::Kind::Ping;
                e.payload = data;
                return e;
            case kPong:
                e.kind = WsEvent::Kind::Pong;
                e.payload = data;
                return e;
            case kClose:
                e.kind = WsEvent::Kind::Close;
                if (data.empty()) {
                    // Set here without validCloseCode, which refuses 1005 when a peer actually
                    // sends it.
                    e.closeCode = 1005;  // no status given
                    return e;
                }
                if (data.size() == 1) return fail(ws_close::kProtocolError, "close frame of one byte");
                // The code is big-endian, so 03 E8 is 1000. The casts to unsigned keep a byte of
                // 0x80 or more from being sign-extended.
                e.closeCode = static_cast<std::uint16_t>(
                    (static_cast<std::uint8_t>(data[0]) << 8) | static_cast<std::uint8_t>(data[1]));
                if (!validCloseCode(e.closeCode))
                    return fail(ws_close::kProtocolError, "invalid close code");
                e.payload = data.substr(2);
                if (!isValidUtf8(e.payload))
                    return fail(ws_close::kInvalidData, "close reason is not UTF-8");
                return e;
            case kContinuation:
                message_.append(data);
                // A fragment that is not the last gives no event of its own; the loop goes on to
                // the next frame in the buffer.
                if (!fin) continue;
                fragmented_ = false;
                e.binary = fragmentBinary_;
                // The view now points into message_, which is why the text is cleared at the start
                // of the following call and not here.
                data = message_;
                break;
            default:  // text or binary
                if (!fin) {
                    fragmented_ = true;
                    // Continuation frames carry no type, so the first fragment's is kept for the
                    // finished message.
                    fragmentBinary_ = opcode == kBinary;
                    message_.assign(data);
                    continue;
                }
                e.binary = opcode == kBinary;
                break;
        }
        // Checked on the whole message only, since a fragment may end in the middle of a
        // character.
        if (!e.binary && !isValidUtf8(data))
            return fail(ws_close::kInvalidData, "text message is not UTF-8");
        e.kind = WsEvent::Kind::Message;
        e.payload = data;
        return e;
    }
}

}  // namespace bs::server
