// The room service over TLS (wss://, the server's own certificate), and the
// goodbye every room socket hears when the server shuts down.

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/server/rooms_fixture.h"
#include "tests/server/rooms_raw_socket.h"

namespace bs::test {
namespace {

using protocol::DisconnectCause;
using protocol::EventContent;

class RoomsShutdownTest : public RoomsFixture {};

// Covers a shutdown as three sockets see it: two client probes seated in a room, and one raw
// socket that has only signed in and holds no seat. The raw one exposes the goodbye frame and the
// WebSocket close code; the probes show the cause a real client reports.
TEST_F(RoomsShutdownTest, EverySocketHearsTheServerGoAway) {
    auto [a, b] = pairInRoom("closing-time");
    auto [id, token] = newAccount();
    RawRoomSocket raw(server->port());
    ASSERT_TRUE(raw.hello(id, token));

    // Reading while the server stops, as a live client does, so the close
    // handshake completes before the process is gone.
    std::thread reader([&] {
        // readToClose looks for op 0, so a frame carrying that op ends a call while the socket is
        // still open; hence the loop on closed. A read that hits the five-second receive timeout
        // sets closed as well, so a silent server cannot hang the thread.
        for (int i = 0; i < 100 && !raw.closed; ++i) raw.readToClose();  // acks may come first
    });
    ASSERT_EQ(server->stop(), 0);
    // The reader fills raw's plain, unlocked fields, so they may be checked only after this join.
    reader.join();
    ASSERT_TRUE(raw.sawGoodbye);
    EXPECT_EQ(raw.goodbye.cause, DisconnectCause::ServerShutdown);
    // 1001 is WebSocket's "going away" code. closeCode stays 0 if the connection ended without a
    // close handshake, and lastError then says how.
    EXPECT_EQ(raw.closeCode, 1001) << raw.lastError;
    ASSERT_TRUE(pump([&] { return a->disconnected && b->disconnected; }));
    EXPECT_EQ(a->cause, DisconnectCause::ServerShutdown) << a->causeText;
    EXPECT_EQ(b->cause, DisconnectCause::ServerShutdown) << b->causeText;
}

TEST(RoomsTls, PlayersMeetAndRelayOverWssAndHearTheShutdown) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    spdlog::set_level(spdlog::level::err);
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("bs-rooms-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string cert = (dir / "cert.pem").string();
    std::string key = (dir / "key.pem").string();
    // With -nodes the key has no passphrase to ask for. The subjectAltName carries the IP because
    // the clients connect by address, not by host name.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    ServerProcess::Options o;
    o.extraArgs = {"--tls-cert", cert, "--tls-key", key};
    ServerProcess server(o);
    ASSERT_TRUE(server.start()) << server.log();
    std::string base = "https://127.0.0.1:" + std::to_string(server.port());
    std::string rooms = "wss://127.0.0.1:" + std::to_string(server.port()) + "/rooms";
    {
        // Declared first so that it is destroyed last: the HTTP client and the I/O thread are both
        // built on this queue.
        MainThreadQueue queue;
        net::HttpClient http(queue, cert);
        net::IoThread io(queue);
        auto pump = [&](const std::function<bool()>& done) {
            return MainLoopPump::runUntil(queue, done, std::chrono::seconds(10));
        };
        std::vector<std::unique_ptr<services::BackendClient>> backends;
        std::vector<std::unique_ptr<RoomPlayerProbe>> players;
        services::RoomClientSettings settings;
        // A self-signed certificate is its own issuer, so the same file serves as the CA file.
        settings.caFile = cert;
        for (int i = 0; i < 2; ++i) {
            backends.push_back(std::make_unique<services::BackendClient>(http, base));
            auto& backend = *backends.back();
            backend.setTitleId("BREAKSHOT");
            std::string playerId, token;
            bool done = false;
            // The two requests are chained: a successful login only starts the token request and
            // leaves done false. The token or either error sets done, so a failure ends the wait
            // early and shows up as an empty token.
            backend.loginWithCustomId(
                "tls-" + std::to_string(i), true, services::BackendClient::newDeviceSecret(),
                [&](services::LoginResult r) {
                    playerId = r.playerId;
                    backend.getServiceToken(
                        "rooms", [&](std::string t) { token = t, done = true; },
                        [&](const services::BackendError&) { done = true; });
                },
                [&](const services::BackendError&) { done = true; });
            ASSERT_TRUE(pump([&] { return done; }));
            ASSERT_FALSE(token.empty()) << "no room token over https";
            players.push_back(std::make_unique<RoomPlayerProbe>(io, rooms, settings));
            auto& p = *players.back();
            p.client.setAuthValues(playerId, token);
            p.client.setNickName(playerId);
            ASSERT_TRUE(p.client.connectUsingSettings("1.0"));
            // Waiting for either outcome makes a refused connection fail at once with its cause,
            // instead of running out the ten seconds.
            ASSERT_TRUE(pump([&] { return p.connected || p.disconnected; }));
            ASSERT_TRUE(p.connected) << p.causeText;
            services::RoomOptions opts;
            opts.maxPlayers = 2;
            opts.isVisible = false;
            p.client.joinOrCreateRoom("secure", opts);
            ASSERT_TRUE(pump([&] { return p.joined == 1; }));
        }
        auto& a = *players[0];
        auto& b = *players[1];
        // Player 0 was seated first, so it is the one that hears of a single arrival.
        ASSERT_TRUE(pump([&] { return a.entered.size() == 1; }));
        ASSERT_TRUE(a.client.raiseEvent(193, EventContent("over tls")));
        ASSERT_TRUE(pump([&] { return b.events.size() == 1; }));
        EXPECT_EQ(*b.events[0].content.asText(), "over tls");

        ASSERT_EQ(server.stop(), 0);
        ASSERT_TRUE(pump([&] { return a.disconnected && b.disconnected; }));
        EXPECT_EQ(a.cause, DisconnectCause::ServerShutdown) << a.causeText;
        EXPECT_EQ(b.cause, DisconnectCause::ServerShutdown) << b.causeText;
        // Players and backends go while the I/O thread and HTTP client they use still exist.
        players.clear();
        backends.clear();
        queue.drain();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bs::test
