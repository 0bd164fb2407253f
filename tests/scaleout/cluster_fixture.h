/*
 * Builds a small cluster for a test: a database and a Redis first, then server nodes that all get
 * the same arguments pointing at both. startCluster has to run before the other helpers, which
 * reach the nodes by index and talk to them over HTTP. signIn yields an Account whose session the
 * later calls need, and because the nodes share their storage, a player made through one can be
 * used through another. What cannot run here ends in a skip with its reason, while a node that
 * fails to start is a test failure.
 */
#pragma once
// One throwaway PostgreSQL cluster, one throwaway Redis and a few
// breakshot-server nodes on loopback that share them; skips the test, with
// the reason, where any of them cannot run here.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/server/http_probe.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/redis_server.h"
#include "tests/support/server_process.h"

namespace bs::test {

class ClusterFixture : public ::testing::Test {
protected:
    /// Starts the database, Redis and `nodes` nodes (ping interval `ping` s).
    void startCluster(int nodes, int ping = 4, std::vector<std::string> extra = {}) {
#if !defined(BS_HAVE_REDIS)
        // GTEST_SKIP returns from startCluster only, not from the SetUp that called it. A SetUp
        // with more to do must ask IsSkipped() first, or it would go on without nodes.
        GTEST_SKIP() << "this build has no Redis support (libhiredis-dev was not installed)";
#endif
        pg_ = std::make_unique<PgCluster>();
        if (!pg_->start()) GTEST_SKIP() << pg_->skipReason();
        redis_ = std::make_unique<RedisServer>();
        if (!redis_->start()) GTEST_SKIP() << redis_->skipReason();
        database_ = pg_->createDatabase("nodes");
        ASSERT_FALSE(database_.empty());
        // Kept as a member so that nodes started later join the same database and Redis. The extra
        // arguments go last.
        args_ = {"--database", database_, "--redis", redis_->url(), "--ping-interval", std::to_string(ping)};
        args_.insert(args_.end(), extra.begin(), extra.end());
        for (int i = 0; i < nodes; ++i) addNode();
    }
    // The reference stays good while more nodes are added: the vector may move its pointers, but
    // each ServerProcess stays where it is on the heap.
    ServerProcess& addNode() {
        ServerProcess::Options o;
        o.extraArgs = args_;
        nodes_.push_back(std::make_unique<ServerProcess>(o));
        EXPECT_TRUE(nodes_.back()->start()) << nodes_.back()->log();
        return *nodes_.back();
    }
    ServerProcess& node(std::size_t i) { return *nodes_.at(i); }

    struct Account {
        std::string id;
        std::string session;
        std::string customId;
        std::string secret;
    };
    /// Signs a custom-id player up (or in again) through node `n`.
    Account signIn(std::size_t n, const std::string& customId) {
        Account a;
        a.customId = customId;
        // Built from the custom id alone, so signing in again presents the same secret; "ann"
        // gives 40 times 's' plus "ann", 43 characters.
        a.secret = std::string(40, 's') + customId;
        auto r = callOp(node(n).port(), "SignInWithCustomId",
                        {{"customId", customId}, {"createAccount", true}, {"deviceSecret", a.secret}});
        EXPECT_EQ(r.status, 200) << r.body;
        a.id = r.json().value("playerId", std::string());
        a.session = r.json().value("sessionToken", std::string());
        return a;
    }
    std::string serviceToken(std::size_t n, const Account& a) {
        auto r = callOp(node(n).port(), "GetServiceToken", {{"applicationId", "breakshot"}}, a.session);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().value("token", std::string());
    }
    // Each side adds the other with its own session, so the friendship holds in both directions.
    void befriend(std::size_t n, const Account& a, const Account& b) {
        EXPECT_EQ(callOp(node(n).port(), "AddFriend", {{"friendPlayerId", b.id}}, a.session).status, 200);
        EXPECT_EQ(callOp(node(n).port(), "AddFriend", {{"friendPlayerId", a.id}}, b.session).status, 200);
    }
    /// The player's ledger, newest first, read through node `n`.
    nlohmann::json ledger(std::size_t n, const Account& a) {
        auto r = callOp(node(n).port(), "GetLedger", {{"limit", 100}}, a.session);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().value("entries", nlohmann::json::array());
    }
    std::string logs() {
        std::string s;
        for (std::size_t i = 0; i < nodes_.size(); ++i) s += "--- node " + std::to_string(i) + "\n" + nodes_[i]->log();
        return s;
    }

    template <class Pred>
    static bool waitFor(Pred pred, std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            // The condition gets one last look after the deadline, because it may have come true
            // during the final sleep. The limit is tested only between calls, so a slow predicate
            // can overrun it.
            if (std::chrono::steady_clock::now() > until) return pred();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Members are destroyed in reverse order, so the nodes go first, then Redis, and the database
    // last. Reordering these would take the stores away from under running nodes.
    std::unique_ptr<PgCluster> pg_;
    std::unique_ptr<RedisServer> redis_;
    std::string database_;
    std::vector<std::string> args_;
    std::vector<std::unique_ptr<ServerProcess>> nodes_;
};

}  // namespace bs::test
