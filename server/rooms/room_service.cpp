/*
 * Turns upgraded room sockets into seats and finds those seats again after a broken connection. A
 * socket's first frame leads either to onHello, which checks the token and creates a seat under a
 * fresh resume key, or to onResume, which looks the key up and lets the seat decide. One mutex
 * guards the stop flag and the tables of connections, seats and ended causes. The connection and
 * seat tables hold weak references, so they keep nothing alive. When a seat ends, sessionEnded
 * swaps its entry for the cause a late resume will hear.
 */
#include "server/rooms/room_service.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "protocol/room_messages.h"
#include "server/core/log_text.h"
#include "server/core/metrics.h"
#include "server/core/token.h"
#include "server/rooms/room_session.h"

namespace bs::server::rooms {

namespace asio = boost::asio;
using namespace protocol;

// registry_ is built from settings_, so settings_ must stay declared before it in the class.
RoomService::RoomService(ServerContext& ctx)
    : eventsRelayed(ctx.metrics.counter("bs_events_relayed_total")),
      relayLatency(ctx.metrics.histogram("bs_room_relay_seconds")),
      connections(ctx.metrics.gauge("bs_connections{service=\"rooms\"}")),
      ctx_(ctx),
      settings_(RoomSettings::fromEnvironment(ctx.settings)),
      registry_(ctx.metrics.gauge("bs_rooms"), settings_.maxPlayersCap) {
    if (ctx.settings.threads == 1) sharedStrand_.emplace(asio::make_strand(ctx.io));
    // Stakes of matches that a stop or a crash cut short go back to their
    // players. Among several nodes on one database the others' matches are
    // running: there each node settles only its own (server/cluster/).
    if (!ctx.settings.redis.empty()) return;
    if (auto n = ctx.store.voidOpenMatches("the server stopped during the match"))
        spdlog::warn("rooms: {} unfinished matches refunded and logged disputed", n);
}

RoomService::~RoomService() = default;

void RoomService::accept(boost::beast::tcp_stream&& stream, Request&& request,
                         ConnectionSlot&& slot) {
    startRoomConnection(*this, std::move(stream), std::move(request), std::move(slot));
}

void RoomService::accept(boost::beast::ssl_stream<boost::beast::tcp_stream>&& stream,
                         Request&& request, ConnectionSlot&& slot) {
    startRoomConnection(*this, std::move(stream), std::move(request), std::move(slot));
}

Strand RoomService::socketStrand() {
    return sharedStrand_ ? *sharedStrand_ : asio::make_strand(ctx_.io);
}

// RoomSession::leaveRoom calls this while holding a room's mutex. Code that holds mutex_ must
// therefore never lock a room, or the two orders could deadlock.
bool RoomService::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void RoomService::stop() {
    std::vector<std::shared_ptr<RoomConnection>> conns;
    std::vector<std::shared_ptr<RoomSession>> seats;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Set under the same lock that onHello takes to register a seat: a new seat is either in
        // the table copied below or refused, never missed.
        stopping_ = true;
        for (auto& [k, w] : connections_)
            if (auto c = w.lock()) conns.push_back(std::move(c));
        // A seat waiting out its resume window has no connection, so only this table reaches it.
        for (auto& [k, w] : sessions_)
            if (auto s = w.lock()) seats.push_back(std::move(s));
    }
    for (auto& c : conns) c->fail(DisconnectCause::ServerShutdown, "server shutting down");
    for (auto& s : seats) {
        // end() changes seat state that has no lock of its own, so it must run on the seat's
        // strand. The captured pointer keeps the seat alive until then.
        asio::post(s->strand(), [s] {
            s->end(DisconnectCause::ServerShutdown, "server shutting down",
                   LeaveReason::Disconnected);
        });
    }
}

void RoomService::connectionOpened(const std::shared_ptr<RoomConnection>& conn) {
    std::lock_guard lock(mutex_);
    // The raw pointer serves only as a key and is never dereferenced.
    connections_[conn.get()] = conn;
}

void RoomService::connectionClosed(const RoomConnection* conn) {
    std::lock_guard lock(mutex_);
    connections_.erase(conn);
}

void RoomService::onHello(const std::shared_ptr<RoomConnection>& conn, const RoomFrame& frame) {
    HelloMsg m;
    if (!RoomMessages::decode(frame.payload, m)) {
        return conn->fail(DisconnectCause::ProtocolError, "malformed hello");
    }
    if (m.appVersion.empty()) {
        return conn->fail(DisconnectCause::VersionMismatch, "application version missing");
    }
    // The token proves who the player is; the name it claims must be that player.
    auto player = ctx_.verifyServiceToken(m.token);
    if (!player || m.username.empty() || *player != m.username) {
        spdlog::info("rooms: authentication refused for user \"{}\"", logText(m.username));
        return conn->fail(DisconnectCause::AuthenticationFailed, "authentication failed");
    }
    if (m.nickname.empty()) m.nickname = m.username;
    auto key = generateToken();
    // The seat keeps this connection's strand for life, even after it resumes on a socket that has
    // another one.
    auto session =
        std::make_shared<RoomSession>(*this, conn->strand(), *player, m.nickname, key);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return conn->fail(DisconnectCause::ServerShutdown, "server shutting down");
        // Registered before start() sends the key to the client, so a resume can find the seat as
        // soon as the key is known.
        sessions_[key] = session;
    }
    conn->setSession(session);
    session->start(conn);
    spdlog::debug("rooms: {} connected", *player);
}

void RoomService::onResume(const std::shared_ptr<RoomConnection>& conn, const RoomFrame& frame) {
    ResumeMsg m;
    if (!RoomMessages::decode(frame.payload, m)) {
        return conn->fail(DisconnectCause::ProtocolError, "malformed resume");
    }
    std::shared_ptr<RoomSession> session;
    DisconnectCause cause = DisconnectCause::None;
    {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(m.resumeKey);
        if (it != sessions_.end()) session = it->second.lock();
        if (!session) {
            auto e = endedCauses_.find(m.resumeKey);
            if (e != endedCauses_.end()) cause = e->second;
        }
    }
    if (!session) {
        // Say why the seat is gone, so a client never mistakes it for a resume.
        std::string why = "resume refused: ";
        why += cause == DisconnectCause::None ? "unknown session" : toString(cause);
        // Only a replay overflow keeps its own code. Other causes, such as ResumeTimedOut, go out
        // as ResumeRefused with the real cause in the text.
        auto out = cause == DisconnectCause::ReplayOverflow ? DisconnectCause::ReplayOverflow
                                                            : DisconnectCause::ResumeRefused;
        return conn->fail(out, why);
    }
    // The seat checks the resume first and attaches the socket only if it
    // passes: a refused resume must never touch the seat it named.
    auto ack = frame.ack;
    auto lastSent = m.lastSent;
    // Runs at once if already on the seat's strand, otherwise later, when the frame may be gone;
    // hence the copied values.
    asio::dispatch(session->strand(),
                   [session, conn, ack, lastSent] { session->resume(conn, ack, lastSent); });
}

void RoomService::sessionEnded(const std::string& resumeKey, DisconnectCause cause) {
    std::lock_guard lock(mutex_);
    sessions_.erase(resumeKey);
    // Remember why, for a little while, so a late resume hears the real cause.
    endedCauses_[resumeKey] = cause;
    // The queue and the map must change together. With 10000 keys held, one more drops the oldest,
    // and a resume with that key then hears "unknown session". RoomSession::end reports a key only
    // once, so no duplicate can evict a newer cause early.
    endedOrder_.push_back(resumeKey);
    while (endedOrder_.size() > 10000) {
        endedCauses_.erase(endedOrder_.front());
        endedOrder_.pop_front();
    }
}

}  // namespace bs::server::rooms
