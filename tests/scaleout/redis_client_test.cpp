// The node's Redis connections against a throwaway redis-server: commands,
// pipelines and scripts, a command that times out instead of hanging when
// Redis stops answering, and pub/sub that comes back by itself after Redis
// was restarted. And how the settings take --redis and --public-url.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "server/core/settings.h"
#include "tests/support/redis_server.h"
#if defined(BS_HAVE_REDIS)
#include "server/cluster/redis_client.h"
#include "server/cluster/redis_subscriber.h"
#include "server/cluster/redis_url.h"
#endif

namespace bs::test {
namespace {

using namespace std::chrono_literals;

TEST(ClusterSettings, RedisAndPublicUrlAreCheckedAtStart) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  ///< "" when the settings are taken
    };
    const std::string db = "postgresql://bs@db/game";
    const Case cases[] = {
        {{"--database", db, "--redis", "redis://cache:6379"}, ""},
        {{"--database", db, "--redis", "redis://cache", "--public-url", "wss://n1.example.org:443/"}, ""},
        {{"--redis", "redis://cache:6379"}, "--redis needs --database: the nodes share one PostgreSQL database"},
        {{"--database", db, "--redis", "http://cache"}, "--redis wants a redis:// URL"},
        {{"--public-url", "http://n1:7350"}, "--public-url wants ws://host:port or wss://host:port"},
        {{"--public-url", "ws://n1:7350/rooms"}, "--public-url wants ws://host:port or wss://host:port, with no path"},
    };
    for (const auto& c : cases) {
        auto r = server::parseSettings(c.args, nullptr);
        EXPECT_EQ(r.error, c.error) << c.args.back();
        EXPECT_EQ(r.settings.has_value(), std::string(c.error).empty()) << c.args.back();
    }
    auto taken = server::parseSettings({"--public-url", "wss://n1.example.org:443/"}, nullptr);
    ASSERT_TRUE(taken.settings);
    EXPECT_EQ(taken.settings->publicUrl, "wss://n1.example.org:443") << "the trailing slash goes";
}

#if defined(BS_HAVE_REDIS)
using server::cluster::RedisClient;
using server::cluster::RedisReply;
using server::cluster::RedisSubscriber;
using server::cluster::RedisUrl;

TEST(RedisUrl, ReadsEveryPartAndHidesThePassword) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        int db;
        const char* user;
        const char* password;
        const char* shown;
    };
    const Case cases[] = {
        {"redis://cache", true, "cache", 6379, 0, "", "", "redis://cache"},
        {"redis://127.0.0.1:7000/3", true, "127.0.0.1", 7000, 3, "", "", "redis://127.0.0.1:7000/3"},
        {"redis://:s3cret@cache:6380", true, "cache", 6380, 0, "", "s3cret", "redis://:***@cache:6380"},
        {"redis://bs:p@ss@cache/1", true, "cache", 6379, 1, "bs", "p@ss", "redis://bs:***@cache/1"},
        {"redis://[::1]:6390", true, "::1", 6390, 0, "", "", "redis://[::1]:6390"},
        {"redis://cache:0", false, "", 0, 0, "", "", "redis://cache:0"},
        {"redis://cache:port", false, "", 0, 0, "", "", "redis://cache:port"},
        {"redis://cache/x", false, "", 0, 0, "", "", "redis://cache/x"},
        {"redis://", false, "", 0, 0, "", "", "redis://"},
        {"rediss://cache", false, "", 0, 0, "", "", "rediss://cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto u = RedisUrl::parse(c.url);
        EXPECT_EQ(u.has_value(), c.ok);
        EXPECT_EQ(RedisUrl::redact(c.url), c.shown);
        if (!u || !c.ok) continue;
        EXPECT_EQ(u->host, c.host);
        EXPECT_EQ(u->port, c.port);
        EXPECT_EQ(u->db, c.db);
        EXPECT_EQ(u->user, c.user);
        EXPECT_EQ(u->password, c.password);
    }
}

class RedisConnection : public ::testing::Test {
protected:
    static bool waitForPong(RedisClient& c) {
        auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            if (c.command({"PING"}).str == "PONG") return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void SetUp() override {
        redis_ = std::make_unique<RedisServer>();
        if (!redis_->start()) GTEST_SKIP() << redis_->skipReason();
        url_ = *RedisUrl::parse(redis_->url() + "/2");
    }
    std::unique_ptr<RedisServer> redis_;
    RedisUrl url_;
};

TEST_F(RedisConnection, CommandsPipelinesAndScriptsAnswerInOrder) {
    RedisClient c(url_, 500ms);
    ASSERT_EQ(c.connect(), "");
    EXPECT_EQ(c.command({"SET", "k", std::string("a\0b", 3)}).str, "OK");
    EXPECT_EQ(c.command({"GET", "k"}).str, std::string("a\0b", 3)) << "binary-safe";
    EXPECT_TRUE(c.command({"GET", "missing"}).isNil());
    auto wrong = c.command({"LPUSH", "k", "x"});
    EXPECT_FALSE(wrong.ok()) << "an error answer is an error";
    EXPECT_EQ(c.command({"PING"}).str, "PONG") << "and the connection goes on";

    auto many = c.pipeline({{"RPUSH", "l", "1", "2", "3"}, {"LRANGE", "l", "0", "-1"}, {"INCRBY", "n", "5"}});
    ASSERT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0].integer, 3);
    ASSERT_EQ(many[1].elements.size(), 3u);
    EXPECT_EQ(many[1].elements[2].str, "3");
    EXPECT_EQ(many[2].integer, 5);

    auto script = c.command({"EVAL", "return redis.call('GET', KEYS[1]) .. ARGV[1]", "1", "n", "!"});
    EXPECT_EQ(script.str, "5!");
    // The URL's database was selected: the default one is empty.
    EXPECT_EQ(redis_->command("DBSIZE"), ":0\r\n");
}

TEST_F(RedisConnection, ACommandToARedisThatStoppedAnsweringFailsWithinTheTimeout) {
    RedisClient c(url_, 300ms);
    ASSERT_EQ(c.connect(), "");
    ASSERT_EQ(::kill(redis_->pid(), SIGSTOP), 0);
    auto t0 = std::chrono::steady_clock::now();
    auto r = c.command({"PING"});
    auto took = std::chrono::steady_clock::now() - t0;
    ::kill(redis_->pid(), SIGCONT);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.str.rfind("connection:", 0), 0u) << r.str;
    EXPECT_LT(took, 3s) << "bounded by the timeout, not waiting for ever";
    // Once Redis answers again, a later command gets through on a new connection.
    EXPECT_TRUE(waitForPong(c));
}

TEST_F(RedisConnection, PubSubComesBackAfterRedisRestarts) {
    std::mutex m;
    std::vector<std::string> got;
    std::atomic<int> readies{0};
    RedisSubscriber sub(url_, 300ms);
    sub.start({"bs:a", "bs:b"},
              [&](const std::string& ch, const std::string& msg) {
                  std::lock_guard lock(m);
                  got.push_back(ch + "=" + msg);
              },
              [&] { ++readies; });
    ASSERT_TRUE(sub.waitReady(3s));
    RedisClient pub(url_, 300ms);
    EXPECT_EQ(pub.command({"PUBLISH", "bs:b", "one"}).integer, 1) << "one subscriber heard it";
    auto heard = [&](std::size_t n) {
        auto until = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            {
                std::lock_guard lock(m);
                if (got.size() >= n) return true;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
    };
    // Redis may die before writing what it has queued: kill it only after.
    ASSERT_TRUE(heard(1));

    redis_->kill9();
    ASSERT_TRUE(redis_->restart());
    auto until = std::chrono::steady_clock::now() + 10s;
    while (readies.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(readies.load(), 2) << "subscribed again";
    // The publisher's own connection broke too; its next commands make a new one.
    ASSERT_TRUE(waitForPong(pub));
    EXPECT_EQ(pub.command({"PUBLISH", "bs:a", "two"}).integer, 1);
    EXPECT_TRUE(heard(2));
    std::lock_guard lock(m);
    EXPECT_EQ(got, (std::vector<std::string>{"bs:b=one", "bs:a=two"}));
}
#endif

}  // namespace
}  // namespace bs::test
