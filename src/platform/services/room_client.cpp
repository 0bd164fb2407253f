/*
 * Keeps a session with the room service alive across broken connections and moves between servers,
 * and tells the registered listeners what happens in it. Requests go through sendOp, which numbers
 * each frame and holds it in unacked_ until the service acknowledges it; after a break the same
 * frames are sent again. Incoming frames pass handleFrame, which checks their order, and then
 * handleSequenced, which updates the room state before notifying. A ticker on the I/O thread posts
 * tick() to the main thread, where reconnects, the resume deadline and late acknowledgements are
 * handled. Every end of a session goes through finish(), which notifies once.
 */
#include "platform/services/room_client.h"

#include <algorithm>
#include <atomic>

#include <spdlog/spdlog.h>

#include "protocol/content_codec.h"
#include "protocol/event_code.h"

namespace bs::services {

using namespace protocol;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {
// Deadlines checked in tick() are met at the first tick after they pass, so they can run late by
// about this much.
constexpr milliseconds kTick{25};
constexpr milliseconds kReconnectBackoff{250};
}  // namespace

RoomClient::RoomClient(net::IoThread& io, std::string serverUrl, RoomClientSettings settings)
    : io_(io),
      url_(std::move(serverUrl)),
      settings_(std::move(settings)),
      ws_(std::make_unique<net::WebSocketClient>(io)),
      alive_(std::make_shared<bool>(true)) {
    ws_->setOnOpen([this] { onOpen(); });
    ws_->setOnMessage([this](std::string data, bool) { onMessage(std::move(data)); });
    ws_->setOnClose([this](const net::WebSocketClose& info) { onClose(info); });
    // Comes last because the ticker's loop copies alive_, which must already exist.
    startTicker();
}

// Swaps in an unused socket with the same handlers. The old handlers capture this and act on the
// current session, so they are emptied first: a late close of the old socket would otherwise look
// like a break of the new connection.
void RoomClient::replaceSocket() {
    // The old socket finishes its close on its own; nothing it says matters now.
    ws_->setOnOpen([] {});
    ws_->setOnMessage([](std::string, bool) {});
    ws_->setOnClose([](const net::WebSocketClose&) {});
    // Holds at most four old sockets; a fifth pushes out the oldest.
    if (retired_.size() >= 4) retired_.erase(retired_.begin());
    retired_.push_back(std::move(ws_));
    ws_ = std::make_unique<net::WebSocketClient>(io_);
    ws_->setOnOpen([this] { onOpen(); });
    ws_->setOnMessage([this](std::string data, bool) { onMessage(std::move(data)); });
    ws_->setOnClose([this](const net::WebSocketClose& info) { onClose(info); });
}

void RoomClient::followRoom(const std::string& address, const std::string& room) {
    const bool secure = url_.rfind("wss://", 0) == 0;
    net::WebSocketUrl parsed;
    if (!net::WebSocketUrl::parse(address, parsed) || (secure && !parsed.secure)) {
        spdlog::warn("RoomClient: room {} is on a server this session may not move to", room);
        // The service has already answered the join with JoinedRoom, so the seat is given back
        // before the join is reported as failed.
        sendOp(RoomOp::LeaveRoom, {});
        inRoom_ = false;
        room_ = {};
        return failPendingJoin(RoomError::RoomNotFound, "the room's server cannot be reached");
    }
    spdlog::info("RoomClient: room {} lives on {}; moving there", room, address);
    if (ws_->isOpen()) {
        sendOp(RoomOp::Disconnect, {});
        ws_->close(1000, "moving to the room's server");
    }
    replaceSocket();
    // Must run before url_ is overwritten, since the current address is where onClose returns if
    // the new server does not take us.
    move_ = Move{move_ ? move_->homeUrl : url_, room, false};
    url_ = address;
    // The lobby is no state of the service's: the new session is in it as
    // the old one was.
    const bool keepBusy = busy_, keepLobby = inLobby_;
    resetSession();
    busy_ = keepBusy;
    inLobby_ = keepLobby;
    state_ = State::Connecting;
    openSocket();
}

// Ends the pending join with the callback that fits what the caller asked for, not the operation
// last sent: a random join that was repeated by name still ends in OnJoinRandomFailed. The flags
// are cleared first, so a listener can start another join from its callback.
void RoomClient::failPendingJoin(RoomError error, const std::string& message) {
    busy_ = false;
    move_.reset();
    if (pendingJoinOp_ == RoomOp::JoinRandomRoom)
        notify([&](RoomListener& l) { l.OnJoinRandomFailed(error, message); });
    else if (pendingJoinOp_ == RoomOp::JoinRoom)
        notify([&](RoomListener& l) { l.OnJoinRoomFailed(error, message); });
    else
        notify([&](RoomListener& l) { l.OnCreateRoomFailed(error, message); });
}

// Runs when a session opens while a move is under way. If the move failed, this is the home server
// again and the join is answered as failed; otherwise the join is repeated on the room's server.
void RoomClient::askAgainAfterMove() {
    if (move_->failed) return failPendingJoin(RoomError::NoMatchFound, "the room's server cannot be reached");
    // The random pick was made where the player asked: here it is joined by name.
    if (pendingJoinOp_ == RoomOp::JoinRandomRoom)
        sendOp(RoomOp::JoinRoom, RoomMessages::encode(JoinRoomMsg{move_->room}));
    else
        sendOp(pendingJoinOp_, pendingJoinPayload_);
}

// Listeners are not told. Clearing the flag makes ticks already posted to the main thread do
// nothing.
RoomClient::~RoomClient() {
    *alive_ = false;
    if (ticker_) {
        ticker_->stop = true;
        // The copy keeps the timer alive until the I/O thread has cancelled it, which may be after
        // this object is gone.
        auto t = ticker_;
        io_.postToIo([t] { t->timer.cancel(); });
    }
}

// ---------------------------------------------------------------- listeners

void RoomClient::addCallbackTarget(RoomListener* listener) {
    if (!listener) return;
    // Registering twice has no effect, so a listener is never told the same thing twice.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
}

void RoomClient::removeCallbackTarget(RoomListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

template <class F>
void RoomClient::notify(F&& f) {
    // A listener may unregister itself or others while being told.
    auto snapshot = listeners_;
    for (auto* l : snapshot) {
        // Skips a listener that an earlier callback removed, as it may already be destroyed. One
        // added during the round is not in the snapshot and hears only later notifications.
        if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
        f(*l);
    }
}

// ---------------------------------------------------------------- connection

void RoomClient::setAuthValues(std::string username, std::string token) {
    username_ = std::move(username);
    token_ = std::move(token);
}

void RoomClient::setNickName(std::string nickName) { nickName_ = std::move(nickName); }

bool RoomClient::connectUsingSettings(const std::string& appVersion) {
    if (state_ != State::Disconnected) {
        spdlog::warn("RoomClient: connect while already connected; ignored");
        return false;
    }
    if (username_.empty() || token_.empty()) {
        spdlog::warn("RoomClient: connect without authentication values; ignored");
        return false;
    }
    appVersion_ = appVersion;
    // Sequence numbers start again from zero with each new session; leftovers would be taken for
    // replays or gaps.
    resetSession();
    state_ = State::Connecting;
    openSocket();
    return true;
}

// Forgets all that belongs to one session on one server. busy_ and inLobby_ fall as well, so the
// code that moves between servers saves them before the call and restores them after it.
void RoomClient::resetSession() {
    userId_.clear();
    resumeKey_.clear();
    outSeq_ = inSeq_ = ackSent_ = 0;
    unacked_.clear();
    inLobby_ = inRoom_ = busy_ = false;
    room_ = {};
    reconnectPending_ = awaitingResumed_ = false;
}

// Serves first connects, moves and resumes alike: onOpen looks at state_ to decide whether to send
// Hello or Resume, so the state must be set before this call.
void RoomClient::openSocket() {
    reconnectPending_ = false;
    net::WebSocketOptions o;
    o.idleTimeout = settings_.idleTimeout;
    o.caFile = settings_.caFile;
    o.maxMessageBytes = RoomFrameCodec::kMaxFrameBytes;
    ws_->connect(url_, o);
}

void RoomClient::onOpen() {
    if (state_ == State::Connecting) {
        HelloMsg h{appVersion_, username_, token_, nickName_.empty() ? username_ : nickName_};
        // Hello, Resume and Ack carry sequence number 0: they are outside the numbered stream and
        // are never stored for resending.
        ws_->send(RoomFrameCodec::encode(RoomOp::Hello, 0, 0, RoomMessages::encode(h)));
        state_ = State::Authenticating;
    } else if (state_ == State::Reconnecting) {
        // The service is told how far our backlog reaches, so resending it
        // does not count as new traffic against its rate limit.
        ws_->send(RoomFrameCodec::encode(RoomOp::Resume, 0, inSeq_,
                                         RoomMessages::encode(ResumeMsg{resumeKey_, outSeq_})));
        // The Resume frame has just acknowledged everything up to inSeq_, so no separate Ack is
        // due.
        ackSent_ = inSeq_;
        awaitingResumed_ = true;
    }
}

// Decides what a lost socket means. A failed move goes back home, a loss before sign-in ends the
// session, a loss during an armed background pause counts as the timeout, and any other loss
// starts or continues resuming.
void RoomClient::onClose(const net::WebSocketClose& info) {
    // finish() has already told the listeners, so the close that follows it is ignored.
    if (state_ == State::Disconnected) return;
    if (move_ && !move_->failed && (state_ == State::Connecting || state_ == State::Authenticating)) {
        // The room's server did not take us: back to where we were, and the
        // join is answered as failed there.
        spdlog::warn("RoomClient: the room's server did not answer ({}); going back", info.reason);
        move_->failed = true;
        replaceSocket();
        url_ = move_->homeUrl;
        const bool keepBusy = busy_, keepLobby = inLobby_;
        resetSession();
        busy_ = keepBusy;
        inLobby_ = keepLobby;
        state_ = State::Connecting;
        return openSocket();
    }
    if (state_ == State::Connecting || state_ == State::Authenticating) {
        return finish(DisconnectCause::ConnectionLost,
                      info.reason.empty() ? "connection closed" : info.reason);
    }
    if (paused_ && backgroundTimeout_ >= 0.1) {
        // Closed by the armed background timeout while the app slept.
        return finish(DisconnectCause::BackgroundTimeout, "background timeout");
    }
    // The time of the break is taken once. Failed attempts come through here again in the
    // Reconnecting state and must not extend the resume window.
    if (state_ != State::Reconnecting) {
        spdlog::info("RoomClient: connection broke ({}); resuming", info.reason);
        brokenAt_ = Clock::now();
        state_ = State::Reconnecting;
    }
    awaitingResumed_ = false;
    scheduleReconnect(kReconnectBackoff);
}

// Keeps the later of the two times: with the usual 250 ms backoff and a gap of 2000 ms already
// set, the attempt waits the 2000 ms. tick() clears the time when it uses it, so a gap holds for
// one attempt only.
void RoomClient::scheduleReconnect(milliseconds delay) {
    reconnectPending_ = true;
    auto when = Clock::now() + delay;
    if (nextReconnect_ > when) when = nextReconnect_;  // a test-chosen gap wins
    nextReconnect_ = when;
}

void RoomClient::breakConnectionForTest(milliseconds reconnectDelay) {
    if (!ws_->isActive()) return;
    // Set before the abort, so that scheduleReconnect finds it when the close is handled.
    nextReconnect_ = Clock::now() + reconnectDelay;
    ws_->abort();
}

void RoomClient::disconnect() {
    if (state_ == State::Disconnected) return;
    if (state_ == State::ConnectedToMaster && ws_->isOpen()) {
        sendOp(RoomOp::Disconnect, {});
        ws_->close(1000, "client disconnected");
    } else {
        ws_->abort();
    }
    // The socket is not dropped here, or the abort would cut off the goodbye and close handshake
    // just started. If sendOp has already ended the session on a full buffer, this call does
    // nothing.
    finish(DisconnectCause::ClientDisconnect, "disconnected", false);
}

void RoomClient::finish(DisconnectCause cause, const std::string& message) {
    finish(cause, message, true);
}

// The single exit of a session. The state changes first, so a close caused by the abort, or a
// nested call, returns at once and listeners hear of one end only. They are told last, when the
// client is reset and a callback may connect again.
void RoomClient::finish(DisconnectCause cause, const std::string& message, bool dropSocket) {
    if (state_ == State::Disconnected) return;
    state_ = State::Disconnected;
    if (dropSocket) ws_->abort();
    ws_->cancelScheduledClose();
    resetSession();
    nextReconnect_ = {};
    spdlog::info("RoomClient: disconnected: {}", message);
    notify([&](RoomListener& l) { l.OnDisconnected(cause, message); });
}

void RoomClient::joinLobby() {
    if (!ready("joinLobby")) return;
    sendOp(RoomOp::JoinLobby, {});
}

void RoomClient::OnApplicationPause(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        pausedAt_ = Clock::now();
        armPauseClose();
        return;
    }
    ws_->cancelScheduledClose();
    // Checks the elapsed time as well, in case the scheduled close never ran, for example because
    // the connection was already broken. With a timeout of 60 seconds, a pause of 45 goes on and
    // one of 60 or more ends the session. Timeouts below 0.1 seconds switch this off.
    if (backgroundTimeout_ >= 0.1 && state_ != State::Disconnected &&
        Clock::now() - pausedAt_ >= std::chrono::duration<double>(backgroundTimeout_)) {
        if (ws_->isActive()) ws_->abort();
        finish(DisconnectCause::BackgroundTimeout, "background timeout");
    }
}

// Schedules the goodbye for what is left of the timeout, counted from the start of the pause, so
// arming again does not prolong it. Being 20 seconds into a timeout of 60 leaves 40; an overdue
// one goes at once.
void RoomClient::armPauseClose() {
    if (!paused_ || backgroundTimeout_ < 0.1 || state_ != State::ConnectedToMaster) return;
    auto left = std::chrono::duration_cast<milliseconds>(
        std::chrono::duration<double>(backgroundTimeout_) - (Clock::now() - pausedAt_));
    if (left.count() < 0) left = milliseconds(0);
    // The I/O thread says goodbye for us even if the main loop sleeps, so the
    // room hears at once that this player is gone.
    std::string bye = RoomFrameCodec::encode(RoomOp::Disconnect, outSeq_ + 1, inSeq_, {});
    // The goodbye borrows the next number without advancing outSeq_. With outSeq_ at 7 it carries
    // 8; if another operation then takes 8 during the pause, sendOp arms it again with 9.
    ws_->scheduleClose(left, std::move(bye), 1000, "background timeout");
}

// ---------------------------------------------------------------- rooms

bool RoomClient::ready(const char* what) {
    // Reconnecting counts as ready because sendOp stores the frame and it goes out after the
    // resume.
    if (state_ == State::ConnectedToMaster || state_ == State::Reconnecting) return true;
    spdlog::warn("RoomClient: {} while not connected; ignored", what);
    return false;
}

static RoomOptionsMsg toWire(const RoomOptions& o) {
    RoomOptionsMsg m;
    // The wire field is one byte, so values are clamped instead of wrapping: 300 becomes 255 and
    // -1 becomes 0.
    m.maxPlayers = static_cast<std::uint8_t>(std::clamp(o.maxPlayers, 0, 255));
    m.visible = o.isVisible;
    m.open = o.isOpen;
    m.customProperties = o.customRoomProperties;
    m.lobbyProperties = o.customRoomPropertiesForLobby;
    return m;
}

void RoomClient::joinRandomRoom(const RoomProperties& expected) {
    if (!ready("joinRandomRoom")) return;
    // Set before sending, as in the other joins: sendOp can end the session on a full buffer, and
    // the reset must then be what clears the flag.
    busy_ = true;
    pendingJoinOp_ = RoomOp::JoinRandomRoom;
    pendingJoinPayload_ = RoomMessages::encode(PropertiesMsg{expected});
    sendOp(RoomOp::JoinRandomRoom, pendingJoinPayload_);
}

void RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
    if (!ready("createRoom")) return;
    busy_ = true;
    pendingJoinOp_ = RoomOp::CreateRoom;
    // No payload is kept, since a plain create is never followed to another server and so never
    // repeated.
    pendingJoinPayload_.clear();
    sendOp(RoomOp::CreateRoom, RoomMessages::encode(CreateRoomMsg{name, toWire(options)}));
}

void RoomClient::joinOrCreateRoom(const std::string& name, const RoomOptions& options) {
    if (!ready("joinOrCreateRoom")) return;
    busy_ = true;
    pendingJoinOp_ = RoomOp::JoinOrCreateRoom;
    pendingJoinPayload_ = RoomMessages::encode(CreateRoomMsg{name, toWire(options)});
    sendOp(RoomOp::JoinOrCreateRoom, pendingJoinPayload_);
}

void RoomClient::joinRoom(const std::string& name) {
    if (!ready("joinRoom")) return;
    busy_ = true;
    pendingJoinOp_ = RoomOp::JoinRoom;
    pendingJoinPayload_ = RoomMessages::encode(JoinRoomMsg{name});
    sendOp(RoomOp::JoinRoom, pendingJoinPayload_);
}

void RoomClient::setRoomProperties(const RoomProperties& properties) {
    if (!ready("setRoomProperties")) return;
    // All values are checked before anything is sent, so one bad value rejects the whole set and
    // no part of it is applied.
    for (auto& [key, value] : properties) {
        if (auto e = ContentCodec::validate(value); e != ContentError::None) {
            spdlog::warn("RoomClient: property {} not set: {}", key, toString(e));
            return;
        }
    }
    sendOp(RoomOp::SetRoomProperties, RoomMessages::encode(PropertiesMsg{properties}));
}

void RoomClient::leaveRoom() {
    if (!ready("leaveRoom")) return;
    sendOp(RoomOp::LeaveRoom, {});
}

// Returns true when the event has been accepted for sending. During a reconnect it waits in
// unacked_, so true does not mean it has arrived.
bool RoomClient::raiseEvent(std::uint8_t code, const EventContent& content, bool reliable) {
    (void)reliable;  // every event travels on the one reliable, ordered channel
    if (!isGameEventCode(code)) {
        spdlog::warn("RoomClient: event code {} is reserved; not sent", code);
        return false;
    }
    if (!inRoom_ || !ready("raiseEvent")) {
        spdlog::warn("RoomClient: raiseEvent {} outside a room; not sent", code);
        return false;
    }
    // The service refuses a NaN, an infinity or an oversized value, and the
    // event would be lost there; the caller hears it here instead.
    if (auto e = ContentCodec::validate(content); e != ContentError::None) {
        spdlog::warn("RoomClient: event {} not sent: {}", code, toString(e));
        return false;
    }
    sendOp(RoomOp::RaiseEvent, RoomMessages::encode(RaiseEventMsg{code, content}));
    // sendOp ends the session when the buffer is full, and then this event was not stored.
    return state_ != State::Disconnected;
}

std::vector<RoomPlayer> RoomClient::playerList() const {
    std::vector<RoomPlayer> out;
    if (!inRoom_) return out;
    for (auto& p : room_.players) out.push_back(toPlayer(p));
    std::sort(out.begin(), out.end(),
              [](const RoomPlayer& a, const RoomPlayer& b) { return a.actorNr < b.actorNr; });
    return out;
}

// Local and master flags are worked out from room_ as it is now, so a caller that is about to
// change the room must convert the player first.
RoomPlayer RoomClient::toPlayer(const PlayerInfo& p) const {
    RoomPlayer r;
    r.actorNr = static_cast<int>(p.actorNr);
    r.userId = p.userId;
    r.nickName = p.nickname;
    r.isLocal = p.actorNr == room_.ownActorNr;
    r.isMasterClient = p.actorNr == room_.masterActorNr;
    return r;
}

// ---------------------------------------------------------------- frames

void RoomClient::sendOp(RoomOp op, std::string payload) {
    if (unacked_.size() >= settings_.maxUnacked) {
        // Never drop silently: the seat cannot be kept whole, so end it loudly.
        spdlog::warn("RoomClient: {} messages unacknowledged; ending the session",
                     unacked_.size());
        return finish(DisconnectCause::ReplayOverflow, "replay buffer overflow");
    }
    std::string frame = RoomFrameCodec::encode(op, ++outSeq_, inSeq_, payload);
    // Every numbered frame also carries inSeq_, which saves a separate Ack.
    ackSent_ = inSeq_;
    if (state_ == State::ConnectedToMaster && !awaitingResumed_ && ws_->isOpen()) ws_->send(frame);
    unacked_.push_back({outSeq_, std::move(frame)});
    if (paused_) armPauseClose();  // the goodbye must carry the next sequence number
}

// An acknowledgement covers everything up to its number: with 5, 6 and 7 stored, an ack of 6
// leaves only 7.
void RoomClient::takeAck(std::uint32_t ack) {
    while (!unacked_.empty() && unacked_.front().seq <= ack) unacked_.pop_front();
}

// Without force it waits until ackEvery frames have come in since the last acknowledgement. If
// that were 10, with 16 acknowledged, frame 25 would send nothing and frame 26 would send the Ack.
void RoomClient::sendAckIfDue(bool force) {
    if (inSeq_ == ackSent_ || !ws_->isOpen() || awaitingResumed_) return;
    if (!force && inSeq_ - ackSent_ < settings_.ackEvery) return;
    ackSent_ = inSeq_;
    ws_->send(RoomFrameCodec::encode(RoomOp::Ack, 0, inSeq_, {}));
}

void RoomClient::onMessage(std::string data) {
    auto r = RoomFrameCodec::decode(data);
    if (!r.ok()) {
        spdlog::warn("RoomClient: bad frame from the service: {}", toString(r.error));
        return finish(DisconnectCause::ProtocolError, toString(r.error));
    }
    handleFrame(r.frame);
}

void RoomClient::handleFrame(const RoomFrame& f) {
    // Runs before the switch, so the acknowledgement in a Resumed frame trims unacked_ before the
    // rest is sent again.
    takeAck(f.ack);
    switch (f.op) {
        case RoomOp::Ack:
            return;
        case RoomOp::Resumed: {
            awaitingResumed_ = false;
            state_ = State::ConnectedToMaster;
            // Everything the service has not acknowledged goes again, in order;
            // it drops what it already had.
            for (auto& s : unacked_) ws_->send(s.frame);
            spdlog::info("RoomClient: resumed; {} messages resent", unacked_.size());
            // The goodbye scheduled on the lost connection has to be armed anew on this one.
            if (paused_) armPauseClose();
            return;
        }
        case RoomOp::Disconnected: {
            DisconnectedMsg m;
            if (!RoomMessages::decode(f.payload, m)) {
                m.cause = DisconnectCause::ProtocolError;
                m.message = "malformed goodbye";
            }
            if (paused_ && backgroundTimeout_ >= 0.1 && m.cause == DisconnectCause::ClientDisconnect) {
                // The service confirms the goodbye our I/O thread sent for the paused app.
                return finish(DisconnectCause::BackgroundTimeout, "background timeout");
            }
            return finish(m.cause, m.message);
        }
        default:
            break;
    }
    if (!isSequenced(f.op) || f.seq == 0) {
        return finish(DisconnectCause::ProtocolError, "unsequenced frame");
    }
    if (f.seq <= inSeq_) return;  // a replay of something already handled
    // With inSeq_ at 41, frame 42 is handled, 41 is skipped as a replay, and 43 ends the session
    // because 42 is missing.
    if (f.seq != inSeq_ + 1) return finish(DisconnectCause::ProtocolError, "sequence gap");
    // Advanced before handling, so operations that listeners send from their callbacks already
    // acknowledge this frame.
    inSeq_ = f.seq;
    lastInbound_ = Clock::now();
    handleSequenced(f);
    if (state_ != State::Disconnected) sendAckIfDue(false);
}

// Applies one in-order frame. The room state is updated before listeners are told, so what they
// read from a callback matches the event. A payload that does not decode ends the session, even
// where the frame would otherwise be ignored.
void RoomClient::handleSequenced(const RoomFrame& f) {
    auto bad = [&] { finish(DisconnectCause::ProtocolError, "malformed message"); };
    switch (f.op) {
        case RoomOp::Connected: {
            ConnectedMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            userId_ = m.userId;
            resumeKey_ = m.resumeKey;
            resumeWindow_ = milliseconds(m.resumeWindowMs);
            state_ = State::ConnectedToMaster;
            // After a move the listeners were connected all along.
            if (move_) return askAgainAfterMove();
            notify([](RoomListener& l) { l.OnConnectedToMaster(); });
            return;
        }
        case RoomOp::JoinedLobby:
            inLobby_ = true;
            notify([](RoomListener& l) { l.OnJoinedLobby(); });
            return;
        case RoomOp::RandomJoinFailed: {
            FailedMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            busy_ = false;
            notify([&](RoomListener& l) { l.OnJoinRandomFailed(m.error, m.message); });
            return;
        }
        case RoomOp::CreatedRoom:
        case RoomOp::JoinedRoom: {
            RoomInfoMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            auto where = m.customProperties.find("roomAddress");
            // An address is followed only for a join still waiting for its answer, and only once:
            // with a move already under way the room is entered here, so two servers cannot send
            // the client back and forth.
            if (f.op == RoomOp::JoinedRoom && where != m.customProperties.end() && where->second.asText() &&
                busy_ && pendingJoinOp_ != RoomOp::CreateRoom && !move_)
                return followRoom(*where->second.asText(), m.name);
            // The move is complete. url_ stays on this server, so later reconnects and joins start
            // from here.
            move_.reset();
            room_ = std::move(m);
            inRoom_ = true;
            // After CreatedRoom busy_ stays set; it falls when JoinedRoom arrives.
            if (f.op == RoomOp::CreatedRoom) {
                notify([](RoomListener& l) { l.OnCreatedRoom(); });
            } else {
                busy_ = false;
                notify([](RoomListener& l) { l.OnJoinedRoom(); });
            }
            return;
        }
        case RoomOp::LeftRoom:
            inRoom_ = false;
            room_ = {};
            notify([](RoomListener& l) { l.OnLeftRoom(); });
            return;
        case RoomOp::PlayerEntered: {
            PlayerEnteredMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            if (!inRoom_) return;
            room_.players.push_back(m.player);
            auto p = toPlayer(m.player);
            notify([&](RoomListener& l) { l.OnPlayerEnteredRoom(p); });
            return;
        }
        case RoomOp::PlayerLeft: {
            PlayerLeftMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            if (!inRoom_) return;
            auto& ps = room_.players;
            auto it = std::find_if(ps.begin(), ps.end(),
                                   [&](const PlayerInfo& p) { return p.actorNr == m.actorNr; });
            if (it == ps.end()) return;
            // Converted before the erase and before a new master is chosen, so listeners can still
            // see that the leaving player was the master.
            RoomPlayer gone = toPlayer(*it);
            ps.erase(it);
            if (room_.masterActorNr == m.actorNr) {
                // The service hands the room to the lowest remaining actor.
                room_.masterActorNr = 0;
                // Finds the lowest number, with 0 meaning none yet: if master 1 leaves actors 3
                // and 2 behind, 2 takes over. An empty room keeps 0.
                for (auto& p : ps)
                    if (room_.masterActorNr == 0 || p.actorNr < room_.masterActorNr)
                        room_.masterActorNr = p.actorNr;
            }
            notify([&](RoomListener& l) { l.OnPlayerLeftRoom(gone, m.reason); });
            return;
        }
        case RoomOp::Event: {
            EventMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            int sender = static_cast<int>(m.senderActorNr);
            notify([&](RoomListener& l) { l.OnEvent(m.code, m.content, sender); });
            return;
        }
        case RoomOp::OperationFailed: {
            FailedMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            spdlog::info("RoomClient: operation {} failed: {}", static_cast<int>(m.op), m.message);
            // Failures of a create or join also end the pending request and any move; other
            // operations go to OnOperationFailed and leave both as they are.
            if (m.op == RoomOp::CreateRoom || m.op == RoomOp::JoinOrCreateRoom) {
                busy_ = false;
                move_.reset();
                notify([&](RoomListener& l) { l.OnCreateRoomFailed(m.error, m.message); });
            } else if (m.op == RoomOp::JoinRoom && move_ && pendingJoinOp_ == RoomOp::JoinRandomRoom) {
                // The room filled or closed before we got there: no match.
                failPendingJoin(RoomError::NoMatchFound, m.message);
            } else if (m.op == RoomOp::JoinRoom) {
                busy_ = false;
                move_.reset();
                notify([&](RoomListener& l) { l.OnJoinRoomFailed(m.error, m.message); });
            } else {
                notify([&](RoomListener& l) { l.OnOperationFailed(m.op, m.error, m.message); });
            }
            return;
        }
        case RoomOp::RoomPropertiesChanged: {
            PropertiesMsg m;
            if (!RoomMessages::decode(f.payload, m)) return bad();
            // The stored map is replaced as a whole, not merged key by key.
            if (inRoom_) room_.customProperties = m.properties;
            notify([&](RoomListener& l) { l.OnRoomPropertiesUpdate(m.properties); });
            return;
        }
        default:
            return finish(DisconnectCause::ProtocolError, "unexpected operation");
    }
}

// ---------------------------------------------------------------- ticker

void RoomClient::startTicker() {
    // The ticker is shared between this object and the loop on the I/O thread, so neither has to
    // outlive the other.
    ticker_ = std::make_shared<Ticker>(io_.io());
    // Re-armed on the I/O thread; each expiry posts one tick to the main
    // thread. The loop owns the timer, so a completion already queued when
    // the client dies still finds it alive, sees `stop` and ends.
    struct Loop {
        std::shared_ptr<Ticker> t;
        std::weak_ptr<bool> alive;
        RoomClient* self;
        net::IoThread* io;
        void operator()(boost::system::error_code ec) const {
            // A cancelled wait arrives with an error code; stop covers a wait that had already
            // completed when the cancel ran. Returning without arming the timer again releases the
            // loop's hold on it.
            if (ec || t->stop.load()) return;
            auto a = alive;
            auto s = self;
            // The client pointer is only carried across the I/O thread. It is used on the main
            // thread, after the flag shows that the client still exists.
            io->postToMain([a, s] {
                auto p = a.lock();
                if (p && *p) s->tick();
            });
            t->timer.expires_after(kTick);
            t->timer.async_wait(*this);
        }
    };
    Loop loop{ticker_, alive_, this, &io_};
    io_.postToIo([loop] {
        loop.t->timer.expires_after(kTick);
        loop.t->timer.async_wait(loop);
    });
}

void RoomClient::tick() {
    auto now = Clock::now();
    // While resuming, only the deadline and the next attempt matter. The window counts from the
    // first break, however many attempts were made.
    if (state_ == State::Reconnecting) {
        // Stop a little before the service gives the seat away.
        if (now - brokenAt_ > resumeWindow_) {
            return finish(DisconnectCause::ConnectionLost, "could not resume in time");
        }
        // An attempt still in progress keeps the socket active, so a second one is not started on
        // top of it.
        if (reconnectPending_ && now >= nextReconnect_ && !ws_->isActive()) {
            nextReconnect_ = {};
            openSocket();
        }
        return;
    }
    // Acknowledges the last few frames when traffic goes quiet before ackEvery is reached;
    // otherwise the service would wait for an acknowledgement until the next operation. Each new
    // frame restarts the delay.
    if (state_ == State::ConnectedToMaster && inSeq_ != ackSent_ &&
        now - lastInbound_ >= settings_.ackDelay) {
        sendAckIfDue(true);
    }
}

}  // namespace bs::services
