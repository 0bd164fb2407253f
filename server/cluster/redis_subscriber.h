#pragma once
// Redis pub/sub on a connection of its own, read by a dedicated thread.
//
// Why a thread and not hiredis's asynchronous API on the server's
// io_context: hiredis ships event-loop adapters for libevent, libuv and the
// like but none for Asio, and a subscriber only ever reads. One blocking
// reader per node is the least code that can go wrong; it never runs on (or
// stalls) an I/O thread, and a message reaches the chat service, which posts
// it onto the receiving socket's strand, one hop after it is read.
//
// The connection is made again after any break (backoff 100 ms doubling to
// 2 s) and the channels subscribed anew; `onReady` runs after each
// (re)subscription, so the owner can repair what it may have missed.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/cluster/redis_url.h"

struct redisContext;

namespace bs::server::cluster {

class RedisSubscriber {
public:
    /// Called on the subscriber's thread; must not block for long.
    using MessageHandler = std::function<void(const std::string& channel, const std::string& message)>;
    using ReadyHandler = std::function<void()>;

    RedisSubscriber(RedisUrl url, std::chrono::milliseconds timeout);
    ~RedisSubscriber();  ///< stops
    RedisSubscriber(const RedisSubscriber&) = delete;
    RedisSubscriber& operator=(const RedisSubscriber&) = delete;

    /// Starts the thread; the handlers must stay valid until stop().
    void start(std::vector<std::string> channels, MessageHandler onMessage, ReadyHandler onReady);
    /// Waits until the first subscription is confirmed; false on time-out.
    bool waitReady(std::chrono::milliseconds timeout);
    /// Ends the thread. Idempotent.
    void stop();

private:
    void run();

    RedisUrl url_;
    std::chrono::milliseconds timeout_;
    std::vector<std::string> channels_;
    MessageHandler onMessage_;
    ReadyHandler onReady_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ready_{false};
    std::mutex mutex_;              ///< guards ctx_ against stop() from another thread
    redisContext* ctx_ = nullptr;
};

}  // namespace bs::server::cluster
