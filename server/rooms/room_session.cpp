#include "server/rooms/room_session.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "protocol/content_codec.h"
#include "protocol/event_code.h"
#include "server/core/metrics.h"
#include "server/rooms/room.h"
#include "server/rooms/room_service.h"

namespace bs::server::rooms {

namespace asio = boost::asio;
using namespace protocol;
using Clock = std::chrono::steady_clock;

namespace {
/// The room property that makes a room a match room at that table.
const std::string kTableProperty = "tbl";
/// Replay buffer capacity a seat keeps once everything is acknowledged.
constexpr std::size_t kKeptReplayBytes = 64 * 1024;

/// A different seed for each seat's ack counts (never 0, which xorshift keeps).
std::uint32_t nextAckSeed() {
    static std::atomic<std::uint32_t> next{0};
    return (next.fetch_add(0x9e3779b9u, std::memory_order_relaxed) + 0x9e3779b9u) | 1u;
}
}  // namespace

RoomSession::RoomSession(RoomService& service, Strand strand, std::string userId,
                         std::string nickname, std::string resumeKey)
    : service_(service),
      strand_(std::move(strand)),
      userId_(std::move(userId)),
      nickname_(std::move(nickname)),
      resumeKey_(std::move(resumeKey)),
      resumeTimer_(strand_),
      ackTimer_(strand_),
      rng_(nextAckSeed()) {
    drawAckAfter();
}

RoomSession::~RoomSession() = default;

// ---------------------------------------------------------------- sockets

void RoomSession::start(std::shared_ptr<RoomConnection> conn) {
    conn_ = std::move(conn);
    ConnectedMsg m;
    m.userId = userId_;
    m.resumeKey = resumeKey_;
    m.resumeWindowMs = static_cast<std::uint32_t>(service_.settings().resumeWindow.count());
    sendSequenced(RoomOp::Connected, RoomMessages::encode(m));
}

void RoomSession::resume(std::shared_ptr<RoomConnection> conn, std::uint32_t clientAck,
                         std::uint32_t lastSent) {
    if (ended_) {
        conn->fail(DisconnectCause::ResumeRefused, "resume refused: the seat has ended");
        return;
    }
    if (clientAck > outSeq_) {
        conn->fail(DisconnectCause::ResumeRefused, "resume refused: acknowledges unsent frames");
        return;
    }
    if (!replay_.empty() && replay_.front().seq > clientAck + 1) {
        // Frames the client never got are gone: it can only start over.
        conn->fail(DisconnectCause::ReplayOverflow, "resume refused: replay buffer overflowed");
        return;
    }
    if (conn_) {
        // The old socket may linger half-open after a network switch: detach
        // it first so its goodbye does not end the seat being resumed.
        auto old = std::move(conn_);
        conn_.reset();
        old->setSession(nullptr);
        old->fail(DisconnectCause::Replaced, "session resumed on another connection");
    }
    resumeTimer_.cancel();
    conn_ = std::move(conn);
    // What it resends now was sent before the break: at 62.5 snapshots a
    // second a few seconds of shot are hundreds of frames at once, which
    // must not read as a flood. No more than a seat may keep is granted.
    if (lastSent > inSeq_)
        conn_->grantBacklog(lastSent, std::min<std::size_t>(lastSent - inSeq_,
                                                            service_.settings().replayFrames));
    conn_->setSession(shared_from_this());
    takeAck(clientAck);
    conn_->send(std::make_shared<const std::string>(
        RoomFrameCodec::encode(RoomOp::Resumed, 0, inSeq_, {})));
    ackSent_ = inSeq_;
    std::size_t at = replayHead_;
    for (auto& s : replay_) {
        conn_->send(std::make_shared<const std::string>(replayData_, at, s.size));
        at += s.size;
    }
    spdlog::info("rooms: {} resumed; {} frames replayed", userId_, replay_.size());
}

void RoomSession::connectionLost(const std::shared_ptr<RoomConnection>& conn) {
    if (ended_ || conn != conn_) return;
    conn_.reset();
    auto window = service_.settings().resumeWindow;
    if (window.count() == 0) {
        return end(DisconnectCause::ResumeTimedOut, "connection lost", LeaveReason::TimedOut);
    }
    resumeTimer_.expires_after(window);
    resumeTimer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->conn_ || self->ended_) return;
        spdlog::info("rooms: {} did not come back in time", self->userId_);
        self->end(DisconnectCause::ResumeTimedOut, "resume window expired", LeaveReason::TimedOut);
    });
}

void RoomSession::end(DisconnectCause cause, const std::string& message, LeaveReason reason) {
    if (ended_) return;
    ended_ = true;
    leaveRoom(reason);
    resumeTimer_.cancel();
    ackTimer_.cancel();
    service_.sessionEnded(resumeKey_, cause);
    if (conn_) {
        conn_->fail(cause, message);
        conn_.reset();
    }
    replay_.clear();
    replayBytes_ = 0;
    std::string().swap(replayData_);
    replayHead_ = 0;
}

// ---------------------------------------------------------------- sequencing

void RoomSession::sendSequenced(RoomOp op, std::string_view payload) {
    if (ended_) return;
    auto frame = std::make_shared<const std::string>(
        RoomFrameCodec::encode(op, ++outSeq_, inSeq_, payload));
    ackSent_ = inSeq_;
    replayBytes_ += frame->size();
    replay_.push_back({outSeq_, static_cast<std::uint32_t>(frame->size())});
    replayData_.append(*frame);
    auto& s = service_.settings();
    if (replay_.size() > s.replayFrames || replayBytes_ > s.replayBytes) {
        spdlog::warn("rooms: {} left {} frames unacknowledged; ending the seat", userId_,
                     replay_.size());
        return end(DisconnectCause::ReplayOverflow, "replay buffer overflow",
                   LeaveReason::Disconnected);
    }
    if (conn_) conn_->send(std::move(frame));
}

void RoomSession::sendAck() {
    if (!conn_ || ackSent_ == inSeq_) return;
    ackSent_ = inSeq_;
    conn_->send(std::make_shared<const std::string>(
        RoomFrameCodec::encode(RoomOp::Ack, 0, inSeq_, {})));
}

// A client that streams is acknowledged by count, after somewhere between
// half of ackEvery and ackEvery frames: drawn anew each time, so the streams
// of matches that started together (or swapped shooters together) do not all
// want their acks in the same instant. The ack on its own waits until the
// stream pauses for ackDelay, so a shot's snapshots do not cost an extra
// frame every ackDelay; what the client keeps for a resume stays within
// ackEvery frames either way.
void RoomSession::scheduleAck() {
    if (inSeq_ - ackSent_ >= ackAfter_) {
        drawAckAfter();
        return sendAck();
    }
    lastFrameAt_ = Clock::now();
    if (ackArmed_) return;
    armAck(lastFrameAt_ + service_.settings().ackDelay);
}

void RoomSession::drawAckAfter() {
    // xorshift32: cheap, and plenty to spread the acks.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    auto every = static_cast<std::uint32_t>(std::max<std::size_t>(service_.settings().ackEvery, 1));
    auto half = (every + 1) / 2;
    ackAfter_ = half + rng_ % (every - half + 1);
}

void RoomSession::armAck(Clock::time_point due) {
    ackArmed_ = true;
    ackTimer_.expires_at(due);
    ackTimer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        self->ackArmed_ = false;
        if (ec || self->ended_ || self->ackSent_ == self->inSeq_) return;
        auto due = self->lastFrameAt_ + self->service_.settings().ackDelay;
        if (Clock::now() < due) return self->armAck(due);  // still streaming
        self->sendAck();
    });
}

bool RoomSession::takeAck(std::uint32_t ack) {
    if (ack > outSeq_) return false;
    while (!replay_.empty() && replay_.front().seq <= ack) {
        replayBytes_ -= replay_.front().size;
        replayHead_ += replay_.front().size;
        replay_.pop_front();
    }
    if (replay_.empty()) {
        // Keep a modest buffer for the next frames; give back a big one.
        if (replayData_.capacity() > kKeptReplayBytes) std::string().swap(replayData_);
        else replayData_.clear();
        replayHead_ = 0;
    } else if (replayHead_ >= kKeptReplayBytes / 4 && replayHead_ * 2 >= replayData_.size()) {
        // Acknowledged bytes are the larger half: move the rest to the front.
        replayData_.erase(0, replayHead_);
        replayHead_ = 0;
    }
    return true;
}

// ---------------------------------------------------------------- frames

void RoomSession::onFrame(const std::shared_ptr<RoomConnection>& conn, const RoomFrame& f) {
    if (ended_ || conn != conn_) return;
    auto t0 = Clock::now();
    if (!takeAck(f.ack)) {
        return end(DisconnectCause::ProtocolError, "acknowledges unsent frames",
                   LeaveReason::Disconnected);
    }
    if (f.op == RoomOp::Ack) return;
    if (f.seq <= inSeq_) return;  // already had it before a resume
    if (f.seq != inSeq_ + 1) {
        return end(DisconnectCause::ProtocolError, "sequence gap", LeaveReason::Disconnected);
    }
    inSeq_ = f.seq;

    switch (f.op) {
        case RoomOp::JoinLobby:
            sendSequenced(RoomOp::JoinedLobby, {});
            break;
        case RoomOp::CreateRoom:
        case RoomOp::JoinOrCreateRoom:
            onCreate(f.op, f.payload);
            break;
        case RoomOp::JoinRoom:
            onJoin(f.payload);
            break;
        case RoomOp::JoinRandomRoom:
            onJoinRandom(f.payload);
            break;
        case RoomOp::SetRoomProperties:
            onSetProperties(f.payload);
            break;
        case RoomOp::LeaveRoom:
            if (!room_) {
                failOp(f.op, RoomError::NotInRoom);
                break;
            }
            leaveRoom(LeaveReason::Left);
            sendSequenced(RoomOp::LeftRoom, {});
            break;
        case RoomOp::RaiseEvent:
            onRaiseEvent(f.payload, t0);
            break;
        case RoomOp::Disconnect:
            return end(DisconnectCause::ClientDisconnect, "client disconnected", LeaveReason::Left);
        default:
            return end(DisconnectCause::ProtocolError, "unexpected operation",
                       LeaveReason::Disconnected);
    }
    if (!ended_) scheduleAck();
}

void RoomSession::failOp(RoomOp op, RoomError error) { failOp(op, error, toString(error)); }

void RoomSession::failOp(RoomOp op, RoomError error, const std::string& message) {
    FailedMsg m{op, error, message};
    sendSequenced(op == RoomOp::JoinRandomRoom ? RoomOp::RandomJoinFailed : RoomOp::OperationFailed,
                  RoomMessages::encode(m));
}

void RoomSession::seat(JoinResult&& r) {
    room_ = std::move(r.room);
    actorNr_ = r.actorNr;
    auto info = RoomMessages::encode(r.info);
    if (r.created) sendSequenced(RoomOp::CreatedRoom, info);
    sendSequenced(RoomOp::JoinedRoom, info);
    PlayerEnteredMsg entered;
    entered.player = {actorNr_, userId_, nickname_};
    auto payload = std::make_shared<const std::string>(RoomMessages::encode(entered));
    for (auto& other : r.others) other->post(RoomOp::PlayerEntered, payload);
}

std::int64_t RoomSession::balance() const {
    auto data = service_.context().store.userData(userId_);
    auto it = data.find("Coins");
    return it == data.end() ? 0 : std::strtoll(it->second.value.c_str(), nullptr, 10);
}

RoomError RoomSession::refereeFor(const RoomOptionsMsg& options,
                                  RoomRegistry::RefereeMaker& out) const {
    out = nullptr;
    auto it = options.customProperties.find(kTableProperty);
    if (it == options.customProperties.end()) return RoomError::None;  // a plain room
    const auto* table = it->second.asInteger();
    auto fee = table ? service_.context().catalogue.tableFee(*table) : std::nullopt;
    if (!fee) return RoomError::InvalidRequest;
    auto& store = service_.context().store;
    int t = *table;
    std::int64_t f = *fee;
    out = [&store, t, f] { return std::make_unique<MatchReferee>(store, t, f); };
    return RoomError::None;
}

void RoomSession::onCreate(RoomOp op, std::string_view payload) {
    CreateRoomMsg m;
    if (!RoomMessages::decode(payload, m)) return failOp(op, RoomError::InvalidRequest);
    if (room_) return failOp(op, RoomError::AlreadyInRoom);
    if (op == RoomOp::JoinOrCreateRoom && m.name.empty())
        return failOp(op, RoomError::InvalidRequest);
    RoomRegistry::RefereeMaker referee;
    if (auto e = refereeFor(m.options, referee); e != RoomError::None)
        return failOp(op, e, "tbl must be a table number from 1 to 8");
    PlayerInfo me{0, userId_, nickname_};
    auto self = shared_from_this();
    auto coins = balance();
    auto r = op == RoomOp::CreateRoom
                 ? service_.registry().create(self, me, m.name, std::move(m.options), referee, coins)
                 : service_.registry().joinOrCreate(self, me, m.name, std::move(m.options), referee,
                                                    coins);
    if (r.error != RoomError::None) return failOp(op, r.error);
    seat(std::move(r));
}

void RoomSession::onJoin(std::string_view payload) {
    JoinRoomMsg m;
    if (!RoomMessages::decode(payload, m)) return failOp(RoomOp::JoinRoom, RoomError::InvalidRequest);
    if (room_) return failOp(RoomOp::JoinRoom, RoomError::AlreadyInRoom);
    auto r = service_.registry().join(shared_from_this(), {0, userId_, nickname_}, m.name, balance());
    if (r.error != RoomError::None) return failOp(RoomOp::JoinRoom, r.error);
    seat(std::move(r));
}

void RoomSession::onJoinRandom(std::string_view payload) {
    PropertiesMsg m;
    if (!RoomMessages::decode(payload, m))
        return failOp(RoomOp::JoinRandomRoom, RoomError::InvalidRequest);
    if (room_) return failOp(RoomOp::JoinRandomRoom, RoomError::AlreadyInRoom);
    auto r = service_.registry().joinRandom(shared_from_this(), {0, userId_, nickname_},
                                            m.properties, balance());
    if (r.error != RoomError::None) return failOp(RoomOp::JoinRandomRoom, r.error);
    seat(std::move(r));
}

void RoomSession::onSetProperties(std::string_view payload) {
    PropertiesMsg m;
    if (!RoomMessages::decode(payload, m))
        return failOp(RoomOp::SetRoomProperties, RoomError::InvalidRequest);
    if (!room_) return failOp(RoomOp::SetRoomProperties, RoomError::NotInRoom);
    // The table sets the stake: once the room exists nobody may change it.
    if (m.properties.count(kTableProperty))
        return failOp(RoomOp::SetRoomProperties, RoomError::PropertyLocked);
    PropertiesMsg merged;
    auto all = service_.registry().setProperties(room_, m.properties, merged.properties);
    auto out = std::make_shared<const std::string>(RoomMessages::encode(merged));
    for (auto& s : all) s->post(RoomOp::RoomPropertiesChanged, out);
}

void RoomSession::onRaiseEvent(std::string_view payload, Clock::time_point t0) {
    if (payload.empty()) return failOp(RoomOp::RaiseEvent, RoomError::InvalidRequest);
    auto code = static_cast<std::uint8_t>(payload[0]);
    auto content = payload.substr(1);
    if (!isGameEventCode(code)) return failOp(RoomOp::RaiseEvent, RoomError::ReservedEventCode);
    auto decoded = ContentCodec::decodeAll(content);
    if (!decoded.ok()) return failOp(RoomOp::RaiseEvent, RoomError::BadContent);
    // Outside a room an event goes nowhere, as the game expects.
    if (!room_) return failOp(RoomOp::RaiseEvent, RoomError::NotInRoom);
    if (room_->referee) {
        RefereeVerdict v;
        {
            std::lock_guard lock(room_->mutex);
            v = room_->referee->onEvent(*room_, actorNr_, code, decoded.content);
        }
        if (v.error != RoomError::None) return failOp(RoomOp::RaiseEvent, v.error, v.why);
    }
    // The vector keeps its capacity from event to event. It is moved out
    // while in use, so nothing a direct relay sets off can touch the list
    // being walked.
    thread_local std::vector<std::shared_ptr<RoomSession>> spare;
    auto others = std::move(spare);
    others.clear();
    room_->others(actorNr_, others);
    if (!others.empty()) {
        auto event = std::make_shared<const std::string>(
            RoomMessages::encodeEvent(actorNr_, code, content));
        // Held here: delivering to one seat may make this one leave the room.
        auto room = room_;
        for (auto& s : others) s->postEvent(event, room.get(), t0);
    }
    others.clear();
    spare = std::move(others);
}

void RoomSession::leaveRoom(LeaveReason reason) {
    if (!room_) return;
    auto others = service_.registry().leave(room_, actorNr_);
    if (room_->referee) {
        std::lock_guard lock(room_->mutex);
        room_->referee->onLeave(*room_, actorNr_, service_.stopping());
    }
    PlayerLeftMsg m{actorNr_, reason};
    auto payload = std::make_shared<const std::string>(RoomMessages::encode(m));
    for (auto& s : others) s->post(RoomOp::PlayerLeft, payload);
    room_.reset();
    actorNr_ = 0;
}

// ---------------------------------------------------------------- from others

// A sender on this seat's strand (every seat, when one thread runs the
// service) hands its frame over at once: what one sender sends a seat stays
// in order either way, and nothing waits in the scheduler's queue behind a
// whole round of other sockets' reads. Callers hold no lock.

void RoomSession::post(RoomOp op, std::shared_ptr<const std::string> payload) {
    if (strand_.running_in_this_thread()) return sendSequenced(op, *payload);
    asio::post(strand_, [self = shared_from_this(), op, payload = std::move(payload)] {
        self->sendSequenced(op, *payload);
    });
}

void RoomSession::postEvent(std::shared_ptr<const std::string> payload, const Room* room,
                            Clock::time_point received) {
    if (strand_.running_in_this_thread()) return deliverEvent(*payload, room, received);
    asio::post(strand_, [self = shared_from_this(), payload = std::move(payload), room, received] {
        self->deliverEvent(*payload, room, received);
    });
}

void RoomSession::deliverEvent(std::string_view payload, const Room* room,
                               Clock::time_point received) {
    // Not cached: a player who has left the sender's room meanwhile gets nothing.
    if (ended_ || !room || room_.get() != room) return;
    sendSequenced(RoomOp::Event, payload);
    service_.eventsRelayed.inc();
    service_.relayLatency.observe(std::chrono::duration<double>(Clock::now() - received).count());
}

}  // namespace bs::server::rooms
