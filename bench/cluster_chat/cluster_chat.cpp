// breakshot-cluster-chat [--messages N] [--rate PER_S]
//
// Two breakshot-server nodes on one throwaway PostgreSQL and one throwaway
// Redis (tests/support). Ann signs in on the first node, Bob, her friend, on
// the second; Ann sends N private messages to Bob at a steady rate, and the
// time from her send to Bob's socket reading it is measured in this one
// process. The same is measured with both on one node, for comparison.
// Prints one JSON line: the percentiles of both, in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/server/http_probe.h"
#include "tests/support/chat_socket.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/redis_server.h"
#include "tests/support/server_process.h"

namespace {

using bs::test::ChatSocket;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Player {
    std::string id, session;
};

Player signIn(std::uint16_t port, const std::string& name) {
    auto r = bs::test::callOp(port, "SignInWithCustomId",
                              {{"customId", name}, {"createAccount", true}, {"deviceSecret", std::string(40, 'x') + name}});
    return {r.json().value("playerId", std::string()), r.json().value("sessionToken", std::string())};
}

std::string token(std::uint16_t port, const Player& p) {
    return bs::test::callOp(port, "GetServiceToken", {{"applicationId", "breakshot"}}, p.session)
        .json()
        .value("token", std::string());
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

/// Ann (on `fromPort`) sends `n` messages to Bob (on `toPort`); one latency each, ms.
std::vector<double> measure(std::uint16_t fromPort, std::uint16_t toPort, const std::string& tag, int n,
                            double rate) {
    Player ann = signIn(fromPort, "ann-" + tag), bob = signIn(toPort, "bob-" + tag);
    bs::test::callOp(fromPort, "AddFriend", {{"friendPlayerId", bob.id}}, ann.session);
    bs::test::callOp(toPort, "AddFriend", {{"friendPlayerId", ann.id}}, bob.session);
    ChatSocket a(fromPort), b(toPort);
    if (!a.auth(ann.id, token(fromPort, ann)) || !b.auth(bob.id, token(toPort, bob))) {
        std::fprintf(stderr, "breakshot-cluster-chat: chat sign-in failed\n");
        std::exit(1);
    }
    std::vector<double> out;
    auto gap = std::chrono::duration<double>(1.0 / rate);
    auto next = Clock::now();
    for (int i = 0; i < n + 50; ++i) {  // the first 50 warm up
        std::this_thread::sleep_until(next);
        next += std::chrono::duration_cast<Clock::duration>(gap);
        std::string text = "m" + std::to_string(i);
        auto sent = Clock::now();
        a.send({{"op", "private"}, {"to", bob.id}, {"message", text}});
        auto got = b.next([&](const Json& f) { return f.value("message", "") == text; }, std::chrono::seconds(5));
        if (!got.is_object()) {
            std::fprintf(stderr, "breakshot-cluster-chat: message %d lost\n", i);
            std::exit(1);
        }
        if (i >= 50) out.push_back(std::chrono::duration<double, std::milli>(b.arrivedAt() - sent).count());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int messages = 2000;
    double rate = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--messages") messages = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--rate") rate = std::max(1.0, std::atof(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: breakshot-cluster-chat [--messages N] [--rate PER_S]\n");
            return 2;
        }
    }
    bs::test::PgCluster pg;
    if (!pg.start()) {
        std::fprintf(stderr, "breakshot-cluster-chat: %s\n", pg.skipReason().c_str());
        return 1;
    }
    bs::test::RedisServer redis;
    if (!redis.start()) {
        std::fprintf(stderr, "breakshot-cluster-chat: %s\n", redis.skipReason().c_str());
        return 1;
    }
    std::string db = pg.createDatabase("bench");
    bs::test::ServerProcess::Options o;
    o.extraArgs = {"--database", db, "--redis", redis.url(), "--chat-rate", "100000", "--chat-burst", "100000",
                   "--log-level", "warn"};
    bs::test::ServerProcess one(o), two(o);
    if (!one.start() || !two.start()) {
        std::fprintf(stderr, "breakshot-cluster-chat: a node did not start:\n%s%s\n", one.log().c_str(),
                     two.log().c_str());
        return 1;
    }
    auto across = measure(one.port(), two.port(), "across", messages, rate);
    auto same = measure(one.port(), one.port(), "same", messages, rate);
    Json line = {{"messages", messages},
                 {"rate_per_s", rate},
                 {"across_p50_ms", percentile(across, 0.50)},
                 {"across_p99_ms", percentile(across, 0.99)},
                 {"across_max_ms", percentile(across, 1.0)},
                 {"same_node_p50_ms", percentile(same, 0.50)},
                 {"same_node_p99_ms", percentile(same, 0.99)}};
    std::printf("%s\n", line.dump().c_str());
    return 0;
}
