#pragma once
// The frame of the room protocol, one per WebSocket binary message:
//   u8  version (kRoomProtocolVersion)
//   u8  op (RoomOp)
//   u32 seq   sequence number of this frame in its direction (0 when unsequenced)
//   u32 ack   cumulative ack: the highest sequence received from the other side
//   ... payload, op-specific
// Little-endian.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/room_op.h"

namespace bs::protocol {

/// A decoded frame; the payload views the decoded buffer.
struct RoomFrame {
    RoomOp op = RoomOp::Ack;
    std::uint32_t seq = 0;
    std::uint32_t ack = 0;
    std::string_view payload;
};

enum class FrameError { None, Truncated, BadVersion, UnknownOp, TooLarge, BadSequence };

struct FrameResult {
    RoomFrame frame;
    FrameError error = FrameError::None;
    bool ok() const { return error == FrameError::None; }
};

/// Encoder and decoder of frames. Stateless.
class RoomFrameCodec {
public:
    static constexpr std::size_t kHeaderBytes = 10;
    /// The largest frame either side accepts.
    static constexpr std::size_t kMaxFrameBytes = 8 * 1024;

    /// A frame with the given header and payload.
    static std::string encode(RoomOp op, std::uint32_t seq, std::uint32_t ack,
                              std::string_view payload);
    /// Rewrites the ack field of an encoded frame in place (replays carry a fresh ack).
    static void patchAck(std::string& frame, std::uint32_t ack);

    /// Checks the header: size, version, known op, seq present exactly when the op
    /// is sequenced. Does not look into the payload.
    static FrameResult decode(std::string_view bytes);

    static bool knownOp(std::uint8_t op);
};

const char* toString(FrameError e);

}  // namespace bs::protocol
