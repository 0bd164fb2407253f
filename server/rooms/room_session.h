#pragma once
// A player's seat with the room service: identity, room, the two sequence
// counters, and the replay buffer that lets a broken socket resume without
// losing, duplicating or reordering anything. Every member function runs on
// the session's strand unless it says otherwise.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/steady_timer.hpp>

#include "protocol/room_frame_codec.h"
#include "protocol/room_messages.h"
#include "server/rooms/room_connection.h"
#include "server/rooms/room_registry.h"

namespace bs::server::rooms {

class Room;
class RoomService;

class RoomSession : public std::enable_shared_from_this<RoomSession> {
public:
    /// `service` must outlive the session's handlers (the service stops first).
    RoomSession(RoomService& service, Strand strand, std::string userId, std::string nickname,
                std::string resumeKey);
    ~RoomSession();

    const Strand& strand() const { return strand_; }
    const std::string& userId() const { return userId_; }
    const std::string& resumeKey() const { return resumeKey_; }

    /// First socket after Hello: sends Connected.
    void start(std::shared_ptr<RoomConnection> conn);
    /// A new socket after Resume: drops the old one, replays every frame the
    /// client has not acknowledged (`clientAck` is the last seq it has).
    /// `lastSent` is the last seq the client says it sent: the frames up to
    /// it that we lack are its backlog, resent outside the rate limit.
    void resume(std::shared_ptr<RoomConnection> conn, std::uint32_t clientAck,
                std::uint32_t lastSent = 0);
    /// A frame from the attached socket (frames of a stale socket are ignored).
    void onFrame(const std::shared_ptr<RoomConnection>& conn, const protocol::RoomFrame& frame);
    /// The socket broke: keep the seat for the resume window.
    void connectionLost(const std::shared_ptr<RoomConnection>& conn);
    /// Ends the seat: leaves the room (others hear PlayerLeft with `reason`),
    /// tells the client why and closes its socket. Idempotent.
    void end(protocol::DisconnectCause cause, const std::string& message,
             protocol::LeaveReason reason);

    /// Any thread, no lock held. Queues a sequenced frame from another
    /// session (entered, left, properties) for this client; on this seat's
    /// strand it is sent before the call returns.
    void post(protocol::RoomOp op, std::shared_ptr<const std::string> payload);
    /// Any thread, no lock held. Queues a relayed event raised in `room`
    /// (sent at once on this seat's strand); `received` is when the sender's
    /// frame arrived (for the relay latency histogram).
    void postEvent(std::shared_ptr<const std::string> payload, const Room* room,
                   std::chrono::steady_clock::time_point received);

private:
    void sendSequenced(protocol::RoomOp op, std::string_view payload);
    /// On this strand: the relayed event, if this seat is still in `room`.
    void deliverEvent(std::string_view payload, const Room* room,
                      std::chrono::steady_clock::time_point received);
    void sendAck();
    void scheduleAck();
    void armAck(std::chrono::steady_clock::time_point due);
    /// Picks how many frames the next ack by count waits for.
    void drawAckAfter();
    bool takeAck(std::uint32_t ack);
    void failOp(protocol::RoomOp op, protocol::RoomError error);
    void failOp(protocol::RoomOp op, protocol::RoomError error, const std::string& message);
    /// The player's coins, for the fee check of a match room.
    std::int64_t balance() const;
    /// A referee for a room made with `options`, or an error for a "tbl"
    /// that names no table.
    protocol::RoomError refereeFor(const protocol::RoomOptionsMsg& options,
                                   RoomRegistry::RefereeMaker& out) const;
    void leaveRoom(protocol::LeaveReason reason);
    void seat(JoinResult&& r);

    void onCreate(protocol::RoomOp op, std::string_view payload);
    void onJoin(std::string_view payload);
    void onJoinRandom(std::string_view payload);
    void onSetProperties(std::string_view payload);
    void onRaiseEvent(std::string_view payload, std::chrono::steady_clock::time_point t0);

    /// One frame of the replay buffer; its bytes follow the previous one's
    /// in replayData_.
    struct Sent {
        std::uint32_t seq;
        std::uint32_t size;
    };

    RoomService& service_;
    Strand strand_;
    std::string userId_;
    std::string nickname_;
    std::string resumeKey_;

    std::shared_ptr<RoomConnection> conn_;
    std::shared_ptr<Room> room_;
    std::uint32_t actorNr_ = 0;

    std::uint32_t outSeq_ = 0;        ///< last seq sent to the client
    std::uint32_t inSeq_ = 0;         ///< last seq received from the client
    std::uint32_t ackSent_ = 0;       ///< last inSeq_ the client was told
    std::deque<Sent> replay_;         ///< sent, not yet acknowledged
    std::size_t replayBytes_ = 0;
    /// The bytes of the replay_ frames, oldest first from replayHead_: an ack
    /// only moves the head, so acknowledging a stream frees nothing frame
    /// by frame (the frames themselves go as soon as they are written).
    std::string replayData_;
    std::size_t replayHead_ = 0;

    boost::asio::steady_timer resumeTimer_;
    boost::asio::steady_timer ackTimer_;
    std::chrono::steady_clock::time_point lastFrameAt_{};  ///< last frame that awaits an ack
    std::uint32_t ackAfter_ = 0;  ///< frames received before an ack goes on its own
    std::uint32_t rng_;           ///< for ackAfter_; never 0
    bool ackArmed_ = false;
    bool ended_ = false;
};

}  // namespace bs::server::rooms
