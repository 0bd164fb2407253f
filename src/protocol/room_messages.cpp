/*
 * Converts each message struct of the room protocol to its payload bytes and back. Every encoder
 * runs through build() and every decoder through parse(), with small read and write helpers for
 * the parts that several messages share. The bytes carry no field names or tags, so a decoder must
 * read exactly the fields its encoder wrote, in the same order; change the two together. A payload
 * does not say which message it is, so the caller picks the struct from the frame's op. When a
 * decoder returns false, the struct may be partly filled and must not be used.
 */
#include "protocol/room_messages.h"

#include "protocol/content_codec.h"
#include "protocol/wire_reader.h"
#include "protocol/wire_writer.h"

namespace bs::protocol {

namespace {

// The map iterates in key order, so equal property sets are written with their keys in the same
// order. The count must stay within kMaxPropertyKeys, or readProps() refuses the payload.
void writeProps(WireWriter& w, const RoomProperties& props) {
    w.u16(static_cast<std::uint16_t>(props.size()));
    for (auto& [k, v] : props) {
        w.str(k);
        ContentCodec::encode(v, w);
    }
}

// Copies the text out of the reader's view, so the decoded message does not depend on the payload
// buffer. On failure `out` keeps its old value.
bool readString(WireReader& r, std::string& out, std::size_t max) {
    std::string_view s;
    if (!r.str(s, max)) return false;
    out.assign(s);
    return true;
}

bool readProps(WireReader& r, RoomProperties& props) {
    std::uint16_t n;
    // A count of 32 passes and 33 fails before any entry is read.
    if (!r.u16(n) || n > kMaxPropertyKeys) return false;
    props.clear();
    for (std::uint16_t i = 0; i < n; ++i) {
        std::string key;
        if (!readString(r, key, kMaxKeyBytes) || key.empty()) return false;
        auto c = ContentCodec::decode(r);
        if (!c.ok()) return false;
        // emplace() does not overwrite, so a key that occurs twice makes the whole payload
        // malformed instead of letting one value win.
        if (!props.emplace(std::move(key), std::move(c.content)).second) return false;
    }
    return true;
}

void writeKeys(WireWriter& w, const std::vector<std::string>& keys) {
    w.u16(static_cast<std::uint16_t>(keys.size()));
    for (auto& k : keys) w.str(k);
}

bool readKeys(WireReader& r, std::vector<std::string>& keys) {
    std::uint16_t n;
    if (!r.u16(n) || n > kMaxPropertyKeys) return false;
    // Resized only after the count check, so a count such as 65535 never leads to an allocation.
    keys.resize(n);
    for (auto& k : keys)
        if (!readString(r, k, kMaxKeyBytes)) return false;
    return true;
}

void writeOptions(WireWriter& w, const RoomOptionsMsg& o) {
    w.u8(o.maxPlayers);
    // Bit 0 is visible and bit 1 is open: a hidden but open room gives 2, a visible and open one
    // 3. RoomInfoMsg packs its flags the same way.
    w.u8((o.visible ? 1 : 0) | (o.open ? 2 : 0));
    writeProps(w, o.customProperties);
    writeKeys(w, o.lobbyProperties);
}

bool readOptions(WireReader& r, RoomOptionsMsg& o) {
    std::uint8_t flags;
    // Only the two low bits have a meaning, so a flags byte of 4 or more is refused. A new flag
    // needs this bound raised here and in the RoomInfoMsg decoder.
    if (!r.u8(o.maxPlayers) || !r.u8(flags) || flags > 3) return false;
    o.visible = flags & 1;
    o.open = flags & 2;
    // The && chain also fixes the reading order: properties first, then lobby keys, as
    // writeOptions() wrote them.
    return readProps(r, o.customProperties) && readKeys(r, o.lobbyProperties);
}

void writePlayer(WireWriter& w, const PlayerInfo& p) {
    w.u32(p.actorNr);
    w.str(p.userId);
    w.str(p.nickname);
}

bool readPlayer(WireReader& r, PlayerInfo& p) {
    return r.u32(p.actorNr) && readString(r, p.userId, kMaxNameBytes) &&
           readString(r, p.nickname, kMaxNameBytes);
}

template <class F>
std::string build(F&& f) {
    std::string s;
    WireWriter w(s);
    f(w);
    return s;
}

// Runs `f` over the payload and then demands that nothing is left and no read failed. This is
// where trailing bytes are refused for all messages, so the decoders need no check of their own.
template <class F>
bool parse(std::string_view p, F&& f) {
    WireReader r(p);
    return f(r) && r.atEnd() && !r.failed();
}

}  // namespace

std::string RoomMessages::encode(const HelloMsg& m) {
    return build([&](WireWriter& w) {
        w.str(m.appVersion);
        w.str(m.username);
        w.str(m.token);
        w.str(m.nickname);
    });
}
// Checks form and length only; whether the token belongs to the username is left to the caller.
// The token has its own, larger limit of 256 bytes against 128 for the other fields.
bool RoomMessages::decode(std::string_view p, HelloMsg& m) {
    return parse(p, [&](WireReader& r) {
        return readString(r, m.appVersion, kMaxNameBytes) &&
               readString(r, m.username, kMaxNameBytes) &&
               readString(r, m.token, kMaxTokenBytes) && readString(r, m.nickname, kMaxNameBytes);
    });
}

std::string RoomMessages::encode(const ResumeMsg& m) {
    return build([&](WireWriter& w) {
        w.str(m.resumeKey);
        w.u32(m.lastSent);
    });
}
bool RoomMessages::decode(std::string_view p, ResumeMsg& m) {
    return parse(p, [&](WireReader& r) {
        if (!readString(r, m.resumeKey, kMaxTokenBytes)) return false;
        // Older clients end after the key.
        m.lastSent = 0;
        // The end of the payload is tested first, so a missing number counts as 0. Once any byte
        // follows the key, a full u32 is required: 1 to 3 bytes fail there, and more than 4 fail
        // in parse().
        return r.atEnd() || r.u32(m.lastSent);
    });
}

std::string RoomMessages::encode(const CreateRoomMsg& m) {
    return build([&](WireWriter& w) {
        w.str(m.name);
        writeOptions(w, m.options);
    });
}
// An empty name decodes successfully. The payload does not tell CreateRoom from JoinOrCreateRoom,
// so the caller must apply the rule on empty names by op.
bool RoomMessages::decode(std::string_view p, CreateRoomMsg& m) {
    return parse(p, [&](WireReader& r) {
        return readString(r, m.name, kMaxNameBytes) && readOptions(r, m.options);
    });
}

std::string RoomMessages::encode(const JoinRoomMsg& m) {
    return build([&](WireWriter& w) { w.str(m.name); });
}
bool RoomMessages::decode(std::string_view p, JoinRoomMsg& m) {
    return parse(p, [&](WireReader& r) { return readString(r, m.name, kMaxNameBytes); });
}

std::string RoomMessages::encode(const PropertiesMsg& m) {
    return build([&](WireWriter& w) { writeProps(w, m.properties); });
}
bool RoomMessages::decode(std::string_view p, PropertiesMsg& m) {
    return parse(p, [&](WireReader& r) { return readProps(r, m.properties); });
}

std::string RoomMessages::encode(const RaiseEventMsg& m) {
    return build([&](WireWriter& w) {
        w.u8(m.code);
        ContentCodec::encode(m.content, w);
    });
}
// The content is moved into the message only once it has decoded without error. Whether the code
// and content suit the match is not judged here.
bool RoomMessages::decode(std::string_view p, RaiseEventMsg& m) {
    return parse(p, [&](WireReader& r) {
        if (!r.u8(m.code)) return false;
        auto c = ContentCodec::decode(r);
        if (!c.ok()) return false;
        m.content = std::move(c.content);
        return true;
    });
}

std::string RoomMessages::encode(const ConnectedMsg& m) {
    return build([&](WireWriter& w) {
        w.str(m.userId);
        w.str(m.resumeKey);
        w.u32(m.resumeWindowMs);
    });
}
bool RoomMessages::decode(std::string_view p, ConnectedMsg& m) {
    return parse(p, [&](WireReader& r) {
        return readString(r, m.userId, kMaxNameBytes) &&
               readString(r, m.resumeKey, kMaxTokenBytes) && r.u32(m.resumeWindowMs);
    });
}

std::string RoomMessages::encode(const RoomInfoMsg& m) {
    return build([&](WireWriter& w) {
        w.str(m.name);
        w.u8(m.maxPlayers);
        w.u8((m.visible ? 1 : 0) | (m.open ? 2 : 0));
        writeProps(w, m.customProperties);
        writeKeys(w, m.lobbyProperties);
        w.u32(m.masterActorNr);
        w.u32(m.ownActorNr);
        w.u16(static_cast<std::uint16_t>(m.players.size()));
        for (auto& pl : m.players) writePlayer(w, pl);
    });
}
bool RoomMessages::decode(std::string_view p, RoomInfoMsg& m) {
    return parse(p, [&](WireReader& r) {
        std::uint8_t flags;
        std::uint16_t n;
        if (!readString(r, m.name, kMaxNameBytes) || !r.u8(m.maxPlayers) || !r.u8(flags) ||
            flags > 3)
            return false;
        m.visible = flags & 1;
        m.open = flags & 2;
        // The player count is checked before the list is resized: 16 players pass, 17 fail. It is
        // not compared with maxPlayers, which is a separate field.
        if (!readProps(r, m.customProperties) || !readKeys(r, m.lobbyProperties) ||
            !r.u32(m.masterActorNr) || !r.u32(m.ownActorNr) || !r.u16(n) ||
            n > kMaxPlayersPerRoom)
            return false;
        m.players.resize(n);
        for (auto& pl : m.players)
            if (!readPlayer(r, pl)) return false;
        return true;
    });
}

std::string RoomMessages::encode(const PlayerEnteredMsg& m) {
    return build([&](WireWriter& w) { writePlayer(w, m.player); });
}
bool RoomMessages::decode(std::string_view p, PlayerEnteredMsg& m) {
    return parse(p, [&](WireReader& r) { return readPlayer(r, m.player); });
}

std::string RoomMessages::encode(const PlayerLeftMsg& m) {
    return build([&](WireWriter& w) {
        w.u32(m.actorNr);
        w.u8(static_cast<std::uint8_t>(m.reason));
    });
}
bool RoomMessages::decode(std::string_view p, PlayerLeftMsg& m) {
    return parse(p, [&](WireReader& r) {
        std::uint8_t reason;
        // 2 is the highest LeaveReason, so the cast below yields a named value. A new reason needs
        // this bound raised, or its messages are refused.
        if (!r.u32(m.actorNr) || !r.u8(reason) || reason > 2) return false;
        m.reason = static_cast<LeaveReason>(reason);
        return true;
    });
}

std::string RoomMessages::encode(const EventMsg& m) {
    return build([&](WireWriter& w) {
        w.u32(m.senderActorNr);
        w.u8(m.code);
        ContentCodec::encode(m.content, w);
    });
}
// Must produce the same layout as encode(EventMsg), since the same decoder reads both. The bytes
// are added as they stand and must hold exactly one encoded content. For a 20-byte content the
// payload is 4 + 1 + 20 = 25 bytes.
std::string RoomMessages::encodeEvent(std::uint32_t senderActorNr, std::uint8_t code,
                                      std::string_view contentBytes) {
    return build([&](WireWriter& w) {
        w.u32(senderActorNr);
        w.u8(code);
        w.bytes(contentBytes);
    });
}
bool RoomMessages::decode(std::string_view p, EventMsg& m) {
    return parse(p, [&](WireReader& r) {
        if (!r.u32(m.senderActorNr) || !r.u8(m.code)) return false;
        auto c = ContentCodec::decode(r);
        if (!c.ok()) return false;
        m.content = std::move(c.content);
        return true;
    });
}

std::string RoomMessages::encode(const FailedMsg& m) {
    return build([&](WireWriter& w) {
        w.u8(static_cast<std::uint8_t>(m.op));
        w.u16(static_cast<std::uint16_t>(m.error));
        w.str(m.message);
    });
}
bool RoomMessages::decode(std::string_view p, FailedMsg& m) {
    return parse(p, [&](WireReader& r) {
        std::uint8_t op;
        std::uint16_t err;
        if (!r.u8(op) || !r.u16(err) || !readString(r, m.message, kMaxMessageText)) return false;
        // Op and error are cast without a range check, so an unfamiliar code still decodes and its
        // message text gets through. Code that switches on them must handle values without an
        // enumerator; toString() gives "?" for such an error.
        m.op = static_cast<RoomOp>(op);
        m.error = static_cast<RoomError>(err);
        return true;
    });
}

std::string RoomMessages::encode(const DisconnectedMsg& m) {
    return build([&](WireWriter& w) {
        w.u16(static_cast<std::uint16_t>(m.cause));
        w.str(m.message);
    });
}
bool RoomMessages::decode(std::string_view p, DisconnectedMsg& m) {
    return parse(p, [&](WireReader& r) {
        std::uint16_t c;
        if (!r.u16(c) || !readString(r, m.message, kMaxMessageText)) return false;
        // Not range-checked either, so a disconnect with an unfamiliar cause is still delivered.
        m.cause = static_cast<DisconnectCause>(c);
        return true;
    });
}

}  // namespace bs::protocol
