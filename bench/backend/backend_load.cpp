// breakshot-backend-load: measures custom-id sign-ins per second (and per
// server CPU second) and how many idle authenticated chat sockets one server
// thread holds, against a freshly started breakshot-server on loopback.
//
//   breakshot-backend-load [--clients 8] [--seconds 5] [--sockets 10000] [--threads 1]
//
// Prints one JSON line.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "tests/support/server_process.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// CPU seconds (user + system) the process has used so far.
double cpuSeconds(pid_t pid) {
    // The kernel shows a process as one line of space-separated fields here, CPU times among them,
    // counted in clock ticks.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so the split starts after the last ')'. The +2 steps over it and the space
    // behind it, which makes the first word read below field 3.
    auto close = s.rfind(')');
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The index follows the kernel's own field numbers: 14 is user time and 15 is system time. If
    // the line ends early, whatever was not reached stays 0.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Ticks become seconds: at 100 ticks per second, 200 user and 50 system ticks give 2.5.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory of the process. The kernel gives VmRSS in kB and stod stops at the unit, so
// "VmRSS:  2048 kB" comes back as 2.0. With no such line the result is 0.
double rssMegabytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A keep-alive HTTP connection doing JSON posts.
class Connection {
public:
    // Connects at once and throws on failure. Nagle's algorithm is off so that a small request is
    // not held back waiting for an acknowledgement, which would be measured as server time.
    Connection(asio::io_context& io, std::uint16_t port) : stream_(io) {
        stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        stream_.socket().set_option(tcp::no_delay(true));
    }
    // Sends one request and blocks until its response is in, so a connection has one request under
    // way at a time. Transport errors and any status but 200 are thrown, the latter with the
    // operation and the response body in the message.
    json post(const std::string& op, const json& body, const std::string& token = {}) {
        http::request<http::string_body> req{http::verb::post, "/api/" + op, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
        req.body() = body.dump();
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        req.prepare_payload();
        http::write(stream_, req);
        http::response<http::string_body> res;
        // The buffer is a member because a read may take in bytes past the end of this response;
        // they have to be there for the next read on the same connection.
        http::read(stream_, buffer_, res);
        if (res.result_int() != 200) throw std::runtime_error(op + ": " + res.body());
        return json::parse(res.body());
    }

private:
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

// The same index gives the same secret each time, so a repeated sign-in presents the one its
// account was created with. Index 7 gives 41 characters: forty 's' and a '7'.
std::string secretOf(int i) { return std::string(40, 's') + std::to_string(i); }

}  // namespace

int main(int argc, char** argv) {
    int clients = 8, seconds = 5, sockets = 10000, threads = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (a == "--clients") clients = v;
        else if (a == "--seconds") seconds = v;
        else if (a == "--sockets") sockets = v;
        else if (a == "--threads") threads = v;
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }

    // Both connection caps leave 1000 places above the idle sockets for the sign-in clients and
    // the setup connection: 11000 for the default 10000 sockets.
    bs::test::ServerProcess::Options options;
    // Every sign-in client and idle socket comes from this one address, and
    // the sign-in loop makes accounts as fast as it can: lift those caps.
    options.extraArgs = {"--threads", std::to_string(threads), "--log-level", "warn",
                         "--max-connections", std::to_string(sockets + 1000),
                         "--max-connections-per-address", std::to_string(sockets + 1000),
                         "--account-creations-per-hour", "100000000",
                         "--chat-rate", "1000", "--chat-burst", "1000"};
    bs::test::ServerProcess server(options);
    if (!server.start()) {
        std::cerr << "server did not start:\n" << server.log();
        return 1;
    }
    const auto port = server.port();

    // ---- sign-ins -----------------------------------------------------------
    // Every client first creates its account, then signs in to it again and
    // again: each sign-in reads the account and durably stores a new session.
    std::atomic<long> signins{0};
    // Set by a sign-in client that threw, then reported in the JSON and in the exit status. A chat
    // socket that fails later does not set it; it only lowers idle_sockets.
    std::atomic<bool> failed{false};
    double cpuBefore = cpuSeconds(server.pid());
    auto started = Clock::now();
    // One deadline for all clients, checked before each request. A request begun just before it is
    // still finished and counted, so the rate is taken over the measured time, not over the
    // seconds asked for.
    auto until = started + std::chrono::seconds(seconds);
    {
        std::vector<std::thread> pool;
        for (int c = 0; c < clients; ++c) {
            // The index is captured by value because the loop goes on changing it; the rest can be
            // references because the threads are joined within this scope.
            pool.emplace_back([&, c] {
                // An exception that left the thread function would end the whole program through
                // std::terminate, so a failing client stops alone and the others go on.
                try {
                    asio::io_context io;
                    Connection conn(io, port);
                    json body = {{"customId", "load" + std::to_string(c)},
                                 {"createAccount", true},
                                 {"deviceSecret", secretOf(c)}};
                    while (Clock::now() < until) {
                        conn.post("SignInWithCustomId", body);
                        ++signins;
                    }
                } catch (const std::exception& e) {
                    std::cerr << "sign-in client: " << e.what() << "\n";
                    failed = true;
                }
            });
        }
        for (auto& t : pool) t.join();
    }
    // Taken after the joins, so it covers the last requests, and from the same start as the CPU
    // reading: both rates include the account creations.
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    double signinCpu = cpuSeconds(server.pid()) - cpuBefore;

    // ---- idle authenticated sockets ------------------------------------------
    asio::io_context io;
    // All identities are made before the first socket opens, so the accounts and sessions are
    // already part of the memory baseline read below.
    std::vector<std::pair<std::string, std::string>> identities;  // id, token
    {
        Connection conn(io, port);
        for (int i = 0; i < sockets; ++i) {
            auto r = conn.post("SignInWithCustomId", {{"customId", "idle" + std::to_string(i)},
                                                      {"createAccount", true},
                                                      {"deviceSecret", secretOf(i)}});
            // The session token from the sign-in authorizes this call; the token it returns is the
            // one the chat socket presents.
            auto t = conn.post("GetServiceToken", {{"applicationId", "load"}},
                               r["sessionToken"].get<std::string>());
            identities.emplace_back(r["playerId"].get<std::string>(), t["token"].get<std::string>());
        }
    }
    double rssBefore = rssMegabytes(server.pid());
    std::vector<std::unique_ptr<beast::websocket::stream<beast::tcp_stream>>> open;
    open.reserve(identities.size());
    int connected = 0;
    for (auto& [id, token] : identities) {
        try {
            auto ws = std::make_unique<beast::websocket::stream<beast::tcp_stream>>(io);
            beast::get_lowest_layer(*ws).connect(
                tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
            ws->handshake("127.0.0.1", "/chat");
            ws->text(true);
            ws->write(asio::buffer(json{{"op", "auth"}, {"username", id}, {"token", token}}.dump()));
            beast::flat_buffer b;
            // Waits for the answer to the auth message before the next socket is opened, so the
            // sockets are set up strictly one after another.
            ws->read(b);
            if (beast::buffers_to_string(b.data()).find("\"connected\"") != std::string::npos)
                ++connected;
            open.push_back(std::move(ws));
        } catch (const std::exception& e) {
            // The first failure, such as running out of file descriptors, ends the opening. The
            // measurement goes on with the sockets held so far.
            std::cerr << "socket " << open.size() << ": " << e.what() << "\n";
            break;
        }
    }
    // Hold them idle; the server pings each one every few seconds.
    double idleCpuBefore = cpuSeconds(server.pid());
    auto idleStart = Clock::now();
    std::atomic<bool> stop{false};
    // One buffer per socket, sized before the reads start: each pending read keeps a reference to
    // its own, so the vector must not grow while they run.
    std::vector<beast::flat_buffer> buffers(open.size());
    std::thread reader([&] {
        // A pending read is what answers the server's pings.
        for (std::size_t i = 0; i < open.size(); ++i)
            open[i]->async_read(buffers[i], [](beast::error_code, std::size_t) {});
        while (!stop) io.run_for(std::chrono::milliseconds(100));
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Measured, since the sleep may last longer than asked.
    double idleWall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    double idleCpu = cpuSeconds(server.pid()) - idleCpuBefore;
    // Read while the sockets are still open, so the growth over rssBefore is what they cost. A
    // growth of 50 MB for 10000 sockets is reported as 5 per 1000.
    double rssAfter = rssMegabytes(server.pid());
    stop = true;
    // The reader wakes at least every 100 ms to look at the flag. It must have ended before the
    // sockets are destroyed below, because it runs their handlers.
    reader.join();

    json out = {
        {"signin_clients", clients},
        {"signins", signins.load()},
        {"signins_per_s", signins.load() / wall},
        {"signins_per_server_cpu_s", signinCpu > 0 ? signins.load() / signinCpu : 0.0},
        {"server_threads", threads},
        {"idle_sockets", connected},
        {"idle_server_cpu_pct", 100.0 * idleCpu / idleWall},
        {"server_rss_mb_per_1000_sockets",
         connected ? (rssAfter - rssBefore) * 1000.0 / connected : 0.0},
        {"failed", failed.load()},
    };
    std::cout << out.dump() << std::endl;
    open.clear();
    server.stop();
    return failed ? 1 : 0;
}
