/*
 * Turns a room operation and its payload into the bytes of one frame and back. encode() writes a
 * fixed 10-byte header and appends the payload; decode() reads the same fields in the same order
 * and stops at the first check that fails, leaving the reason in the result. The payload passes
 * through uninspected, so RoomMessages still has to decode it according to the op found here.
 * Nothing is kept between calls: the caller supplies and tracks the sequence and ack numbers.
 */
#include "protocol/room_frame_codec.h"

#include <cstring>

#include "protocol/wire_reader.h"
#include "protocol/wire_writer.h"

namespace bs::protocol {

// Neither the pairing of op and seq nor the size is checked here. The caller passes seq 0 for an
// unsequenced op and a nonzero one otherwise, or decode() answers BadSequence. The longest payload
// decode() takes is 8192 - 10 = 8182 bytes.
std::string RoomFrameCodec::encode(RoomOp op, std::uint32_t seq, std::uint32_t ack,
                                   std::string_view payload) {
    std::string s;
    s.reserve(kHeaderBytes + payload.size());
    WireWriter w(s);
    w.u8(kRoomProtocolVersion);
    w.u8(static_cast<std::uint8_t>(op));
    w.u32(seq);
    w.u32(ack);
    w.bytes(payload);
    return s;
}

void RoomFrameCodec::patchAck(std::string& frame, std::uint32_t ack) {
    if (frame.size() < kHeaderBytes) return;
    // The ack starts at offset 6, after 1 byte of version, 1 of op and 4 of seq. Only its 4 bytes
    // change, so a stored frame keeps its seq and payload; a change to the header layout must
    // change this offset too.
    std::memcpy(frame.data() + 6, &ack, 4);
}

// A new RoomOp must be added to this list, or decode() refuses its frames as UnknownOp. The cast
// is defined for every byte value because the enum has a fixed underlying type.
bool RoomFrameCodec::knownOp(std::uint8_t op) {
    switch (static_cast<RoomOp>(op)) {
        case RoomOp::Hello:
        case RoomOp::Resume:
        case RoomOp::JoinLobby:
        case RoomOp::JoinRandomRoom:
        case RoomOp::CreateRoom:
        case RoomOp::JoinOrCreateRoom:
        case RoomOp::JoinRoom:
        case RoomOp::SetRoomProperties:
        case RoomOp::LeaveRoom:
        case RoomOp::RaiseEvent:
        case RoomOp::Disconnect:
        case RoomOp::Ack:
        case RoomOp::Connected:
        case RoomOp::Resumed:
        case RoomOp::JoinedLobby:
        case RoomOp::RandomJoinFailed:
        case RoomOp::CreatedRoom:
        case RoomOp::JoinedRoom:
        case RoomOp::LeftRoom:
        case RoomOp::PlayerEntered:
        case RoomOp::PlayerLeft:
        case RoomOp::Event:
        case RoomOp::OperationFailed:
        case RoomOp::RoomPropertiesChanged:
        case RoomOp::Disconnected:
            return true;
    }
    return false;
}

FrameResult RoomFrameCodec::decode(std::string_view bytes) {
    FrameResult r;
    if (bytes.size() > kMaxFrameBytes) {
        r.error = FrameError::TooLarge;
        return r;
    }
    WireReader in(bytes);
    std::uint8_t version, op;
    // The whole header is read before any field is judged, so a 5-byte frame of another version is
    // reported as Truncated, not BadVersion.
    if (!in.u8(version) || !in.u8(op) || !in.u32(r.frame.seq) || !in.u32(r.frame.ack)) {
        r.error = FrameError::Truncated;
        return r;
    }
    if (version != kRoomProtocolVersion) {
        r.error = FrameError::BadVersion;
        return r;
    }
    // Must come before isSequenced(), which answers true for any value it does not name, unknown
    // ops included.
    if (!knownOp(op)) {
        r.error = FrameError::UnknownOp;
        return r;
    }
    r.frame.op = static_cast<RoomOp>(op);
    // Both directions of the mismatch fail: an Ack with seq 5 and an Event with seq 0 are each a
    // BadSequence.
    if (isSequenced(r.frame.op) != (r.frame.seq != 0)) {
        r.error = FrameError::BadSequence;
        return r;
    }
    // A view into `bytes`, not a copy: the caller keeps that buffer alive while it uses the
    // payload. An empty payload is accepted here.
    r.frame.payload = in.rest();
    return r;
}

const char* toString(FrameError e) {
    switch (e) {
        case FrameError::None: return "ok";
        case FrameError::Truncated: return "truncated frame";
        case FrameError::BadVersion: return "unsupported protocol version";
        case FrameError::UnknownOp: return "unknown operation";
        case FrameError::TooLarge: return "frame too large";
        case FrameError::BadSequence: return "bad sequence number";
    }
    return "?";
}

const char* toString(RoomError e) {
    switch (e) {
        case RoomError::None: return "ok";
        case RoomError::NoMatchFound: return "no match found";
        case RoomError::RoomFull: return "room full";
        case RoomError::RoomClosed: return "room closed";
        case RoomError::RoomNotFound: return "room not found";
        case RoomError::RoomExists: return "room already exists";
        case RoomError::NotInRoom: return "not in a room";
        case RoomError::AlreadyInRoom: return "already in a room";
        case RoomError::ReservedEventCode: return "event codes of 200 and above are reserved";
        case RoomError::BadContent: return "malformed event content";
        case RoomError::InvalidRequest: return "invalid request";
        case RoomError::NotInLobbyState: return "operation not allowed in this state";
        case RoomError::InsufficientCoins: return "not enough coins for this table";
        case RoomError::EventRefused: return "event refused";
        case RoomError::PropertyLocked: return "this room property cannot change";
        case RoomError::NotReady: return "both players must be ready first";
    }
    // Reached for a number without an enumerator, which can happen because decoding a FailedMsg
    // casts the received code unchecked.
    return "?";
}

const char* toString(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::None: return "none";
        case DisconnectCause::ClientDisconnect: return "client disconnected";
        case DisconnectCause::AuthenticationFailed: return "authentication failed";
        case DisconnectCause::ProtocolError: return "protocol error";
        case DisconnectCause::MessageTooBig: return "message too big";
        case DisconnectCause::RateLimited: return "message rate limit exceeded";
        case DisconnectCause::QueueOverflow: return "outgoing queue overflow";
        case DisconnectCause::ReplayOverflow: return "replay buffer overflow";
        case DisconnectCause::ResumeTimedOut: return "resume window expired";
        case DisconnectCause::ResumeRefused: return "resume refused";
        case DisconnectCause::ServerShutdown: return "server shutting down";
        case DisconnectCause::ConnectionLost: return "connection lost";
        case DisconnectCause::BackgroundTimeout: return "background timeout";
        case DisconnectCause::VersionMismatch: return "version mismatch";
        case DisconnectCause::Replaced: return "session resumed elsewhere";
    }
    return "?";
}

}  // namespace bs::protocol
