#pragma once
// A blocking Redis connection with timeouts, for commands (not pub/sub).
// Thread-safe: one command at a time, under a mutex. A broken connection is
// dropped and made again by the next command, at most once per backoff
// period, so a Redis that is down costs a caller one failed connect now and
// then rather than a timeout on every command.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "server/cluster/redis_reply.h"
#include "server/cluster/redis_url.h"

struct redisContext;

namespace bs::server::cluster {

class RedisClient {
public:
    /// `timeout` bounds the connect and every command's round trip;
    /// `backoff` is the least time between two attempts to reconnect.
    RedisClient(RedisUrl url, std::chrono::milliseconds timeout,
                std::chrono::milliseconds backoff = std::chrono::milliseconds(500));
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    /// Runs one command (binary-safe arguments). A failure to reach Redis is
    /// an Error reply whose text starts with "connection:".
    RedisReply command(const std::vector<std::string>& args);
    /// Sends every command at once and reads the answers in order.
    std::vector<RedisReply> pipeline(const std::vector<std::vector<std::string>>& commands);

    /// Opens the connection now (AUTH, SELECT); the error text when it fails.
    std::string connect();

private:
    bool ensureLocked(std::string& why);
    void dropLocked();

    RedisUrl url_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds backoff_;
    std::mutex mutex_;
    redisContext* ctx_ = nullptr;
    std::chrono::steady_clock::time_point nextAttempt_{};
};

/// Opens a hiredis connection with `timeout` on connect and on every
/// read and write, then authenticates and selects the database. Null, with
/// `why`, when any step fails. Shared by the command and pub/sub connections.
redisContext* openRedis(const RedisUrl& url, std::chrono::milliseconds timeout, std::string& why);

/// Copies a hiredis reply (may be null: then an Error) into a RedisReply.
RedisReply toReply(void* reply);

}  // namespace bs::server::cluster
