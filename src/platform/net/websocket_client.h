#pragma once
// A WebSocket client (ws:// and wss://) on the I/O thread. Every call is made
// on the main thread and returns at once; every callback runs on the main
// thread, delivered through the engine's main-thread queue.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/io_thread.h"

namespace bs::net {

/// Parts of a ws:// or wss:// address.
struct WebSocketUrl {
    bool secure = false;
    std::string host;
    std::string port;  ///< decimal; 80 / 443 when the address names none
    std::string target = "/";

    /// Parses "ws://host[:port][/path]" or "wss://…"; false when malformed.
    static bool parse(const std::string& url, WebSocketUrl& out);
};

/// Options of one connection.
struct WebSocketOptions {
    /// Extra request headers of the upgrade request.
    std::vector<std::pair<std::string, std::string>> headers;
    /// A silent server is pinged after half of this and dropped after all of it.
    std::chrono::milliseconds idleTimeout{10000};
    std::chrono::milliseconds handshakeTimeout{10000};
    /// Incoming messages larger than this close the socket.
    std::size_t maxMessageBytes = 1 << 20;
    /// wss:// only: a PEM file of trusted roots in addition to the system's
    /// (for a self-signed local server). The peer is always verified.
    std::string caFile;
};

/// Why a connection ended.
struct WebSocketClose {
    bool wasOpen = false;   ///< false when connecting failed
    int code = 0;           ///< close code sent by the server, 0 when none
    std::string reason;     ///< close reason from the server, or the local error text
};

/// One WebSocket connection. Main thread only. Destroying it closes the
/// socket and guarantees that no callback of it runs afterwards.
class WebSocketClient {
public:
    using OpenHandler = std::function<void()>;
    using MessageHandler = std::function<void(std::string data, bool binary)>;
    using CloseHandler = std::function<void(const WebSocketClose&)>;

    /// `io` must outlive this object.
    explicit WebSocketClient(IoThread& io);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    void setOnOpen(OpenHandler h) { onOpen_ = std::move(h); }
    void setOnMessage(MessageHandler h) { onMessage_ = std::move(h); }
    /// Called exactly once per connect(): when it fails, or when an open
    /// connection ends for any reason (also after close()).
    void setOnClose(CloseHandler h) { onClose_ = std::move(h); }

    /// Starts connecting. Misuse (already connecting/open) is logged and ignored;
    /// a malformed address ends in the close handler.
    void connect(const std::string& url, WebSocketOptions options = {});

    /// Queues one message. Ignored (logged) unless open.
    void send(std::string data, bool binary = true);

    /// Starts a clean close with the given code and reason.
    void close(int code = 1000, std::string reason = {});

    /// Drops the socket at once without a close handshake (the close handler
    /// still runs). Used when a connection is known dead.
    void abort();

    /// Arms a close on the I/O thread, independent of the main thread (which
    /// may be paused): after `delay`, `lastMessage` (when not empty) is sent,
    /// then the socket closes with `code` and `reason`. A later call replaces it.
    void scheduleClose(std::chrono::milliseconds delay, std::string lastMessage, int code,
                       std::string reason);
    /// Disarms scheduleClose().
    void cancelScheduledClose();

    /// True between the open and the close callback.
    bool isOpen() const { return state_ == State::Open; }
    /// True from connect() until the close callback.
    bool isActive() const { return state_ != State::Idle; }

    /// Messages queued on the I/O thread and not yet written (approximate).
    std::size_t pendingWrites() const;

    struct Conn;  ///< the I/O-side connection (internal)

private:
    enum class State { Idle, Connecting, Open };

    void handleOpen();
    void handleMessage(std::string data, bool binary);
    void handleClose(WebSocketClose info);

    IoThread& io_;
    std::shared_ptr<Conn> conn_;
    std::shared_ptr<bool> alive_;  ///< main-thread only; false once destroyed
    State state_ = State::Idle;
    std::uint64_t generation_ = 0;  ///< ignores callbacks of an earlier connection
    OpenHandler onOpen_;
    MessageHandler onMessage_;
    CloseHandler onClose_;
};

}  // namespace bs::net
