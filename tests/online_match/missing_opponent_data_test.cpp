// An opponent whose account never wrote its player data (no sign-in kind, no
// name) meets a real client at table 1 of a real breakshot-server, as the
// room's owner or as the one who joins. The client's waiting screen shows the
// stand-in name, refuses the match once the reel stops, leaves the room and
// goes back to the tables; no stake is taken.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "tests/menu/menu_player.h"
#include "tests/support/server_process.h"

namespace bs::testing {
namespace {

using namespace std::chrono_literals;

/// An account signed in by custom id and connected to the room service, and
/// nothing more: no player data written, no session, no scenes.
struct RawAccount {
    explicit RawAccount(const std::string& url, const std::filesystem::path& dir) {
        EngineSettings s;
        s.headless = true;
        s.dataDir = dir;
        engine = std::make_unique<Engine>(s);
        online::OnlineServices::of(*engine).open(*engine, url);
    }
    services::BackendClient& backend() { return online::OnlineServices::of(*engine).backend(); }
    services::RoomClient& rooms() { return online::OnlineServices::of(*engine).rooms(); }

    std::unique_ptr<Engine> engine;
    std::string playerId;
    std::string failure;
};

struct Row {
    const char* name;
    bool rawOpensTheRoom;
};

class MissingOpponentData : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log();
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-missing-data-" + std::to_string(::getpid()) + "-" + GetParam().name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        bob_.reset();
        raw_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// Runs both engines a frame at a time until `done` (false after `limit`).
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (bob_) bob_->engine->runFrame(1.f / 60.f);
            if (raw_) raw_->engine->runFrame(1.f / 60.f);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    /// Signs the raw account in and connects it to the room service.
    void connectRaw() {
        raw_ = std::make_unique<RawAccount>(server_.url(), dir_ / "raw");
        RawAccount* r = raw_.get();
        r->backend().loginWithCustomId(
            "raw-account", true, services::BackendClient::newDeviceSecret(),
            [r](services::LoginResult res) {
                r->playerId = res.playerId;
                r->backend().getServiceToken(
                    "breakshot-rooms",
                    [r](std::string token) {
                        r->rooms().setAuthValues(r->playerId, token);
                        r->rooms().setNickName(r->playerId);
                        r->rooms().connectUsingSettings("1.0");
                    },
                    [r](const services::BackendError& e) { r->failure = e.error; });
            },
            [r](const services::BackendError& e) { r->failure = e.error; });
        ASSERT_TRUE(pumpUntil([&] { return r->rooms().isConnectedAndReady() || !r->failure.empty(); }))
            << server_.log();
        ASSERT_EQ(r->failure, "");
    }

    protocol::RoomProperties table1() const {
        return {{"tbl", protocol::EventContent(std::int32_t{1})}, {"isAvailable", protocol::EventContent(true)}};
    }

    log::ScopedCapture quiet_;
    test::ServerProcess server_;
    std::filesystem::path dir_;
    std::unique_ptr<test::Player> bob_;
    std::unique_ptr<RawAccount> raw_;
};

TEST_P(MissingOpponentData, IsShownAsTheStandInNameAndRefused) {
    bob_ = std::make_unique<test::Player>(server_.url(), dir_ / "bob", 7);
    ASSERT_TRUE(bob_->signInToMenu("bob")) << server_.log();
    ASSERT_NO_FATAL_FAILURE(connectRaw());
    services::RoomClient& bobRooms = online::OnlineServices::of(*bob_->engine).rooms();

    if (GetParam().rawOpensTheRoom) {
        services::RoomOptions o;
        o.maxPlayers = 2;
        o.customRoomProperties = table1();
        o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
        raw_->rooms().createRoom("", o);
        ASSERT_TRUE(pumpUntil([&] { return raw_->rooms().inRoom(); })) << server_.log();
    }
    bob_->click("ButtonPlayOnline");
    bob_->click("ButtonTable1");
    ASSERT_TRUE(pumpUntil([&] { return bobRooms.inRoom(); })) << server_.log();
    EXPECT_EQ(MatchState::of(*bob_->engine).roomOwner, !GetParam().rawOpensTheRoom);
    if (!GetParam().rawOpensTheRoom) {
        raw_->rooms().joinRandomRoom(table1());
        ASSERT_TRUE(pumpUntil([&] { return raw_->rooms().inRoom(); })) << server_.log();
    }

    // The reel stops on the stand-in name, and the match is refused.
    ASSERT_TRUE(pumpUntil([&] { return bob_->shown("CantPlayNowOppo"); })) << server_.log();
    EXPECT_EQ(MatchState::of(*bob_->engine).nameOpponent, "Guest453678");
    EXPECT_EQ(bob_->text("AvatarFrameOpponent/Name"), "Guest453678");
    EXPECT_TRUE(bob_->session->playerRejected);
    EXPECT_FALSE(bob_->shown("LeftCoins")) << "no stakes for a match that will not be played";
    EXPECT_TRUE(pumpUntil([&] { return !bobRooms.inRoom(); })) << "the room is left";
    EXPECT_TRUE(pumpUntil([&] { return raw_->rooms().playerList().size() == 1; })) << "the other is left alone";

    // The notice closes and the tables are back; no match was started.
    ASSERT_TRUE(pumpUntil([&] { return !bob_->shown("MatchPlayersCanvas"); }));
    EXPECT_TRUE(bob_->shown("TablesCanvas"));
    EXPECT_EQ(bob_->engine->activeScene().name(), "Menu");
    std::vector<services::LedgerRow> ledger;
    bool read = false;
    online::OnlineServices::of(*bob_->engine).backend().getLedger(
        50,
        [&](std::vector<services::LedgerRow> rows) {
            ledger = std::move(rows);
            read = true;
        },
        [&](const services::BackendError& e) {
            ADD_FAILURE() << e.error;
            read = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return read; }));
    ASSERT_FALSE(ledger.empty()) << "the initial coins are on it";
    for (const services::LedgerRow& row : ledger) EXPECT_NE(row.reason, "stake") << row.ref;
}

INSTANTIATE_TEST_SUITE_P(Rows, MissingOpponentData,
                         ::testing::Values(Row{"RawAccountOwnsTheRoom", true}, Row{"RawAccountJoins", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs::testing
