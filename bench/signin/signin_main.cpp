// breakshot-signin-load --server URL [--server URL ...] [--connections 64] [--seconds 10]
// Custom-id sign-ins through the game's own backend client, from many
// connections at once, spread over one or more running breakshot-server
// nodes. Each connection owns a few accounts and signs in to them in turn,
// each time on the next node, so every account is seen by every node and
// must come back as the same player there. A warm-up round makes the
// accounts (first sign-ins); the measured part is the sign-in a returning
// player makes. Prints one JSON line: per node and in all, sign-ins per
// second, p50/p99/max latency in ms, errors by kind, and with --server-pid
// the node's CPU seconds and sign-ins per CPU second.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/signin/signin_args.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"

using namespace bs;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

// CPU seconds (user + system) the process has used so far; -1 when it is gone.
double cpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    auto close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// What one node saw, gathered per client thread and added up at the end.
struct NodeTally {
    long signins = 0;
    std::vector<double> latencyMs;
    std::map<std::string, long> errors;

    void add(const NodeTally& o) {
        signins += o.signins;
        latencyMs.insert(latencyMs.end(), o.latencyMs.begin(), o.latencyMs.end());
        for (const auto& [k, n] : o.errors) errors[k] += n;
    }
    long errorCount() const {
        long n = 0;
        for (const auto& [k, c] : errors) n += c;
        return n;
    }
};

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

json figures(NodeTally& t, double seconds, double cpu) {
    std::sort(t.latencyMs.begin(), t.latencyMs.end());
    json out = {{"signins", t.signins},
                {"signins_per_s", t.signins / seconds},
                {"p50_ms", percentile(t.latencyMs, 0.50)},
                {"p99_ms", percentile(t.latencyMs, 0.99)},
                {"max_ms", t.latencyMs.empty() ? 0.0 : t.latencyMs.back()},
                {"errors", t.errorCount()},
                {"error_kinds", t.errors}};
    if (cpu >= 0) {
        out["server_cpu_s"] = cpu;
        out["signins_per_cpu_s"] = cpu > 0 ? t.signins / cpu : 0.0;
    }
    return out;
}

/// One account: its custom id, the device secret bound to it at its first
/// sign-in, and the player id that sign-in answered.
struct Account {
    std::string customId;
    std::string secret;
    std::string playerId;
};

/// One connection: a backend client per node and the accounts it signs in
/// to in turn. `next` counts its sign-ins: sign-in k is round r = k / accounts
/// of account a = k % accounts, on node (first + a + r) % nodes, so every
/// account moves on to the next node each round whatever the counts.
struct Connection {
    std::vector<std::unique_ptr<services::BackendClient>> clients;  // one per node
    std::vector<Account> accounts;
    std::size_t first = 0;
    std::size_t next = 0;
};

enum class Phase { WarmUp, Measured, Done };

/// A client thread: its own main-thread queue and HTTP client, driving its
/// share of the connections. The thread that made the queue drains it.
class Driver {
public:
    Driver(const signin::SignInArgs& args, int index, const std::string& run, std::atomic<int>& phase)
        : args_(args), phase_(phase), tallies_(args.servers.size()) {
        for (int c = index; c < args.connections; c += args.threads) {
            auto conn = std::make_unique<Connection>();
            conn->first = static_cast<std::size_t>(c) % args.servers.size();
            for (const auto& url : args.servers) {
                conn->clients.push_back(std::make_unique<services::BackendClient>(http_, url));
                conn->clients.back()->setTitleId("BREAKSHOT");
            }
            for (int a = 0; a < args.accounts; ++a)
                conn->accounts.push_back({"signin-" + run + "-" + std::to_string(c) + "-" + std::to_string(a),
                                          services::BackendClient::newDeviceSecret(), {}});
            connections_.push_back(std::move(conn));
        }
    }

    /// The warm-up round: every account signs in once, which creates it.
    /// Returns how many failed.
    long warmUp() {
        long failed = 0;
        int pending = 0;
        for (auto& conn : connections_) {
            for (std::size_t a = 0; a < conn->accounts.size(); ++a) {
                auto node = (conn->first + a) % conn->clients.size();
                auto& account = conn->accounts[a];
                ++pending;
                conn->clients[node]->loginWithCustomId(
                    account.customId, true, account.secret,
                    [&](services::LoginResult r) {
                        account.playerId = r.playerId;
                        --pending;
                    },
                    [&](const services::BackendError& e) {
                        if (failed++ == 0)
                            std::fprintf(stderr, "breakshot-signin-load: first sign-in failed: %s %s\n",
                                         e.error.c_str(), e.errorMessage.c_str());
                        --pending;
                    });
                // A bounded number in flight while accounts are made.
                while (pending >= 16) pump();
            }
        }
        while (pending > 0) pump();
        return failed;
    }

    /// The measured part: every connection keeps one sign-in in flight until
    /// the phase is Done, then the last answers are waited for.
    void run(Clock::time_point until) {
        for (auto& conn : connections_) signIn(*conn);
        while (inFlight_ > 0) {
            pump();
            if (Clock::now() >= until) phase_ = static_cast<int>(Phase::Done);
        }
    }

    const std::vector<NodeTally>& tallies() const { return tallies_; }

private:
    void pump() {
        if (queue_.drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    void signIn(Connection& conn) {
        if (phase_.load() != static_cast<int>(Phase::Measured)) return;
        auto k = conn.next++;
        auto a = k % conn.accounts.size();
        auto node = (conn.first + a + k / conn.accounts.size()) % conn.clients.size();
        auto& account = conn.accounts[a];
        auto& tally = tallies_[node];
        auto sent = Clock::now();
        ++inFlight_;
        // Only answers that come back inside the measured part count.
        auto counts = [this] { return phase_.load() == static_cast<int>(Phase::Measured); };
        conn.clients[node]->loginWithCustomId(
            account.customId, true, account.secret,
            [this, &conn, &account, &tally, sent, counts](services::LoginResult r) {
                --inFlight_;
                if (counts()) {
                    if (r.playerId != account.playerId || r.newlyCreated) {
                        // The same custom id must be the same player on every node.
                        ++tally.errors[r.newlyCreated ? "NewlyCreatedAgain" : "OtherPlayer"];
                    } else {
                        ++tally.signins;
                        tally.latencyMs.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                    }
                }
                signIn(conn);
            },
            [this, &conn, &tally, counts](const services::BackendError& e) {
                --inFlight_;
                if (counts()) ++tally.errors[e.error.empty() ? "Unknown" : e.error];
                signIn(conn);
            });
    }

    const signin::SignInArgs& args_;
    std::atomic<int>& phase_;
    MainThreadQueue queue_;
    net::HttpClient http_{queue_};
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<NodeTally> tallies_;  // per node
    int inFlight_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    auto parsed = signin::parseSignInArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpRequested) {
        std::cout << signin::signInUsage();
        return 0;
    }
    if (!parsed.args) {
        std::cerr << "breakshot-signin-load: " << parsed.error << "\n" << signin::signInUsage();
        return 2;
    }
    const auto args = *parsed.args;
    const int threads = std::min(args.threads, args.connections);
    const std::string run = std::to_string(::getpid()) + "-" +
                            std::to_string(Clock::now().time_since_epoch().count());

    std::atomic<int> phase{static_cast<int>(Phase::WarmUp)};
    std::vector<std::unique_ptr<Driver>> drivers(threads);
    std::atomic<long> warmUpFailures{0};
    std::atomic<int> warmed{0};
    std::atomic<bool> go{false};
    std::atomic<long long> untilTicks{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Each driver lives on its thread: its HTTP client posts answers to
            // a queue only this thread drains.
            auto d = std::make_unique<Driver>(args, t, run, phase);
            warmUpFailures += d->warmUp();
            ++warmed;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (warmUpFailures == 0)
                d->run(Clock::time_point(Clock::duration(untilTicks.load())));
            drivers[t] = std::move(d);
        });
    }
    while (warmed < threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::vector<double> cpuBefore;
    for (int pid : args.serverPids) cpuBefore.push_back(cpuSeconds(pid));
    auto started = Clock::now();
    untilTicks = (started + std::chrono::seconds(args.seconds)).time_since_epoch().count();
    phase = static_cast<int>(Phase::Measured);
    go = true;
    // Each thread ends the measured part when it sees the deadline; answers
    // that come after it are not counted, so the window is the one asked for.
    for (auto& th : pool) th.join();
    double wall = static_cast<double>(args.seconds);
    std::vector<double> cpu;
    for (std::size_t i = 0; i < args.serverPids.size(); ++i) {
        double now = cpuSeconds(args.serverPids[i]);
        cpu.push_back(now >= 0 && cpuBefore[i] >= 0 ? now - cpuBefore[i] : -1);
    }

    if (warmUpFailures > 0) {
        std::cerr << "breakshot-signin-load: " << warmUpFailures
                  << " accounts could not be made; nothing was measured\n";
        std::cout << json{{"warmup_failures", warmUpFailures.load()}, {"signins", 0}}.dump() << std::endl;
        return 1;
    }

    std::vector<NodeTally> nodes(args.servers.size());
    NodeTally total;
    for (auto& d : drivers)
        for (std::size_t n = 0; n < nodes.size(); ++n) nodes[n].add(d->tallies()[n]);
    double cpuTotal = cpu.empty() ? -1 : 0;
    for (double c : cpu) cpuTotal = c >= 0 && cpuTotal >= 0 ? cpuTotal + c : -1;
    json perNode = json::array();
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        total.add(nodes[n]);
        json f = figures(nodes[n], wall, cpu.empty() ? -1 : cpu[n]);
        f["server"] = args.servers[n];
        perNode.push_back(std::move(f));
    }
    json out = figures(total, wall, cpuTotal);
    out["nodes"] = args.servers.size();
    out["connections"] = args.connections;
    out["seconds"] = args.seconds;
    out["accounts"] = args.connections * args.accounts;
    out["per_node"] = std::move(perNode);
    std::cout << out.dump() << std::endl;
    return total.errorCount() == 0 && total.signins > 0 ? 0 : 1;
}
