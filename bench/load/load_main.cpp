// breakshot-load --server URL --pairs N --seconds S [--threads T] [--idle N] [--rooms URL]
// Opens N two-player rooms on a running breakshot-server. In each, the shooter
// sends a 48-vector snapshot every 16 ms and the other player a small event
// once a second; they swap roles every 5 seconds. Prints one JSON line with
// the delivered event rate, the relay latency percentiles and the events lost.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/post.hpp>
#include <future>

#include "bench/load/load_args.h"
#include "bench/load/load_connection.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"
#include "protocol/event_code.h"
#include "protocol/room_messages.h"

namespace asio = boost::asio;
using namespace bs;
using Clock = std::chrono::steady_clock;
using protocol::RoomOp;

namespace {

using Args = load::LoadArgs;

struct Account {
    std::string id, token;
};

/// Signs up `n` fresh custom-id accounts and fetches a room token for each.
std::vector<Account> makeAccounts(const std::string& server, int n) {
    // The request callbacks below count into plain locals of this function, and both waiting loops
    // must keep draining this queue for those counts to advance.
    MainThreadQueue queue;
    net::HttpClient http(queue);
    std::vector<std::unique_ptr<services::BackendClient>> clients;
    std::vector<Account> out(n);
    int done = 0, failed = 0;
    // The process id and the clock reading go into every custom id, so that a new run does not
    // meet the accounts of an earlier one.
    std::string run = std::to_string(::getpid()) + "-" +
                      std::to_string(Clock::now().time_since_epoch().count());
    int started = 0;
    for (int i = 0; i < n; ++i) {
        // A bounded number in flight: each request may hold a connection.
        while (started - done >= 64) {
            // An account counts as in flight until its token has arrived or either step has
            // failed, since `done` moves only then.
            queue.drain();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ++started;
        // The clients stay in this vector until the function returns, because the callbacks keep a
        // raw pointer to theirs for the second request.
        clients.push_back(std::make_unique<services::BackendClient>(http, server));
        auto* c = clients.back().get();
        c->setTitleId("BREAKSHOT");
        auto err = [&](const services::BackendError& e) {
            if (failed == 0)
                std::fprintf(stderr, "breakshot-load: account failed: %s\n", e.error.c_str());
            // A failure also counts as done, otherwise the final wait would never end. Only the
            // first one is printed, so a server that is down does not flood the terminal.
            ++failed;
            ++done;
        };
        // Two requests in a row: the login gives the player id, and its callback then asks for the
        // token. `i` is captured by value because the loop moves on, while `out` has its full size
        // from the start, so its elements stay put.
        c->loginWithCustomId(
            "load-" + run + "-" + std::to_string(i), true, services::BackendClient::newDeviceSecret(),
            [&, c, i, err](services::LoginResult r) {
                out[i].id = r.playerId;
                c->getServiceToken("breakshot-load", [&, i](std::string t) {
                    out[i].token = std::move(t);
                    ++done;
                }, err);
            },
            err);
    }
    while (done < n) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // All or nothing: a single failed account empties the list, and the callers take an empty list
    // as the signal to exit with 1.
    if (failed) out.clear();
    return out;
}

// Vector i is (0.1 i, -0.2 i, 0.01), so vector 10 is (1, -2, 0.01). The message is encoded once
// and the same bytes serve every snapshot, which keeps encoding cost out of the send loop.
std::string snapshotPayload() {
    std::vector<glm::vec3> snap(protocol::kSnapshotVectors);
    for (int i = 0; i < protocol::kSnapshotVectors; ++i)
        snap[i] = glm::vec3(0.1f * i, -0.2f * i, 0.01f);
    return protocol::RoomMessages::encode(
        protocol::RaiseEventMsg{protocol::toByte(protocol::EventCode::Snapshot), snap});
}

// Totals over all pairs. Each pair adds its own figures under `m` when it is collected, so nothing
// here is shared while events are flowing.
struct Stats {
    std::mutex m;
    std::vector<float> latenciesMs;
    std::uint64_t sent = 0, received = 0;
};

/// One room: two connections on one strand, the send timers and the
/// send-time queues that give each delivered event its latency.
class Pair : public std::enable_shared_from_this<Pair> {
public:
    // Both connections and the timer use the same strand, so the members need no lock even with
    // several I/O threads. The two payload strings are kept by reference and must outlive the
    // pair.
    Pair(asio::io_context& io, asio::ip::tcp::endpoint ep, int index, Account a, Account b,
         const std::string& snapshot, const std::string& small)
        : strand_(asio::make_strand(io)),
          conn_{std::make_shared<load::LoadConnection>(strand_, ep),
                std::make_shared<load::LoadConnection>(strand_, ep)},
          acct_{std::move(a), std::move(b)},
          room_("load-" + std::to_string(::getpid()) + "-" + std::to_string(index)),
          snapshot_(snapshot),
          small_(small),
          timer_(strand_) {}

    // These two are atomic because they are set on the strand and polled from the main thread.
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};

    void start() {
        auto self = shared_from_this();
        // Only player 0 connects here. Player 1 follows from onFrame() once the room exists.
        asio::post(strand_, [self] { self->connect(0); });
    }

    /// Starts sending at `t0 + phase`: real players' frames are not in
    /// lockstep, so the pairs are spread evenly over one 16 ms period.
    void run(Clock::time_point until, Clock::time_point t0, Clock::duration phase) {
        asio::post(strand_, [self = shared_from_this(), until, t0, phase] {
            self->until_ = until;
            self->t0_ = t0;
            // Due times are absolute points counted from the common t0, so the offset between
            // pairs does not depend on when each posted handler gets to run.
            self->next_ = t0 + phase;
            self->timer_.expires_at(self->next_);
            self->timer_.async_wait([self](boost::system::error_code ec) {
                if (!ec) self->tick();
            });
        });
    }

    /// Copies the pair's figures into `s` on its strand; waits for it.
    void collect(Stats& s) {
        // The caller blocks until the strand has done the copy, so this needs running I/O threads
        // and must not be called from the strand itself. The wait also makes it valid to capture
        // the locals by reference.
        std::promise<void> done;
        asio::post(strand_, [&] {
            collectHere(s);
            done.set_value();
        });
        done.get_future().wait();
    }

    void collectHere(Stats& s) {
        // The strand protects the pair's own members but not `s`, which another pair's strand
        // could also be filling.
        std::lock_guard lock(s.m);
        s.latenciesMs.insert(s.latenciesMs.end(), lat_.begin(), lat_.end());
        s.sent += sent_;
        s.received += received_;
    }

    void close() {
        conn_[0]->close();
        conn_[1]->close();
    }

private:
    void connect(int who) {
        auto self = shared_from_this();
        conn_[who]->start(
            acct_[who].id, acct_[who].token,
            [self, who](const protocol::RoomFrame& f) { self->onFrame(who, f); },
            [self](const std::string& why) {
                // Once the sending time is over, a closing socket is expected and does not count
                // as a failure.
                if (!self->stopping_) {
                    std::fprintf(stderr, "breakshot-load: %s\n", why.c_str());
                    self->failed = true;
                }
            });
    }

    // Setup is a relay between the two players: 0 is Connected and opens the room, its JoinedRoom
    // starts 1, 1 is Connected and joins by name, and its JoinedRoom makes the pair ready. From
    // then on, mostly Event frames arrive.
    void onFrame(int who, const protocol::RoomFrame& f) {
        switch (f.op) {
            case RoomOp::Connected:
                if (who == 0) {
                    protocol::CreateRoomMsg m;
                    m.name = room_;
                    m.options.maxPlayers = 2;
                    m.options.visible = false;
                    conn_[0]->send(RoomOp::JoinOrCreateRoom, protocol::RoomMessages::encode(m));
                } else {
                    conn_[1]->send(RoomOp::JoinRoom,
                                   protocol::RoomMessages::encode(protocol::JoinRoomMsg{room_}));
                }
                break;
            case RoomOp::JoinedRoom:
                // Player 1 uses the plain JoinRoom, which needs the room to be there already, so
                // its connection waits for this answer.
                if (who == 0) connect(1);
                else ready = true;
                break;
            case RoomOp::Event: {
                // Events of one sender arrive in sending order: the oldest
                // pending send time of the other side is this event's.
                auto& q = sendTimes_[1 - who];
                // With no pending send time there is nothing to match, so the event is left out of
                // the received count as well.
                if (q.empty()) break;
                auto dt = std::chrono::duration<float, std::milli>(Clock::now() - q.front());
                q.pop_front();
                ++received_;
                // Every matched event counts as received, but latencies are kept only after the
                // start-up, so the loss figure covers the whole run and the percentiles do not.
                if (measuring_) lat_.push_back(dt.count());
                break;
            }
            case RoomOp::OperationFailed:
            case RoomOp::Disconnected:
                std::fprintf(stderr, "breakshot-load: room %s refused op %d\n", room_.c_str(),
                             static_cast<int>(f.op));
                failed = true;
                break;
            default:
                break;
        }
    }

    void raise(int who, const std::string& payload) {
        // The time is taken before the frame is queued, so any wait in the connection's own write
        // queue is part of the measured latency.
        sendTimes_[who].push_back(Clock::now());
        conn_[who]->send(RoomOp::RaiseEvent, payload);
        ++sent_;
    }

    void tick() {
        auto now = Clock::now();
        // The timer chain ends by not being armed again. The connections stay open, so events
        // still on their way can arrive and be counted.
        if (now >= until_) {
            stopping_ = true;
            return;
        }
        measuring_ = now - t0_ > std::chrono::milliseconds(500);  // skip the start-up
        auto phase = std::chrono::duration_cast<std::chrono::seconds>(now - t0_).count();
        // Whole seconds divided by 5 give the turn: at 7 s the turn is 1 and player 1 shoots, at
        // 12 s it is 2 and player 0 shoots again.
        int shooter = (phase / 5) % 2;
        raise(shooter, snapshot_);
        // 62 ticks of 16 ms are 992 ms, close to one small event a second.
        if (++ticks_ % 62 == 0) raise(1 - shooter, small_);
        // The next due time is counted from the last due time, not from now. A late tick therefore
        // does not slow the pair down: a due time already past fires at once, and the sender
        // catches up to its 62.5 snapshots a second.
        next_ += std::chrono::milliseconds(16);
        timer_.expires_at(next_);
        timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) self->tick();
        });
    }

    load::Strand strand_;
    std::shared_ptr<load::LoadConnection> conn_[2];
    Account acct_[2];
    std::string room_;
    const std::string& snapshot_;
    const std::string& small_;
    asio::steady_timer timer_;
    // Indexed by sender: raise() appends to its player's queue, and the other player's Event takes
    // from the front.
    std::deque<Clock::time_point> sendTimes_[2];
    std::vector<float> lat_;
    std::uint64_t sent_ = 0, received_ = 0, ticks_ = 0;
    Clock::time_point until_, t0_, next_;
    bool measuring_ = false;
    bool stopping_ = false;
};

/// User plus system CPU seconds of process `pid` so far (all its threads);
/// negative when it cannot be read.
double cpuSeconds(int pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name may hold spaces: the fields start after its closing ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    // p + 2 skips the ")" and the blank, landing on the state letter. After it, five signed and
    // five unsigned fields are read and dropped, which leads to utime and stime. Dropped fields do
    // not count in the result, so success is 2.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    // Both values are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// Seconds the threads of process `pid` have waited for a core while
/// runnable (the run-queue time in each thread's schedstat); negative when it
/// cannot be read. It tells how much the rest of the machine held the server up.
double waitSeconds(int pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    unsigned long long total = 0;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        // A thread may end between the directory listing and this open, so a missing file is
        // passed over and does not fail the whole reading.
        if (!f) continue;
        unsigned long long run = 0, wait = 0;
        // The second number is the time spent waiting on the run queue, in nanoseconds. The sum
        // covers the threads alive now, so a later reading can be smaller if some have ended.
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) total += wait;
        std::fclose(f);
    }
    ::closedir(d);
    return static_cast<double>(total) / 1e9;
}

float percentile(std::vector<float>& v, double p) {
    if (v.empty()) return 0;
    // The index is rounded down: for 200 samples and p = 0.99 it is 197 (from 197.01), the third
    // largest value.
    auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    // Puts the right value at k without a full sort. It reorders `v`, which does no harm to later
    // calls because each selects anew.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

/// Resident memory of process `pid` in bytes (VmRSS), or -1.
double residentBytes(int pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    // Stays at -1 if no VmRSS line turns up, and the return below passes that on as a failed
    // reading.
    double kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

/// --idle N: N authenticated sockets held open for the run; prints how many
/// connected and how many were still connected at the end, and with
/// --server-pid the server's memory and CPU for them.
int runIdle(const Args& args, asio::ip::tcp::endpoint ep) {
    auto accounts = makeAccounts(args.server, args.idle);
    if (accounts.empty()) return 1;
    // Read after the sign-ins and before the first socket opens, so that the later difference is
    // not charged with what the accounts cost.
    double rssBefore = args.serverPid ? residentBytes(args.serverPid) : -1;
    asio::io_context io;
    // Without the guard, run() would return at once in threads that start before any work has been
    // queued.
    auto work = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < args.threads; ++i) threads.emplace_back([&] { io.run(); });
    // A socket that never got Connected was refused (a connection cap, the
    // file limit); only one that did and then closed was dropped.
    std::atomic<int> connected{0}, refused{0}, dropped{0};
    std::vector<std::shared_ptr<load::LoadConnection>> conns;
    for (auto& a : accounts) {
        conns.push_back(std::make_shared<load::LoadConnection>(asio::make_strand(io), ep));
        // Both handlers of a socket share this flag: the first Connected sets it, and on failure
        // it decides between dropped and refused.
        auto signedIn = std::make_shared<bool>(false);  // touched on the socket's strand only
        conns.back()->start(
            a.id, a.token,
            [&, signedIn](const protocol::RoomFrame& f) {
                if (f.op != RoomOp::Connected || *signedIn) return;
                *signedIn = true;
                ++connected;
            },
            [&, signedIn](const std::string&) { ++(*signedIn ? dropped : refused); });
    }
    auto deadline = Clock::now() + std::chrono::seconds(60);
    // Each socket should end up connected or refused. One that does neither holds the loop until
    // the 60 s deadline, after which the run goes on with what is there.
    while (connected + refused < args.idle && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int up = connected;
    double cpuBefore = args.serverPid ? cpuSeconds(args.serverPid) : -1;
    std::this_thread::sleep_for(std::chrono::seconds(args.seconds));
    // `connected` is not lowered when a socket drops, so the survivors are the difference: 1000
    // connected and 3 dropped leave 997.
    int alive = connected - dropped;
    std::string server;
    if (args.serverPid) {
        double rss = residentBytes(args.serverPid), cpu = cpuSeconds(args.serverPid);
        char buf[160];
        // The figures appear only if all four readings worked, and `up` must be positive as it is
        // a divisor. A core share of 0.300 means 3 CPU seconds over a 10 s run.
        if (rss >= 0 && rssBefore >= 0 && cpu >= 0 && cpuBefore >= 0 && up > 0) {
            std::snprintf(buf, sizeof buf,
                          ",\"server_rss_mb\":%.1f,\"server_bytes_per_socket\":%.0f,"
                          "\"server_core_share\":%.3f",
                          rss / 1e6, (rss - rssBefore) / up, (cpu - cpuBefore) / args.seconds);
            server = buf;
        }
    }
    std::printf("{\"idle\":%d,\"connected\":%d,\"refused\":%d,\"alive_after_%ds\":%d%s}\n",
                args.idle, up, refused.load(), args.seconds, alive, server.c_str());
    for (auto& c : conns) c->close();
    work.reset();
    // stop() makes run() return even with reads pending. The threads must be joined before this
    // function returns, because the handlers refer to its counters.
    io.stop();
    for (auto& t : threads) t.join();
    return alive == args.idle ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = load::parseLoadArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpRequested) {
        std::printf("%s", load::loadUsage().c_str());
        return 0;
    }
    if (!parsed.args) {
        std::fprintf(stderr, "breakshot-load: %s\n%s", parsed.error.c_str(),
                     load::loadUsage().c_str());
        return 2;
    }
    Args args = *parsed.args;
    const std::string& roomsUrl = args.rooms.empty() ? args.server : args.rooms;
    auto rest = roomsUrl.substr(roomsUrl.find("://") + 3);
    auto colon = rest.rfind(':');
    std::string host = rest.substr(0, colon);
    auto port = static_cast<unsigned short>(std::atoi(rest.substr(colon + 1).c_str()));
    asio::ip::tcp::endpoint ep(asio::ip::make_address(host), port);

    if (args.idle > 0) return runIdle(args, ep);

    // Pair i takes accounts 2i and 2i + 1, so pair 3 plays with 6 and 7.
    auto accounts = makeAccounts(args.server, 2 * args.pairs);
    if (accounts.empty()) return 1;

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < args.threads; ++i) threads.emplace_back([&] { io.run(); });

    std::string snapshot = snapshotPayload();
    std::string small = protocol::RoomMessages::encode(
        protocol::RaiseEventMsg{protocol::toByte(protocol::EventCode::CueBallMoved),
                                glm::vec3(0.5f, 0.25f, 0.0f)});
    std::vector<std::shared_ptr<Pair>> pairs;
    for (int i = 0; i < args.pairs; ++i) {
        pairs.push_back(std::make_shared<Pair>(io, ep, i, accounts[2 * i], accounts[2 * i + 1],
                                               snapshot, small));
        pairs.back()->start();
    }
    auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        int ready = 0, failed = 0;
        // Nobody sends until every pair is ready, so the measured load is the full one from the
        // first tick. A single failed pair ends the program, since the figures would be for fewer
        // rooms than asked for.
        for (auto& p : pairs) ready += p->ready, failed += p->failed;
        if (failed) {
            std::fprintf(stderr, "breakshot-load: %d pairs failed to set up\n", failed);
            return 1;
        }
        if (ready == args.pairs) break;
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "breakshot-load: only %d pairs ready\n", ready);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    auto t0 = Clock::now();
    auto until = t0 + std::chrono::seconds(args.seconds);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Multiplying before dividing keeps the fraction in integer arithmetic: with 10 pairs,
        // pair 3 starts 16 ms * 3 / 10 = 4.8 ms after t0.
        auto phase = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(16)) *
                     static_cast<long>(i) / static_cast<long>(pairs.size());
        pairs[i]->run(until, t0, phase);
    }
    // The server's CPU time over the measured part (start-up skipped, as the latencies are).
    double cpuBefore = -1, cpuAfter = -1, waitBefore = -1, waitAfter = -1;
    if (args.serverPid) {
        // The same 500 ms that tick() leaves out of the latencies, so CPU time and delivered
        // events cover the same span.
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(500));
        cpuBefore = cpuSeconds(args.serverPid);
        waitBefore = waitSeconds(args.serverPid);
        std::this_thread::sleep_until(until);
        cpuAfter = cpuSeconds(args.serverPid);
        waitAfter = waitSeconds(args.serverPid);
    }
    std::this_thread::sleep_until(until + std::chrono::milliseconds(1500));  // let the tail drain

    Stats stats;
    // Collecting has to come before io.stop(), because each call waits for a task that an I/O
    // thread must run.
    for (auto& p : pairs) p->collect(stats);
    int failed = 0;
    // Counted again because a pair that was ready can still fail during the run.
    for (auto& p : pairs) failed += p->failed;
    for (auto& p : pairs) p->close();
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();

    double measured = args.seconds - 0.5;
    // Cannot wrap below zero: an event is counted as received only when it takes a send time off a
    // queue, and each of those was counted as sent.
    auto lost = stats.sent - stats.received;
    float maxMs = stats.latenciesMs.empty()
                      ? 0.0f
                      : *std::max_element(stats.latenciesMs.begin(), stats.latenciesMs.end());
    // Only the latencies taken after start-up are counted, hence the division by the shortened
    // time.
    double perSecond = static_cast<double>(stats.latenciesMs.size()) / measured;
    std::string cpu;
    // Rules out a failed reading and also a difference of zero, which would be the divisor below.
    if (cpuBefore >= 0 && cpuAfter > cpuBefore) {
        double used = cpuAfter - cpuBefore;
        char buf[128];
        std::snprintf(buf, sizeof buf, ",\"server_cpu_s\":%.2f,\"delivered_per_cpu_s\":%.0f", used,
                      perSecond * measured / used);
        cpu = buf;
    }
    // Equal readings are accepted here, unlike for the CPU time: no waiting at all is a valid
    // result, and nothing is divided by it.
    if (waitBefore >= 0 && waitAfter >= waitBefore) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ",\"server_wait_s\":%.2f", waitAfter - waitBefore);
        cpu += buf;
    }
    std::printf("{\"pairs\":%d,\"delivered_per_s\":%.0f,\"p50_ms\":%.3f,\"p99_ms\":%.3f,"
                "\"p999_ms\":%.3f,\"max_ms\":%.3f,\"lost\":%llu%s}\n",
                args.pairs, perSecond, percentile(stats.latenciesMs, 0.50),
                percentile(stats.latenciesMs, 0.99), percentile(stats.latenciesMs, 0.999), maxMs,
                static_cast<unsigned long long>(lost), cpu.c_str());
    if (failed) std::fprintf(stderr, "breakshot-load: %d pairs reported errors\n", failed);
    // The exit status lets a script judge the run: a single lost event or failed pair gives 1.
    return lost == 0 && failed == 0 ? 0 : 1;
}
