// Soak: breakshot-load pairs play through a real server while hostile
// clients flood it with pings, private messages, wrong passwords and unknown
// paths. Prints one JSON line with the pairs' p99 and lost events next to how
// often each attacker was cut off, and fails if an event was lost, the pairs
// failed, or an attacker was never cut off.
//
// Long, so out of the default run: BREAKSHOT_SOAK=1 ctest -L soak
// (BREAKSHOT_SOAK_SECONDS, default 60, sets the length; BREAKSHOT_SOAK_PAIRS, default 100).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/server/http_probe.h"
#include "tests/server/rooms_raw_socket.h"
#include "tests/support/server_process.h"

#ifndef BREAKSHOT_LOAD_PATH
#error "BREAKSHOT_LOAD_PATH must name the breakshot-load binary"
#endif

namespace bs::test {
namespace {

using boost::beast::http::verb;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Creates the accounts, starts four hostile threads, then blocks on the load tool's output while
// they run against the same server. When the tool exits, the shared stop flag ends the threads,
// and only after the joins are memory, health and counters read and judged. The threads report
// through atomics alone. envInt falls back for an unset or empty variable, while text that is not
// a number becomes 0 through atoi.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Reads the resident size from the process's status file. stoul skips the blanks and stops at the
// unit, so "VmRSS:   51200 kB" gives 51200. The result is 0 when the file cannot be read or has no
// such line.
std::size_t residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

struct Account {
    std::string id, session, token;
};

// The two calls must come in this order, because the service token is asked for with the session
// token the sign-in returned. A field absent from an answer becomes an empty string.
Account makeAccount(std::uint16_t port, const std::string& name) {
    Account a;
    auto in = callOp(port, "SignInWithCustomId",
                     {{"customId", name}, {"createAccount", true},
                      {"deviceSecret", std::string(64, 's')}});
    a.id = in.json().value("playerId", "");
    a.session = in.json().value("sessionToken", "");
    a.token = callOp(port, "GetServiceToken", {{"applicationId", "soak"}}, a.session)
                  .json()
                  .value("token", "");
    return a;
}

TEST(Soak, PairsKeepPlayingWhileHostileClientsFlood) {
    // Only the presence of the variable counts, so BREAKSHOT_SOAK=0 runs the soak as well.
    if (!std::getenv("BREAKSHOT_SOAK")) GTEST_SKIP() << "set BREAKSHOT_SOAK=1 to run the soak";
    const int seconds = envInt("BREAKSHOT_SOAK_SECONDS", 60);
    const int pairs = envInt("BREAKSHOT_SOAK_PAIRS", 100);

    ServerProcess::Options o;
    // The load tool makes its accounts and holds its sockets from this address.
    o.extraArgs = {"--log-level", "warn", "--account-creations-per-hour", "100000000",
                   "--max-connections-per-address", "20000"};
    ServerProcess server(o);
    ASSERT_TRUE(server.start()) << server.log();
    const auto port = server.port();

    Account pinger = makeAccount(port, "soak-pinger");
    Account flooder = makeAccount(port, "soak-flooder");
    Account victim = makeAccount(port, "soak-victim");
    ASSERT_EQ(callOp(port, "AddFriend", {{"friendPlayerId", victim.id}}, flooder.session).status,
              200);
    ASSERT_EQ(callOp(port, "RegisterEmailAccount",
                     {{"email", "target@example.org"}, {"password", "right-password"}})
                  .status,
              200);

    std::atomic<bool> stop{false};
    std::atomic<int> pingCutoffs{0}, chatCutoffs{0}, passwordRefusals{0}, passwordTries{0},
        unknownPaths{0};
    std::vector<std::thread> attackers;

    // Pings as fast as the socket takes them, never reading; signs in again when cut off.
    attackers.emplace_back([&] {
        // A WebSocket frame written by hand: 0x89 is a final ping frame, 0xfd the mask bit plus
        // length 125, the most a control frame may carry, and then come the four mask bytes.
        std::string ping = std::string("\x89\xfd", 2) + "\x01\x02\x03\x04";
        // Client payloads must be masked, so each 'p' is XORed with the mask byte at i & 3, and
        // the server decodes 125 times 'p'.
        for (int i = 0; i < 125; ++i) ping.push_back(static_cast<char>('p' ^ "\x01\x02\x03\x04"[i & 3]));
        std::string batch;
        // One frame is 2 + 4 + 125 = 131 bytes, so a batch hands 8384 bytes to the socket at once.
        for (int i = 0; i < 64; ++i) batch += ping;
        while (!stop) {
            RawRoomSocket s(port);
            // A refused hello ends this thread for good, unlike a cut-off, after which it connects
            // again.
            if (!s.hello(pinger.id, pinger.token)) break;
            // This side never reads, so a blocking write could hang once the buffers are full and
            // never see stop. Non-blocking mode turns that into would_block.
            s.tcp().non_blocking(true);
            // write_some may take only part of the batch. If 5000 of the 8384 bytes went out, the
            // next write starts at byte 5000; starting over would break a frame in the middle and
            // end the connection as malformed input, not as a flood.
            std::size_t offset = 0;
            while (!stop) {
                boost::system::error_code ec;
                offset += s.tcp().write_some(
                    boost::asio::buffer(batch.data() + offset, batch.size() - offset), ec);
                if (offset == batch.size()) offset = 0;
                if (ec == boost::asio::error::would_block) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                } else if (ec) {
                    // Every error other than would_block counts as one cut-off.
                    ++pingCutoffs;
                    break;
                }
            }
        }
    });
    // Private messages to a friend, as fast as they go.
    attackers.emplace_back([&] {
        namespace beast = boost::beast;
        const std::string frame = R"({"op":"private","to":")" + victim.id +
                                  R"(","message":")" + std::string(100, 'x') + R"("})";
        while (!stop) {
            // Each round builds a new context and stream, since a closed stream is not used again.
            // The calls are all blocking, so nothing has to run the context.
            boost::asio::io_context io;
            beast::websocket::stream<beast::tcp_stream> ws(io);
            beast::error_code ec;
            beast::get_lowest_layer(ws).connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
            if (ec) break;
            ws.handshake("127.0.0.1", "/chat", ec);
            ws.text(true);
            ws.write(boost::asio::buffer(R"({"op":"auth","username":")" + flooder.id +
                                         R"(","token":")" + flooder.token + R"("})"),
                     ec);
            while (!stop && !ec) ws.write(boost::asio::buffer(frame), ec);
            // Cut off: the server said so and closed.
            for (beast::flat_buffer b; !ec; b.clear()) {
                ws.read(b, ec);
                if (!ec && beast::buffers_to_string(b.data()).find("RateLimited") != std::string::npos)
                    ++chatCutoffs;
            }
        }
    });
    // Wrong passwords against one account.
    attackers.emplace_back([&] {
        while (!stop) {
            auto a = callOp(port, "SignInWithEmail",
                            {{"email", "target@example.org"}, {"password", "guess"}});
            // Refusals are a subset of the tries. The short sleep after a 429 keeps the loop from
            // spinning on refusals.
            ++passwordTries;
            if (a.status == 429) ++passwordRefusals;
            if (a.status == 429) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Invented paths and operations.
    attackers.emplace_back([&] {
        // The counter makes every path new, so a server that kept something for each path would
        // grow, which the memory figure at the end would show.
        for (int i = 0; !stop; ++i) {
            httpRequest(port, verb::get, "/api/x" + std::to_string(i));
            httpRequest(port, verb::get, "/nope/" + std::to_string(i));
            unknownPaths += 2;
        }
    });

    // Taken once the accounts exist and the threads have been started, but before the load, so the
    // difference covers the load run.
    auto before = residentKiB(server.pid());
    // stderr is merged into the output, so the failure messages below can show what the tool
    // complained about.
    std::string cmd = std::string(BREAKSHOT_LOAD_PATH) + " --server " + server.url() +
                      " --pairs " + std::to_string(pairs) + " --seconds " + std::to_string(seconds) +
                      " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the tool and returns its wait status, from which WEXITSTATUS takes the exit
    // code. stop is set only afterwards, so the flood lasts as long as the load.
    int status = pclose(p);
    stop = true;
    // The joins come before the counters are printed and checked, so both use the same final
    // numbers.
    for (auto& t : attackers) t.join();
    auto after = residentKiB(server.pid());
    auto health = httpRequest(port, verb::get, "/healthz");

    json figures = json::object();
    // The figures are read from the last opening brace to the end, which fits a flat object
    // printed last. Parsing without exceptions gives a value that is not an object on bad input,
    // so the line prints null and the later assertion shows the output.
    auto brace = out.rfind('{');
    if (brace != std::string::npos) figures = json::parse(out.substr(brace), nullptr, false);
    std::printf("{\"soak_seconds\":%d,\"pairs\":%d,\"p99_ms\":%s,\"lost\":%s,"
                "\"ping_flooder_cut_off\":%d,\"chat_flooder_cut_off\":%d,"
                "\"password_guesses\":%d,\"password_guesses_refused\":%d,\"unknown_paths\":%d,"
                "\"server_rss_kib_before\":%zu,\"server_rss_kib_after\":%zu}\n",
                seconds, pairs, figures.is_object() ? figures.value("p99_ms", json()).dump().c_str() : "null",
                figures.is_object() ? figures.value("lost", json()).dump().c_str() : "null",
                pingCutoffs.load(), chatCutoffs.load(), passwordTries.load(),
                passwordRefusals.load(), unknownPaths.load(), before, after);

    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    ASSERT_TRUE(figures.is_object() && figures.contains("lost")) << out;
    EXPECT_EQ(figures["lost"], 0);
    EXPECT_GT(pingCutoffs.load(), 0);
    EXPECT_GT(chatCutoffs.load(), 0);
    EXPECT_GT(passwordRefusals.load(), 0);
    EXPECT_EQ(health.status, 200);
    // The figures are in KiB, so 512 * 1024 allows a growth of 512 MiB over the run.
    EXPECT_LT(after, before + 512 * 1024) << "the server grew under attack";
}

}  // namespace
}  // namespace bs::test
