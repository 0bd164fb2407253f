// A challenge between two friends end to end: a real breakshot-server on
// loopback and two real headless game programs. One waits for challenges
// (--accept-challenges) and says its backend id; the other challenges that
// id at a table (--challenge). Both meet in the private room named by the
// two ids, play the match out with the computer player, and the server's
// ledger shows each stake once and the prize once.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/child_process.h"
#include "tests/e2e/headless_bot.h"
#include "tests/support/server_process.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

/// Game time runs this much faster than real time here.
constexpr const char* kSpeed = "6";
constexpr int kTable = 2;
constexpr int kFee = 50;  // table 2's fee

struct LedgerRow {
    std::string player, reason;
    long long delta = 0;
};

/// The server's own record of the room's matches and their coin moves, read
/// from its database (read-only, beside the running server).
struct ServerRecord {
    std::vector<std::string> matchIds;
    std::vector<std::string> states;
    std::vector<LedgerRow> ledger;
    std::string error;
};

ServerRecord readServer(const std::filesystem::path& db, const std::string& room) {
    ServerRecord out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        out.error = h ? sqlite3_errmsg(h) : "cannot open";
        sqlite3_close(h);
        return out;
    }
    sqlite3_busy_timeout(h, 2000);
    auto each = [&](const char* sql, const std::string& arg, auto row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK) {
            out.error = sqlite3_errmsg(h);
            return;
        }
        sqlite3_bind_text(s, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) row(s);
        sqlite3_finalize(s);
    };
    auto text = [](sqlite3_stmt* s, int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    each("SELECT match_id, state FROM matches WHERE room=?1 ORDER BY created_ms", room, [&](sqlite3_stmt* s) {
        out.matchIds.push_back(text(s, 0));
        out.states.push_back(text(s, 1));
    });
    for (const std::string& id : out.matchIds)
        each("SELECT player_id, reason, delta FROM ledger WHERE ref=?1 ORDER BY id", id, [&](sqlite3_stmt* s) {
            out.ledger.push_back({text(s, 0), text(s, 1), sqlite3_column_int64(s, 2)});
        });
    sqlite3_close(h);
    return out;
}

class OnlineChallengeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bots play faster than a person; the room service's per-client
        // rate is raised to match (its limits have tests of their own).
        ::setenv("BREAKSHOT_ROOM_RATE", "5000", 1);
        ::setenv("BREAKSHOT_ROOM_BURST", "10000", 1);
        server_ = std::make_unique<bs::test::ServerProcess>();
        ASSERT_TRUE(server_->start()) << server_->log();
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-challenge-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        for (auto& b : bots_) b.process.stop();
        server_.reset();
        ::unsetenv("BREAKSHOT_ROOM_RATE");
        ::unsetenv("BREAKSHOT_ROOM_BURST");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    using Bot = bs::e2e::HeadlessBot;

    Bot& startBot(const std::string& name, std::vector<std::string> extra) {
        Bot& b = bots_.emplace_back();
        EXPECT_TRUE(bs::e2e::startHeadlessBot(b,
                                              {BREAKSHOT_EXE, server_->url(), name, kTable, (dir_ / "data").string(),
                                               kSpeed, bots_.size(), std::move(extra), {}},
                                              dir_, name));
        return b;
    }

    /// The complete JSON lines a bot printed so far.
    static std::vector<Json> lines(const Bot& b) { return bs::e2e::printedLines(b); }
    /// Waits until `b` printed `n` lines or exited; false on time-out.
    static bool waitForLines(Bot& b, size_t n, std::chrono::seconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (lines(b).size() >= n || !b.process.running()) return lines(b).size() >= n;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    std::string diagnose() const {
        std::string s;
        for (const auto& b : bots_) s += "--- " + b.name + "\n" + bs::e2e::readFile(b.out) + bs::e2e::readFile(b.err);
        return s + "--- server\n" + server_->log();
    }

    std::unique_ptr<bs::test::ServerProcess> server_;
    std::filesystem::path dir_;
    std::deque<Bot> bots_;  // references to a started bot stay valid as more start
};

TEST_F(OnlineChallengeTest, AChallengedFriendAcceptsAndBothPlayItOutInTheirPrivateRoomForTheStake) {
    Bot& bob = startBot("bob", {"--accept-challenges"});
    ASSERT_TRUE(waitForLines(bob, 1, 60s)) << diagnose();
    const Json bobId = lines(bob).at(0);
    ASSERT_TRUE(bobId.is_object() && bobId.value("player", "") != "") << bobId.dump();
    EXPECT_EQ(bobId["name"], "bob");

    Bot& ann = startBot("ann", {"--challenge", bobId["player"].get<std::string>()});
    ASSERT_TRUE(waitForLines(ann, 2, 240s)) << diagnose();
    ASSERT_TRUE(waitForLines(bob, 2, 60s)) << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bob.process.wait(30s), 0) << diagnose();
    const auto a = lines(ann), b = lines(bob);
    ASSERT_EQ(a.size(), 2u) << diagnose();
    ASSERT_EQ(b.size(), 2u) << diagnose();
    const std::string annId = a[0].value("player", ""), bobPlayer = bobId["player"];
    ASSERT_FALSE(annId.empty()) << a[0].dump();

    // One match, one winner, each side naming the other, both tables agreeing.
    const Json &ma = a[1], &mb = b[1];
    ASSERT_TRUE(ma.is_object() && mb.is_object()) << diagnose();
    EXPECT_NE(ma["won"].get<bool>(), mb["won"].get<bool>()) << "exactly one side wins";
    EXPECT_EQ(ma["opponent"], "bob");
    EXPECT_EQ(mb["opponent"], "ann");
    EXPECT_TRUE(ma["owner"].get<bool>()) << "the challenger opened the private room";
    EXPECT_FALSE(mb["owner"].get<bool>());
    EXPECT_EQ(ma["shots"], mb["shots"]);
    EXPECT_GT(ma["shots"].get<int>(), 0);
    EXPECT_TRUE(ma["digests_agreed"].get<bool>() && mb["digests_agreed"].get<bool>()) << ma.dump() << mb.dump();
    for (const Json* side : {&ma, &mb}) {
        const int delta = (*side)["coins_after"].get<int>() - (*side)["coins_before"].get<int>();
        EXPECT_EQ(delta, (*side)["won"].get<bool>() ? kFee : -kFee) << side->dump();
    }

    // The server's side: the room is the challenged id then the challenger's,
    // it held one match, paid; each stake once, the prize once, to the winner.
    const ServerRecord rec = readServer(server_->dataDir() / "breakshot.db", bobPlayer + annId);
    ASSERT_TRUE(rec.error.empty()) << rec.error;
    ASSERT_EQ(rec.matchIds.size(), 1u) << "one match in the private room " << bobPlayer + annId << diagnose();
    EXPECT_EQ(rec.states.at(0), "paid");
    const std::string winner = ma["won"].get<bool>() ? annId : bobPlayer;
    int stakesAnn = 0, stakesBob = 0, prizes = 0;
    long long sum = 0;
    for (const LedgerRow& r : rec.ledger) {
        sum += r.delta;
        if (r.reason == "stake") {
            EXPECT_EQ(r.delta, -kFee);
            (r.player == annId ? stakesAnn : stakesBob)++;
        } else if (r.reason == "prize") {
            ++prizes;
            EXPECT_EQ(r.player, winner);
            EXPECT_EQ(r.delta, 2 * kFee);
        } else {
            ADD_FAILURE() << "unexpected ledger row " << r.reason << " for " << r.player;
        }
    }
    EXPECT_EQ(stakesAnn, 1);
    EXPECT_EQ(stakesBob, 1);
    EXPECT_EQ(prizes, 1);
    EXPECT_EQ(sum, 0) << "the stakes in, the prize out";
}

}  // namespace
