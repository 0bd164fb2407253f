#pragma once
// WebSocket framing (RFC 6455) as a pure byte parser: bytes go in, whole
// messages, control frames or one close code come out. No socket, no clock,
// no allocation beyond its input buffer and one message being reassembled,
// so it can be fed any byte stream cut anywhere (the fuzzer does).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs::server {

/// Which end of the connection the parser reads for. A server reads client
/// frames, which must be masked; a client reads server frames, which must not.
enum class WsRole { Server, Client };

/// Close codes the parser and its users send.
namespace ws_close {
constexpr std::uint16_t kNormal = 1000;
constexpr std::uint16_t kGoingAway = 1001;
constexpr std::uint16_t kProtocolError = 1002;
constexpr std::uint16_t kInvalidData = 1007;  ///< text or close reason that is not UTF-8
constexpr std::uint16_t kPolicy = 1008;
constexpr std::uint16_t kTooBig = 1009;
}  // namespace ws_close

/// What one call of WsFrameParser::next() found.
struct WsEvent {
    enum class Kind : std::uint8_t {
        NeedMore,  ///< no whole frame in the buffer yet
        Message,   ///< a whole text or binary message (fragments joined)
        Ping,
        Pong,
        Close,     ///< the peer's close frame (closeCode 1005 when it gave none)
        Error,     ///< broken framing: send a close with closeCode and stop reading
    };
    Kind kind = Kind::NeedMore;
    bool binary = false;        ///< Message: binary (else text, checked to be UTF-8)
    std::string_view payload;   ///< Message, Ping, Pong: the bytes; Close: the reason
    std::uint16_t closeCode = 0;///< Close: the peer's code; Error: the code to answer with
    const char* why = "";       ///< Error: a short reason for the log and the close frame
};

/// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or
/// code points past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// Incremental WebSocket frame parser over its own input buffer.
///
///     auto room = parser.prepare(4096);   // read into room.data(), up to room.size()
///     parser.commit(n);
///     for (auto e = parser.next(); e.kind != WsEvent::Kind::NeedMore; e = parser.next()) ...
///
/// Every length is checked before it is added or used as an offset, so no
/// header can make the parser read or write outside its buffer. After an
/// Error every later next() returns the same Error.
class WsFrameParser {
public:
    /// `maxMessageBytes`: the largest message (all fragments together) accepted;
    /// a longer one is an Error with close code 1009 as soon as its header shows it.
    WsFrameParser(WsRole role, std::size_t maxMessageBytes);

    /// Writable space of at least `minBytes` after the unparsed input. Valid
    /// until the next call of any member.
    std::span<std::uint8_t> prepare(std::size_t minBytes);
    /// Marks `n` bytes of the space from prepare() as received.
    void commit(std::size_t n);
    /// prepare + copy + commit.
    void feed(std::span<const std::uint8_t> bytes);

    /// The next event. Views in it stay valid until the next call of any member.
    WsEvent next();

    /// Bytes received and not yet parsed (a partial frame).
    std::size_t buffered() const { return used_ - pos_; }
    /// Drops the input buffer's spare capacity (for sockets gone idle).
    void shrink();
    /// Throws away every byte received and not parsed (after an Error, while
    /// the socket is drained before it closes).
    void discard() { pos_ = used_ = 0; }
    bool failed() const { return failed_.kind == WsEvent::Kind::Error; }

private:
    WsEvent fail(std::uint16_t code, const char* why);

    WsRole role_;
    std::size_t maxMessage_;
    std::vector<std::uint8_t> in_;
    std::size_t pos_ = 0;   ///< first unparsed byte
    std::size_t used_ = 0;  ///< end of received bytes
    std::string message_;   ///< fragments of the message being reassembled
    bool fragmented_ = false;
    bool fragmentBinary_ = false;
    WsEvent failed_;
};

}  // namespace bs::server
