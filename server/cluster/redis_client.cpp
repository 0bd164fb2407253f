/*
 * Turns string argument lists into hiredis calls and hands back replies that own their memory, so
 * no hiredis reply object outlives the call that read it. Commands pass through one gate that
 * reuses the open connection or makes a new one, and fails at once while the backoff period runs.
 * The context and the time of the next attempt are shared state, touched under the mutex. Any
 * connection failure frees the context, which makes the next command reconnect.
 */
#include "server/cluster/redis_client.h"

#include <hiredis/hiredis.h>

namespace bs::server::cluster {
namespace {

// Splits into whole seconds and the rest in microseconds: 2500 ms gives 2 s and 500000 us.
timeval toTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// Deep copy, recursing into arrays. Strings are taken by length, so embedded zero bytes survive.
// Reply types not listed become Nil.
RedisReply copy(const redisReply* r) {
    RedisReply out;
    switch (r->type) {
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(copy(r->element[i]));
            break;
        default:
            out.type = RedisReply::Type::Nil;
    }
    return out;
}

// The pointers borrow from `args`, which must stay unchanged until the call returns. A null answer
// becomes an Error in toReply.
RedisReply run(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return toReply(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
}

}  // namespace

// Takes ownership: the hiredis reply is freed here, nested elements included, and must not be used
// afterwards.
RedisReply toReply(void* reply) {
    if (!reply) return RedisReply::error("connection: no answer");
    auto* r = static_cast<redisReply*>(reply);
    RedisReply out = copy(r);
    freeReplyObject(r);
    return out;
}

redisContext* openRedis(const RedisUrl& url, std::chrono::milliseconds timeout, std::string& why) {
    redisContext* c = redisConnectWithTimeout(url.host.c_str(), url.port, toTimeval(timeout));
    // A failed connect usually still returns a context, holding the error text; that text is
    // copied before the context is freed.
    if (!c || c->err) {
        why = c ? c->errstr : "out of memory";
        if (c) redisFree(c);
        return nullptr;
    }
    // The connect timeout does not cover later reads and writes, so it is set again for them.
    redisSetTimeout(c, toTimeval(timeout));
    redisEnableKeepAlive(c);
    auto fail = [&](const RedisReply& r) {
        why = r.str;
        redisFree(c);
        return nullptr;
    };
    // AUTH goes first because a password-protected server refuses SELECT before it. Without a user
    // the one-argument form is sent.
    if (!url.password.empty()) {
        std::vector<std::string> auth = {"AUTH"};
        if (!url.user.empty()) auth.push_back(url.user);
        auth.push_back(url.password);
        auto r = run(c, auth);
        if (!r.ok()) return fail(r);
    }
    // A new connection starts in database 0, so that one needs no SELECT.
    if (url.db != 0) {
        auto r = run(c, {"SELECT", std::to_string(url.db)});
        if (!r.ok()) return fail(r);
    }
    return c;
}

RedisClient::RedisClient(RedisUrl url, std::chrono::milliseconds timeout, std::chrono::milliseconds backoff)
    : url_(std::move(url)), timeout_(timeout), backoff_(backoff) {}

RedisClient::~RedisClient() {
    std::lock_guard lock(mutex_);
    dropLocked();
}

void RedisClient::dropLocked() {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
}

// The caller holds the mutex. `now` is read before connecting, so the backoff counts from the
// start of the attempt: with 500 ms, an attempt begun at 0 that fails at 250 blocks others until
// 500.
bool RedisClient::ensureLocked(std::string& why) {
    if (ctx_) return true;
    auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt_) {
        why = "connection: Redis unreachable, retrying shortly";
        return false;
    }
    ctx_ = openRedis(url_, timeout_, why);
    if (!ctx_) {
        nextAttempt_ = now + backoff_;
        why = "connection: " + why;
        return false;
    }
    return true;
}

std::string RedisClient::connect() {
    std::lock_guard lock(mutex_);
    // Clears the backoff so that an explicit connect tries at once.
    nextAttempt_ = {};
    std::string why;
    if (!ensureLocked(why)) return why;
    auto r = run(ctx_, {"PING"});
    if (!r.ok()) {
        dropLocked();
        return r.str;
    }
    return "";
}

RedisReply RedisClient::command(const std::vector<std::string>& args) {
    std::lock_guard lock(mutex_);
    std::string why;
    if (!ensureLocked(why)) return RedisReply::error(why);
    auto r = run(ctx_, args);
    // A lost connection (as opposed to an error answer) leaves the context
    // unusable: make a new one next time.
    if (ctx_->err) {
        // Copies the error text before the drop frees it. The command is not sent again, as Redis
        // may already have run it.
        r = RedisReply::error(std::string("connection: ") + ctx_->errstr);
        dropLocked();
    }
    return r;
}

std::vector<RedisReply> RedisClient::pipeline(const std::vector<std::vector<std::string>>& commands) {
    std::vector<RedisReply> out;
    std::lock_guard lock(mutex_);
    std::string why;
    if (!ensureLocked(why)) {
        out.assign(commands.size(), RedisReply::error(why));
        return out;
    }
    for (auto& args : commands) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        // Only queues the command in the output buffer; the first redisGetReply below sends them
        // all.
        redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data());
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        void* reply = nullptr;
        // Answers already read are kept and the rest become errors, so results still match
        // commands by index: failing at the third of five leaves two answers and three errors. An
        // error answer from Redis itself does not end the loop.
        if (redisGetReply(ctx_, &reply) != REDIS_OK) {
            std::string e = std::string("connection: ") + ctx_->errstr;
            while (out.size() < commands.size()) out.push_back(RedisReply::error(e));
            dropLocked();
            return out;
        }
        out.push_back(toReply(reply));
    }
    return out;
}

}  // namespace bs::server::cluster
