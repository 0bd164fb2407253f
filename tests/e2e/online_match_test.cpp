// Online matches end to end: a real breakshot-server on loopback and two real
// headless game programs (--bot) that sign in, meet at a table and play
// through the room service with the computer player at each table.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/online_services.h"
#include "platform/engine/engine.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/headless_bot.h"
#include "tests/support/server_process.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

/// Game time runs this much faster than real time in these tests.
constexpr const char* kSpeed = "6";

class OnlineMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [k, v] : serverEnv_) ::setenv(k.c_str(), v.c_str(), 1);
        // The bots play several times faster than a person; the room service's
        // per-client rate is raised to match (its limits have tests of their own).
        ::setenv("BREAKSHOT_ROOM_RATE", "5000", 1);
        ::setenv("BREAKSHOT_ROOM_BURST", "10000", 1);
        server_ = std::make_unique<bs::test::ServerProcess>();
        ASSERT_TRUE(server_->start()) << server_->log();
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-online-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        for (auto& b : bots_) b.process.stop();
        server_.reset();
        ::unsetenv("BREAKSHOT_ROOM_RATE");
        ::unsetenv("BREAKSHOT_ROOM_BURST");
        for (auto& [k, v] : serverEnv_) ::unsetenv(k.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    using Bot = bs::e2e::HeadlessBot;

    Bot& startBot(const std::string& name, int table, std::vector<std::string> extra = {},
                  std::vector<std::string> env = {}) {
        Bot& b = bots_.emplace_back();
        EXPECT_TRUE(bs::e2e::startHeadlessBot(b,
                                              {BREAKSHOT_EXE, server_->url(), name, table, (dir_ / "data").string(),
                                               kSpeed, bots_.size(), std::move(extra), std::move(env)},
                                              dir_, name));
        return b;
    }

    /// The JSON lines a bot printed so far.
    static std::vector<Json> lines(const Bot& b) { return bs::e2e::printedLines(b); }

    /// Waits until each bot printed `n` lines (or exited); false on time-out.
    bool waitForLines(size_t n, std::chrono::seconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            bool all = true;
            for (auto& b : bots_) all = all && (lines(b).size() >= n || !b.process.running());
            if (all) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    std::string diagnose() const {
        std::string s;
        for (const auto& b : bots_) s += "--- " + b.name + "\n" + bs::e2e::readFile(b.out) + bs::e2e::readFile(b.err);
        return s + "--- server\n" + server_->log();
    }

    /// Waits until `pred` holds; false on time-out.
    template <class Pred>
    static bool waitFor(Pred pred, std::chrono::seconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (pred()) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    /// How often `text` appears in the bot's log.
    static int logCount(const Bot& b, const std::string& text) {
        const std::string log = bs::e2e::readFile(b.err);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    /// The rooms the bot sat in, by name.
    static std::vector<std::string> roomsOf(const Bot& b) {
        std::vector<std::string> out;
        const std::string log = bs::e2e::readFile(b.err), mark = "room joined: ";
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const size_t from = at + mark.size();
            out.push_back(log.substr(from, log.find('\n', from) - from));
        }
        return out;
    }

    /// Environment for the server of this test (set before it starts).
    std::vector<std::pair<std::string, std::string>> serverEnv_;
    std::unique_ptr<bs::test::ServerProcess> server_;
    std::filesystem::path dir_;
    std::deque<Bot> bots_;  // references to a started bot stay valid as more start
};

/// The two sides' lines of one match agree: one winner, each names the other,
/// both counted the same shots, every final table matched the replay, and the
/// server moved the table's fee from the loser to the winner.
void expectOneMatch(const Json& a, const Json& b, const std::string& nameA, const std::string& nameB, int fee) {
    ASSERT_TRUE(a.is_object() && b.is_object()) << a.dump() << " / " << b.dump();
    EXPECT_NE(a["won"].get<bool>(), b["won"].get<bool>()) << "exactly one side wins";
    for (const Json* side : {&a, &b}) {
        const int delta = (*side)["coins_after"].get<int>() - (*side)["coins_before"].get<int>();
        EXPECT_EQ(delta, (*side)["won"].get<bool>() ? fee : -fee) << side->dump();
    }
    EXPECT_EQ(a["opponent"], nameB);
    EXPECT_EQ(b["opponent"], nameA);
    EXPECT_EQ(a["shots"], b["shots"]) << "both saw every shot";
    EXPECT_GT(a["shots"].get<int>(), 0);
    EXPECT_TRUE(a["digests_agreed"].get<bool>()) << a.dump();
    EXPECT_TRUE(b["digests_agreed"].get<bool>()) << b.dump();
    EXPECT_GT(a["tables_checked"].get<int>() + b["tables_checked"].get<int>(), 0)
        << "each shot's final table was compared on the watching side";
}

TEST_F(OnlineMatchTest, TwoPlayersMeetAtATablePlayAMatchAndAgreeOnItsWinner) {
    Bot& ann = startBot("ann", 1);
    Bot& bob = startBot("bob", 1);
    ASSERT_TRUE(waitForLines(1, 240s)) << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bob.process.wait(30s), 0) << diagnose();
    const auto a = lines(ann), b = lines(bob);
    ASSERT_EQ(a.size(), 1u) << diagnose();
    ASSERT_EQ(b.size(), 1u) << diagnose();
    expectOneMatch(a[0], b[0], "ann", "bob", 25);
}

TEST_F(OnlineMatchTest, ARematchByBothIsRackedByTheSameOwnerAndStakedAgain) {
    Bot& ann = startBot("ann", 1, {"--matches", "2", "--rematch"});
    Bot& bob = startBot("bob", 1, {"--matches", "2", "--rematch"});
    ASSERT_TRUE(waitForLines(2, 400s)) << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bob.process.wait(30s), 0) << diagnose();
    const auto a = lines(ann), b = lines(bob);
    ASSERT_EQ(a.size(), 2u) << diagnose();
    ASSERT_EQ(b.size(), 2u) << diagnose();
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("match " + std::to_string(m));
        expectOneMatch(a[m], b[m], "ann", "bob", 25);
        EXPECT_EQ(a[m]["match"], m);
        EXPECT_NE(a[m]["owner"], b[m]["owner"]) << "one side owns the room";
    }
    EXPECT_EQ(a[1]["owner"], a[0]["owner"]) << "the room's owner racks the rematch too";
    EXPECT_EQ(a[1]["coins_before"], a[0]["coins_after"]);
    EXPECT_EQ(b[1]["coins_before"], b[0]["coins_after"]);
}

/// A server whose seats end soon after their connection is gone, so a
/// killed client's seat is given up within the test.
class OnlineMatchShortResumeTest : public OnlineMatchTest {
protected:
    void SetUp() override {
        serverEnv_ = {{"BREAKSHOT_ROOM_RESUME_MS", "2000"}};
        OnlineMatchTest::SetUp();
    }
};

TEST_F(OnlineMatchShortResumeTest, AClientKilledMidMatchLeavesTheOtherTheWinnerAndThePrize) {
    Bot& ann = startBot("ann", 1);
    Bot& bob = startBot("bob", 1);
    // Mid-match: both tables are up and the turn has passed at least once.
    ASSERT_TRUE(waitFor([&] { return logCount(ann, "scene loaded: GameScene") && logCount(bob, "scene loaded: GameScene") &&
                                     logCount(ann, "Raise: 9") + logCount(bob, "Raise: 9") >= 1; },
                        120s))
        << diagnose();
    ASSERT_TRUE(lines(ann).empty() && lines(bob).empty()) << "the match was still on" << diagnose();
    ASSERT_TRUE(bob.process.signal(SIGKILL));
    ASSERT_TRUE(waitFor([&] { return !lines(ann).empty(); }, 120s)) << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    const Json a = lines(ann).at(0);
    EXPECT_TRUE(a["won"].get<bool>()) << a.dump();
    EXPECT_TRUE(a["opponent_left"].get<bool>()) << a.dump();
    EXPECT_EQ(a["message"], "bob disconnected from room") << a.dump();
    EXPECT_EQ(a["coins_after"].get<int>() - a["coins_before"].get<int>(), 25) << a.dump();
}

TEST_F(OnlineMatchTest, AThirdPlayerAtTheTableSitsAloneAndAnotherTableNeverMeetsIt) {
    Bot& ann = startBot("ann", 1);
    Bot& bob = startBot("bob", 1);
    Bot& cat = startBot("cat", 1);
    Bot& dan = startBot("dan", 2);
    std::vector<Bot*> atOne = {&ann, &bob, &cat};
    // Two of the three at table 1 play; the third waits in a room of its own.
    auto played = [&] {
        std::vector<Bot*> out;
        for (Bot* b : atOne)
            if (!lines(*b).empty()) out.push_back(b);
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return played().size() >= 2; }, 240s)) << diagnose();
    const auto pair = played();
    ASSERT_EQ(pair.size(), 2u) << diagnose();
    const Json x = lines(*pair[0]).at(0), y = lines(*pair[1]).at(0);
    expectOneMatch(x, y, pair[0]->name, pair[1]->name, 25);
    Bot* third = nullptr;
    for (Bot* b : atOne)
        if (b != pair[0] && b != pair[1]) third = b;
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(lines(dan).empty()) << "nobody at table 2 to play";
    const auto danRooms = roomsOf(dan), thirdRooms = roomsOf(*third);
    ASSERT_FALSE(danRooms.empty()) << diagnose();
    ASSERT_FALSE(thirdRooms.empty()) << diagnose();
    for (const Bot* b : {&ann, &bob, &cat})
        for (const auto& r : roomsOf(*b))
            for (const auto& d : danRooms) EXPECT_NE(r, d) << b->name << " sat in table 2's room";
    EXPECT_EQ(logCount(*third, "scene loaded: GameScene"), 0) << "the third never sat down to a match";
    EXPECT_EQ(logCount(dan, "scene loaded: GameScene"), 0);
}

/// A player at table 1 driven by hand: signed in by custom id with a name,
/// connected to the room service, in this process.
struct HandPlayer {
    HandPlayer(const std::string& url, const std::filesystem::path& dir) {
        bs::EngineSettings s;
        s.headless = true;
        s.dataDir = dir.string();
        engine = std::make_unique<bs::Engine>(s);
        bs::online::OnlineServices::of(*engine).open(*engine, url);
    }
    bs::services::BackendClient& backend() { return bs::online::OnlineServices::of(*engine).backend(); }
    bs::services::RoomClient& rooms() { return bs::online::OnlineServices::of(*engine).rooms(); }
    /// Runs frames until `done` holds; false after `limit`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->runFrame(1.f / 60.f);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    void signInAndConnect(const std::string& name) {
        backend().loginWithCustomId(
            "hand-" + name, true, bs::services::BackendClient::newDeviceSecret(),
            [this, name](bs::services::LoginResult res) {
                playerId = res.playerId;
                backend().updatePlayerData(
                    {{"LoggedType", "Guest"}, {"PlayerName", name}},
                    [this] {
                        backend().getServiceToken(
                            "breakshot-rooms",
                            [this](std::string token) {
                                rooms().setAuthValues(playerId, token);
                                rooms().setNickName(playerId);
                                rooms().connectUsingSettings("1.0");
                            },
                            [this](const bs::services::BackendError& e) { failure = e.error; });
                    },
                    [this](const bs::services::BackendError& e) { failure = e.error; });
            },
            [this](const bs::services::BackendError& e) { failure = e.error; });
        ASSERT_TRUE(pumpUntil([&] { return rooms().isConnectedAndReady() || !failure.empty(); }));
        ASSERT_EQ(failure, "");
    }
    /// Opens a room at table 1 as the game does.
    void openTableOne() {
        bs::services::RoomOptions o;
        o.maxPlayers = 2;
        o.isVisible = true;
        o.customRoomProperties = {{"tbl", bs::protocol::EventContent(std::int32_t{1})},
                                  {"isAvailable", bs::protocol::EventContent(true)}};
        o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
        rooms().createRoom("", o);
        ASSERT_TRUE(pumpUntil([&] { return rooms().inRoom(); }));
    }

    std::unique_ptr<bs::Engine> engine;
    std::string playerId, failure;
};

TEST_F(OnlineMatchTest, APlayerWhoJoinedARoomItsOwnerThenLeftSearchesAgainAndMeetsTheNextOne) {
    // An owner who gives up on its room just as a player comes in (its wait
    // ran out before that player's data arrived) leaves that player alone in
    // a room it did not open. The player must not sit there for good: nobody
    // would rack, and the next player at the table would join it there.
    HandPlayer eve(server_->url(), dir_ / "eve");
    ASSERT_NO_FATAL_FAILURE(eve.signInAndConnect("eve"));
    ASSERT_NO_FATAL_FAILURE(eve.openTableOne());
    const std::string room = eve.rooms().roomName();
    Bot& ann = startBot("ann", 1);
    ASSERT_TRUE(eve.pumpUntil([&] { return eve.rooms().playerList().size() == 2; }, 120s)) << diagnose();
    ASSERT_TRUE(waitFor([&] { return !roomsOf(ann).empty(); }, 60s)) << diagnose();
    ASSERT_EQ(roomsOf(ann).front(), room) << "ann's search finds the open room" << diagnose();
    eve.rooms().leaveRoom();
    ASSERT_TRUE(eve.pumpUntil([&] { return !eve.rooms().inRoom(); })) << diagnose();

    Bot& bob = startBot("bob", 1);
    ASSERT_TRUE(waitForLines(1, 240s)) << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bob.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(lines(ann).size(), 1u) << diagnose();
    ASSERT_EQ(lines(bob).size(), 1u) << diagnose();
    expectOneMatch(lines(ann).at(0), lines(bob).at(0), "ann", "bob", 25);
    EXPECT_GE(logCount(ann, "bot: the other player left before the match"), 1) << diagnose();
}

TEST_F(OnlineMatchTest, AnAppPauseShowsTheOtherSideACountdownThatTheResumeClears) {
    // Ann's app goes to the background a few seconds into the match, for two
    // real seconds (twelve game seconds at this speed), then comes back.
    Bot& ann = startBot("ann", 1, {}, {"BREAKSHOT_BOT_PAUSE_AFTER=4", "BREAKSHOT_BOT_PAUSE_FOR=2"});
    Bot& bob = startBot("bob", 1);
    ASSERT_TRUE(waitForLines(1, 240s)) << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bob.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(logCount(ann, "bot: pausing the app"), 1) << diagnose();
    const auto a = lines(ann), b = lines(bob);
    ASSERT_EQ(a.size(), 1u) << diagnose();
    ASSERT_EQ(b.size(), 1u) << diagnose();
    EXPECT_EQ(b[0]["waiting_first"], 45) << "\"Waiting for your opponent 45\" first: " << b[0].dump();
    EXPECT_LT(b[0]["waiting_last"].get<int>(), 45) << "it counted down: " << b[0].dump();
    EXPECT_GT(b[0]["waiting_last"].get<int>(), 0) << "and stopped when ann came back: " << b[0].dump();
    EXPECT_TRUE(b[0]["opponent_back"].get<bool>()) << b[0].dump();
    EXPECT_FALSE(b[0]["opponent_left"].get<bool>()) << "a short pause keeps the seat";
    expectOneMatch(a[0], b[0], "ann", "bob", 25);
}

}  // namespace
