/*
 * Keeps one Redis connection subscribed to a fixed set of channels and hands each message to a
 * callback, all on a thread of its own. start() stores the channels and handlers and launches
 * run(), which connects, subscribes, reads until the connection breaks and then waits before
 * trying again. stop() may come from another thread, so the live context is shared through ctx_
 * under mutex_, while stopping_ and ready_ are atomics.
 */
#include "server/cluster/redis_subscriber.h"

#include <sys/socket.h>

#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

#include "server/cluster/redis_client.h"

namespace bs::server::cluster {

RedisSubscriber::RedisSubscriber(RedisUrl url, std::chrono::milliseconds timeout)
    : url_(std::move(url)), timeout_(timeout) {}

RedisSubscriber::~RedisSubscriber() { stop(); }

void RedisSubscriber::start(std::vector<std::string> channels, MessageHandler onMessage,
                            ReadyHandler onReady) {
    // The fields are filled before the thread exists, so run() can read them without a lock.
    channels_ = std::move(channels);
    onMessage_ = std::move(onMessage);
    onReady_ = std::move(onReady);
    thread_ = std::thread([this] { run(); });
}

// Polls every 5 ms. ready_ is not cleared when a connection breaks, so true tells of a past
// subscription, not of a live one now.
bool RedisSubscriber::waitReady(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!ready_.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void RedisSubscriber::stop() {
    if (stopping_.exchange(true)) {
        if (thread_.joinable()) thread_.join();
        return;
    }
    {
        // Wakes the blocked read: it fails, and the loop sees `stopping_`.
        std::lock_guard lock(mutex_);
        if (ctx_) ::shutdown(ctx_->fd, SHUT_RDWR);
    }
    if (thread_.joinable()) thread_.join();
}

void RedisSubscriber::run() {
    auto backoff = std::chrono::milliseconds(100);
    while (!stopping_.load()) {
        std::string why;
        redisContext* c = openRedis(url_, timeout_, why);
        if (c) {
            // Reads block until a message comes; only writes keep the timeout.
            timeval none{};
            redisSetTimeout(c, none);
            std::vector<const char*> argv = {"SUBSCRIBE"};
            std::vector<size_t> lens = {9};
            for (auto& ch : channels_) {
                argv.push_back(ch.data());
                lens.push_back(ch.size());
            }
            // This only queues the command; the first redisGetReply() below sends it.
            redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data());
            std::lock_guard lock(mutex_);
            ctx_ = c;
            // stop() may have run while the connection was being opened, when ctx_ was still null
            // and there was nothing to shut down. Checking again under the same lock keeps the
            // read below from blocking for good.
            if (stopping_.load()) ::shutdown(c->fd, SHUT_RDWR);
        } else if (!stopping_.load()) {
            spdlog::warn("cluster: pub/sub connection to Redis failed: {}", why);
        }
        std::size_t confirmed = 0;
        while (c && !stopping_.load()) {
            void* raw = nullptr;
            if (redisGetReply(c, &raw) != REDIS_OK) {
                if (!stopping_.load()) spdlog::warn("cluster: pub/sub connection to Redis broke: {}", c->errstr);
                break;
            }
            RedisReply r = toReply(raw);
            if (r.type != RedisReply::Type::Array || r.elements.size() < 3) continue;
            const std::string& kind = r.elements[0].str;
            // Redis confirms each channel separately: with two channels, the second confirmation
            // makes the subscription complete. The count starts from zero on each connection.
            if (kind == "message") {
                onMessage_(r.elements[1].str, r.elements[2].str);
            } else if (kind == "subscribe" && ++confirmed == channels_.size()) {
                // The delay is reset here and not on connecting, so a server that accepts but does
                // not confirm is still retried ever more slowly.
                backoff = std::chrono::milliseconds(100);
                ready_ = true;
                if (onReady_) onReady_();
            }
        }
        {
            // Cleared before redisFree(), or stop() could shut down the descriptor of a freed
            // context.
            std::lock_guard lock(mutex_);
            ctx_ = nullptr;
        }
        if (c) redisFree(c);
        if (stopping_.load()) break;
        // Sleeping in steps of 20 ms lets stop() join soon even when the delay has grown to 2 s.
        for (auto slept = std::chrono::milliseconds(0); slept < backoff && !stopping_.load();
             slept += std::chrono::milliseconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
    }
}

}  // namespace bs::server::cluster
