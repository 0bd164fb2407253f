// Online matches end to end: a real breakshot-server on loopback and two real
// headless game programs (--bot) that sign in, meet at a table and play
// through the room service with the computer player at each table.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/child_process.h"
#include "tests/support/server_process.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

/// Game time runs this much faster than real time in these tests.
constexpr const char* kSpeed = "6";

class OnlineMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    struct Bot {
        std::string name;
        std::string out, err;
        bs::e2e::ChildProcess process;
    };

    Bot& startBot(const std::string& name, int table, std::vector<std::string> extra = {}) {
        Bot& b = bots_.emplace_back();
        b.name = name;
        b.out = (dir_ / (name + ".out")).string();
        b.err = (dir_ / (name + ".err")).string();
        std::vector<std::string> argv = {BREAKSHOT_EXE, "--headless", "--bot", "--server", server_->url(),
                                         "--name", name, "--table", std::to_string(table), "--data-dir",
                                         (dir_ / "data").string(), "--time-scale", kSpeed, "--seed",
                                         std::to_string(bots_.size())};
        argv.insert(argv.end(), extra.begin(), extra.end());
        bs::e2e::SpawnOptions opt;
        opt.stdoutFile = b.out;
        opt.stderrFile = b.err;
        opt.env = {"SDL_AUDIODRIVER=dummy"};
        EXPECT_TRUE(b.process.start(argv, opt));
        return b;
    }

    /// The JSON lines a bot printed so far.
    static std::vector<Json> lines(const Bot& b) {
        std::vector<Json> out;
        std::string text = bs::e2e::readFile(b.out);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            out.push_back(Json::parse(text.substr(at, end - at), nullptr, false));
            at = end + 1;
        }
        return out;
    }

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

    std::unique_ptr<bs::test::ServerProcess> server_;
    std::filesystem::path dir_;
    std::vector<Bot> bots_;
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

TEST_F(OnlineMatchTest, ARematchByBothPlaysASecondMatchWithTheSameOpponent) {
    Bot& cid = startBot("cid", 2, {"--matches", "2", "--rematch"});
    Bot& dee = startBot("dee", 2, {"--matches", "2", "--rematch"});
    ASSERT_TRUE(waitForLines(2, 420s)) << diagnose();
    ASSERT_EQ(cid.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(dee.process.wait(30s), 0) << diagnose();
    const auto c = lines(cid), d = lines(dee);
    ASSERT_EQ(c.size(), 2u) << diagnose();
    ASSERT_EQ(d.size(), 2u) << diagnose();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i]["match"], static_cast<int>(i));
        expectOneMatch(c[i], d[i], "cid", "dee", 50);
    }
}

TEST_F(OnlineMatchTest, APlayerWhoseProgramDiesMidMatchLosesToTheOneLeft) {
    Bot& eve = startBot("eve", 3);
    Bot& fay = startBot("fay", 3);
    // Wait for the match to be under way on both sides, then kill one program.
    const auto until = std::chrono::steady_clock::now() + 120s;
    auto playing = [](const Bot& b) {
        return bs::e2e::readFile(b.err).find("scene loaded: GameScene") != std::string::npos;
    };
    while (std::chrono::steady_clock::now() < until && !(playing(eve) && playing(fay)))
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(playing(eve) && playing(fay)) << diagnose();
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(fay.process.signal(SIGKILL));
    fay.process.wait(10s);

    ASSERT_TRUE(waitForLines(1, 120s)) << diagnose();
    const auto e = lines(eve);
    ASSERT_EQ(e.size(), 1u) << diagnose();
    EXPECT_TRUE(e[0]["won"].get<bool>()) << e[0].dump();
    EXPECT_TRUE(e[0]["opponent_left"].get<bool>()) << e[0].dump();
    EXPECT_EQ(e[0]["opponent"], "fay");
    EXPECT_EQ(e[0]["coins_after"].get<int>() - e[0]["coins_before"].get<int>(), 100) << "the fee of table 3 won";
    EXPECT_EQ(eve.process.wait(30s), 0) << diagnose();
}

}  // namespace
