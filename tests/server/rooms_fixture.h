/*
 * Starts a real server for each test and drives players against it through one main-thread queue.
 * SetUp fixes the room settings in the environment, launches the server, then builds the network
 * objects that share the queue. A test signs in accounts, turns them into connected probes and
 * often seats two in a room. Each probe records its client's callbacks in plain fields, and the
 * test pumps the queue until a condition on those fields holds. TearDown releases everything from
 * the players inward, because probes use the io thread and backends use the HTTP client.
 */
#pragma once
// A real breakshot-server with room settings chosen per test, real backend
// accounts and room tokens, and players driven through the real room client.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/net/http_client.h"
#include "platform/net/io_thread.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"
#include "tests/support/main_loop_pump.h"
#include "tests/support/server_process.h"

namespace bs::test {

/// One received event.
struct ReceivedEvent {
    std::uint8_t code;
    protocol::EventContent content;
    int sender;
};

/// A player: its room client and everything it was told.
class RoomPlayerProbe : public services::RoomListener {
public:
    RoomPlayerProbe(net::IoThread& io, const std::string& url, services::RoomClientSettings s = {})
        : client(io, url, s) {
        // Registration comes last, when every field below already has its default, so a callback
        // can't be overwritten by member initialisation. The client keeps a pointer to this probe,
        // which is why the fixture holds probes by unique_ptr and never moves them.
        client.addCallbackTarget(this);
    }
    ~RoomPlayerProbe() override { client.removeCallbackTarget(this); }

    void OnConnectedToMaster() override { connected = true; }
    void OnJoinedLobby() override { inLobby = true; }
    void OnJoinRandomFailed(protocol::RoomError e, const std::string&) override {
        ++randomFailed;
        lastError = e;
    }
    void OnCreatedRoom() override { created = true; }
    void OnCreateRoomFailed(protocol::RoomError e, const std::string&) override {
        ++createFailed;
        lastError = e;
    }
    // Joins, leaves and failures are counted rather than flagged, so a test can wait for exactly
    // the first one and still notice a repeat.
    void OnJoinedRoom() override { ++joined; }
    void OnJoinRoomFailed(protocol::RoomError e, const std::string&) override {
        ++joinFailed;
        lastError = e;
    }
    void OnLeftRoom() override { ++left; }
    void OnPlayerEnteredRoom(const services::RoomPlayer& p) override { entered.push_back(p); }
    void OnPlayerLeftRoom(const services::RoomPlayer& p, protocol::LeaveReason r) override {
        playerLeft.push_back({p, r});
    }
    void OnRoomPropertiesUpdate(const protocol::RoomProperties& p) override { props = p; }
    void OnOperationFailed(protocol::RoomOp op, protocol::RoomError e, const std::string&) override {
        failedOps.push_back({op, e});
    }
    void OnEvent(std::uint8_t code, const protocol::EventContent& c, int sender) override {
        events.push_back({code, c, sender});
    }
    // Nothing resets the flag, so a disconnect at any point stays visible to checks made at the
    // end of a test.
    void OnDisconnected(protocol::DisconnectCause c, const std::string& m) override {
        disconnected = true;
        cause = c;
        causeText = m;
    }

    services::RoomClient client;
    bool connected = false, inLobby = false, created = false, disconnected = false;
    int randomFailed = 0, createFailed = 0, joined = 0, joinFailed = 0, left = 0;
    protocol::RoomError lastError = protocol::RoomError::None;
    std::vector<services::RoomPlayer> entered;
    std::vector<std::pair<services::RoomPlayer, protocol::LeaveReason>> playerLeft;
    std::vector<std::pair<protocol::RoomOp, protocol::RoomError>> failedOps;
    protocol::RoomProperties props;
    std::vector<ReceivedEvent> events;
    protocol::DisconnectCause cause = protocol::DisconnectCause::None;
    std::string causeText;
};

class RoomsFixture : public ::testing::Test {
protected:
    /// Environment of the server's room settings, applied before it starts.
    virtual std::map<std::string, std::string> roomEnv() const {
        return {{"BREAKSHOT_ROOM_RESUME_MS", "3000"}};
    }

    /// Extra server flags; several threads so concurrent joins really race.
    virtual std::vector<std::string> serverArgs() const { return {"--threads", "4"}; }

    void SetUp() override {
        static const char* kKnobs[] = {"BREAKSHOT_ROOM_RESUME_MS",    "BREAKSHOT_ROOM_REPLAY_FRAMES",
                                       "BREAKSHOT_ROOM_REPLAY_BYTES", "BREAKSHOT_ROOM_QUEUE_FRAMES",
                                       "BREAKSHOT_ROOM_RATE",         "BREAKSHOT_ROOM_BURST",
                                       "BREAKSHOT_ROOM_IDLE_MS",      "BREAKSHOT_ROOM_QUEUE_BYTES",
                                       "BREAKSHOT_ROOM_CONTROL_BYTES", "BREAKSHOT_ROOM_WRITE_STALL_MS"};
        // Refusals and resumes are expected here; keep their log lines out.
        spdlog::set_level(spdlog::level::err);
        // Clears every knob first, so a value from the shell or from an earlier test in this
        // process can't leak in. Those named by roomEnv() are then set again, and the rest stay
        // unset.
        for (auto* k : kKnobs) ::unsetenv(k);
        for (auto& [k, v] : roomEnv()) ::setenv(k.c_str(), v.c_str(), 1);
        ServerProcess::Options o;
        o.extraArgs = serverArgs();
        server = std::make_unique<ServerProcess>(o);
        // A failed start returns here with io and http still null. GoogleTest then skips the test
        // body but still runs TearDown, which copes because resetting an empty unique_ptr does
        // nothing.
        ASSERT_TRUE(server->start()) << server->log();
        io = std::make_unique<net::IoThread>(queue);
        http = std::make_unique<net::HttpClient>(queue);
    }

    // Order matters: probes hold a client built on *io, and backends were built on *http, so both
    // lists go before what they refer to. The queue is drained once its users are gone.
    void TearDown() override {
        probes.clear();
        backends.clear();
        http.reset();
        io.reset();
        queue.drain();
    }

    std::string roomsUrl() const { return server->wsUrl("/rooms"); }

    // The result tells whether `done` came true; callers wrap it in EXPECT or ASSERT so a timeout
    // fails the test.
    bool pump(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return MainLoopPump::runUntil(queue, done, limit);
    }
    /// Drains for a while (to show that something does NOT happen).
    void pumpFor(std::chrono::milliseconds d) {
        // The condition is never true, so this runs for the whole of `d`.
        MainLoopPump::runUntil(queue, [] { return false; }, d);
    }

    /// A new backend account and its room token.
    std::pair<std::string, std::string> newAccount() {
        // Two requests in sequence, sign-in and then the room token, each pumped to its end before
        // the next step.
        auto b = std::make_unique<services::BackendClient>(*http, server->url());
        b->setTitleId("BREAKSHOT");
        std::string id, token;
        bool done = false;
        // The counter separates accounts within a test and the pid separates test processes: the
        // second account of process 4242 is "rooms-2-4242".
        std::string customId = "rooms-" + std::to_string(++accounts_) + "-" +
                               std::to_string(::getpid());
        b->loginWithCustomId(
            customId, true, services::BackendClient::newDeviceSecret(),
            [&](services::LoginResult r) {
                id = r.playerId;
                done = true;
            },
            [&](const services::BackendError& e) {
                // An error also sets `done`, so the test fails at once instead of waiting out the
                // ten-second limit.
                ADD_FAILURE() << "sign-in failed: " << e.error;
                done = true;
            });
        EXPECT_TRUE(pump([&] { return done; }));
        // The flag is reused; without this reset the second pump would return before the token
        // arrived.
        done = false;
        b->getServiceToken(
            "breakshot-rooms", [&](std::string t) { token = std::move(t), done = true; },
            [&](const services::BackendError& e) {
                ADD_FAILURE() << "token failed: " << e.error;
                done = true;
            });
        EXPECT_TRUE(pump([&] { return done; }));
        // Appended last, so backends.back() belongs to the newest account. Tests that need a
        // player's backend read it right after connectPlayer().
        backends.push_back(std::move(b));
        return {id, token};
    }

    /// A player connected to the room service and in the lobby.
    RoomPlayerProbe& connectPlayer(services::RoomClientSettings s = {}) {
        auto [id, token] = newAccount();
        probes.push_back(std::make_unique<RoomPlayerProbe>(*io, roomsUrl(), s));
        // Refers to the heap object, not to the vector slot, so it stays valid while later players
        // are added, until TearDown.
        auto& p = *probes.back();
        p.client.setAuthValues(id, token);
        p.client.setNickName(id);
        EXPECT_TRUE(p.client.connectUsingSettings("1.0"));
        // Waits for either outcome, so a refused sign-in ends the wait early and the next check
        // can print its cause.
        EXPECT_TRUE(pump([&] { return p.connected || p.disconnected; })) << server->log();
        EXPECT_TRUE(p.connected) << p.causeText;
        p.client.joinLobby();
        EXPECT_TRUE(pump([&] { return p.inLobby; }));
        return p;
    }

    /// Two players in one fresh named room (the first owns it).
    std::pair<RoomPlayerProbe*, RoomPlayerProbe*> pairInRoom(
        const std::string& name, services::RoomClientSettings s = {}) {
        auto& a = connectPlayer(s);
        auto& b = connectPlayer(s);
        services::RoomOptions o;
        o.maxPlayers = 2;
        o.isVisible = false;
        a.client.joinOrCreateRoom(name, o);
        EXPECT_TRUE(pump([&] { return a.joined == 1; }));
        b.client.joinOrCreateRoom(name, o);
        // Waits for both views: b has joined and a has been told of it. With maxPlayers at 2 the
        // room is now full, which some tests rely on to get a third join refused.
        EXPECT_TRUE(pump([&] { return b.joined == 1 && a.entered.size() == 1; }));
        return {&a, &b};
    }

    // Declared first and so destroyed last, after the members that were given a reference to it.
    MainThreadQueue queue;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<net::IoThread> io;
    std::unique_ptr<net::HttpClient> http;
    std::vector<std::unique_ptr<services::BackendClient>> backends;
    std::vector<std::unique_ptr<RoomPlayerProbe>> probes;

private:
    int accounts_ = 0;
};

}  // namespace bs::test
