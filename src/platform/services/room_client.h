#pragma once
// The game's client of the real-time room service. Every call is made on the
// main thread and returns at once; results arrive as RoomListener
// notifications on the main thread. Requests are never retried, but a socket
// that breaks is reconnected and the seat resumed by itself while the
// server's resume window runs, with nothing lost, duplicated or reordered.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "platform/net/io_thread.h"
#include "platform/net/websocket_client.h"
#include "platform/services/room_listener.h"
#include "protocol/event_content.h"
#include "protocol/room_frame_codec.h"
#include "protocol/room_messages.h"

namespace bs::services {

/// Options of a created room.
struct RoomOptions {
    int maxPlayers = 2;  ///< 0: the service's limit
    bool isVisible = true;
    bool isOpen = true;
    protocol::RoomProperties customRoomProperties;
    std::vector<std::string> customRoomPropertiesForLobby;
};

/// Client-side knobs.
struct RoomClientSettings {
    /// Frames sent but not yet acknowledged that the client keeps for a resume;
    /// past this the session ends with an explicit ReplayOverflow.
    std::size_t maxUnacked = 4096;
    std::size_t ackEvery = 32;
    std::chrono::milliseconds ackDelay{100};
    std::chrono::milliseconds idleTimeout{10000};  ///< dead server found within this
    std::string caFile;                             ///< wss:// with a private root
};

class RoomClient {
public:
    enum class State { Disconnected, Connecting, Authenticating, ConnectedToMaster, Reconnecting };

    /// `io` must outlive the client. `serverUrl` like "ws://127.0.0.1:7350/rooms".
    RoomClient(net::IoThread& io, std::string serverUrl, RoomClientSettings settings = {});
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    /// Listeners are told in registration order; they must unregister before
    /// they die. Registering twice is ignored.
    void addCallbackTarget(RoomListener* listener);
    void removeCallbackTarget(RoomListener* listener);

    // ---- connection --------------------------------------------------------
    /// Custom authentication values: "username" and "Token" (kept in memory only).
    void setAuthValues(std::string username, std::string token);
    void setNickName(std::string nickName);
    /// Connects and authenticates; OnConnectedToMaster or OnDisconnected follows.
    /// False (logged) when already connected or no auth values were set.
    bool connectUsingSettings(const std::string& appVersion);
    void joinLobby();
    /// Ends the session at once (the room hears player-left now).
    void disconnect();

    /// Seconds a paused app keeps its connection; below 0.1 there is no limit.
    void setBackgroundTimeout(double seconds) { backgroundTimeout_ = seconds; }
    double backgroundTimeout() const { return backgroundTimeout_; }
    /// Engine pause callback: while paused, the connection is closed by the
    /// I/O thread once the background timeout runs out.
    void OnApplicationPause(bool paused);

    // ---- rooms -------------------------------------------------------------
    // Where several servers share the players, a join may be answered with
    // the room service address of the server the room lives on (the room
    // property "roomAddress"): the client then moves its session there, by
    // itself, and asks again. Listeners see only the final answer. A wss://
    // session is never moved to a plain ws:// address.

    /// Joins the oldest open room whose custom properties include `expected`;
    /// OnJoinedRoom or OnJoinRandomFailed.
    void joinRandomRoom(const protocol::RoomProperties& expected);
    /// An empty name lets the service choose one. OnCreatedRoom + OnJoinedRoom.
    void createRoom(const std::string& name, const RoomOptions& options);
    void joinOrCreateRoom(const std::string& name, const RoomOptions& options);
    void joinRoom(const std::string& name);
    void setRoomProperties(const protocol::RoomProperties& properties);
    void leaveRoom();
    /// Sends one event reliably, in order, to the other players of the room.
    /// False (logged, nothing sent) outside a room, for codes of 200 and
    /// above, and for a content the service would refuse (a NaN or infinite
    /// float, an oversized text or array). In a match room the service also
    /// refuses an event out of the sender's role (OnOperationFailed with
    /// RaiseEvent and EventRefused); see protocol/match_rules.h.
    bool raiseEvent(std::uint8_t code, const protocol::EventContent& content, bool reliable = true);
    /// Everything is written as soon as it is raised; kept for the game's calls.
    void sendOutgoingCommands() {}

    // ---- state -------------------------------------------------------------
    State state() const { return state_; }
    bool isConnected() const { return state_ == State::ConnectedToMaster; }
    bool isConnectedAndReady() const { return state_ == State::ConnectedToMaster && !busy_; }
    bool inLobby() const { return inLobby_; }
    bool inRoom() const { return inRoom_; }
    const std::string& userId() const { return userId_; }
    const std::string& roomName() const { return room_.name; }
    const protocol::RoomProperties& roomProperties() const { return room_.customProperties; }
    int localActorNr() const { return static_cast<int>(room_.ownActorNr); }
    bool isMasterClient() const { return inRoom_ && room_.masterActorNr == room_.ownActorNr; }
    /// Actor number of the room owner (0 outside a room). The owner racks and
    /// breaks; with protocol::MatchRoles started as (owner, other) the game
    /// can tell whether the sender of an OnEvent holds the role its code needs.
    int masterActorNr() const { return inRoom_ ? static_cast<int>(room_.masterActorNr) : 0; }
    /// Players of the current room, the local one included, by actor number.
    std::vector<RoomPlayer> playerList() const;
    /// Frames sent and not yet acknowledged by the service.
    std::size_t unackedCount() const { return unacked_.size(); }
    /// The room service address the session is on now (it moves with a join
    /// answered from another server).
    const std::string& serverUrl() const { return url_; }

    /// Test hook: breaks the socket as a lost network would; the client
    /// reconnects after `reconnectDelay` and resumes.
    void breakConnectionForTest(std::chrono::milliseconds reconnectDelay);

private:
    struct Sent {
        std::uint32_t seq;
        std::string frame;
    };

    void openSocket();
    /// Makes a fresh socket, keeping the old one (quiet) until it has closed.
    void replaceSocket();
    /// A join answered with another server's room address: go there.
    void followRoom(const std::string& address, const std::string& room);
    /// Tells the listeners the pending join failed (after a move that failed).
    void failPendingJoin(protocol::RoomError error, const std::string& message);
    /// The session on the room's server is up: ask for the room there.
    void askAgainAfterMove();
    void onOpen();
    void onMessage(std::string data);
    void onClose(const net::WebSocketClose& info);
    void handleFrame(const protocol::RoomFrame& f);
    void handleSequenced(const protocol::RoomFrame& f);
    void sendOp(protocol::RoomOp op, std::string payload);
    void sendAckIfDue(bool force);
    void takeAck(std::uint32_t ack);
    void finish(protocol::DisconnectCause cause, const std::string& message);
    void finish(protocol::DisconnectCause cause, const std::string& message, bool dropSocket);
    void armPauseClose();
    void resetSession();
    bool ready(const char* what);
    void scheduleReconnect(std::chrono::milliseconds delay);
    void startTicker();
    void tick();
    RoomPlayer toPlayer(const protocol::PlayerInfo& p) const;
    template <class F>
    void notify(F&& f);

    net::IoThread& io_;
    std::string url_;
    /// The last join asked for, as sent (op and payload): a move repeats it.
    protocol::RoomOp pendingJoinOp_ = protocol::RoomOp::JoinRoom;
    std::string pendingJoinPayload_;
    struct Move {
        std::string homeUrl;  ///< where the session was before the move
        std::string room;
        bool failed = false;  ///< the room's server could not be reached: back home
    };
    std::optional<Move> move_;
    std::vector<std::unique_ptr<net::WebSocketClient>> retired_;
    RoomClientSettings settings_;
    std::unique_ptr<net::WebSocketClient> ws_;
    std::vector<RoomListener*> listeners_;
    std::shared_ptr<bool> alive_;

    std::string username_, token_, nickName_, appVersion_;
    std::string userId_, resumeKey_;
    std::chrono::milliseconds resumeWindow_{0};

    State state_ = State::Disconnected;
    bool inLobby_ = false;
    bool inRoom_ = false;
    bool busy_ = false;
    protocol::RoomInfoMsg room_;

    std::uint32_t outSeq_ = 0, inSeq_ = 0, ackSent_ = 0;
    std::deque<Sent> unacked_;
    std::chrono::steady_clock::time_point lastInbound_{};
    std::chrono::steady_clock::time_point brokenAt_{};
    std::chrono::steady_clock::time_point nextReconnect_{};
    bool reconnectPending_ = false;
    bool awaitingResumed_ = false;

    double backgroundTimeout_ = 0;
    bool paused_ = false;
    std::chrono::steady_clock::time_point pausedAt_{};

    struct Ticker {
        explicit Ticker(boost::asio::io_context& io) : timer(io) {}
        boost::asio::steady_timer timer;  ///< used on the I/O thread only
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Ticker> ticker_;
};

}  // namespace bs::services
