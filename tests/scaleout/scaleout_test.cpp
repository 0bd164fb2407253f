// The scale-out test: one PostgreSQL, one Redis and three breakshot-server
// nodes on loopback. Two headless bots signed in on different nodes find
// each other at a table and play a match in one room on one node, and the
// ledger shows the fee and the prize once; friends on different nodes see
// each other and a challenge brings them to one room; a node killed with
// kill -9 in the middle of a match leaves nothing acknowledged lost (its
// stakes come back once, from a node still running) and its players sign in
// again through another node and play on.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#if defined(BS_HAVE_POSTGRESQL)
#include <libpq-fe.h>
#endif

#include "tests/e2e/child_process.h"
#include "tests/e2e/headless_bot.h"
#include "tests/scaleout/cluster_fixture.h"
#include "tests/server/rooms_fixture.h"
#include "tests/support/chat_socket.h"

namespace bs::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

class ScaleOut : public ClusterFixture {
protected:
    void SetUp() override {
#if !defined(BREAKSHOT_EXE) || !defined(BS_HAVE_POSTGRESQL)
        GTEST_SKIP() << "needs the game program and PostgreSQL support in this build";
#endif
        spdlog::set_level(spdlog::level::err);
        // The bots play several times faster than a person (the rate limits
        // have tests of their own); a seat whose node is gone is given up soon.
        ::setenv("BREAKSHOT_ROOM_RATE", "5000", 1);
        ::setenv("BREAKSHOT_ROOM_BURST", "10000", 1);
        ::setenv("BREAKSHOT_ROOM_RESUME_MS", "2000", 1);
        startCluster(3);
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-scaleout-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        for (auto& b : bots_) b.process.stop();
        probes_.clear();
        io_.reset();
        ::unsetenv("BREAKSHOT_ROOM_RATE");
        ::unsetenv("BREAKSHOT_ROOM_BURST");
        ::unsetenv("BREAKSHOT_ROOM_RESUME_MS");
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    using Bot = e2e::HeadlessBot;
    /// A headless bot signed in through node `n`; the same name is the same
    /// device (its data dir keeps the account's secret).
    Bot& startBot(const std::string& name, std::size_t n, int table) {
        Bot& b = bots_.emplace_back();
#if defined(BREAKSHOT_EXE)
        EXPECT_TRUE(e2e::startHeadlessBot(b,
                                          {BREAKSHOT_EXE, node(n).url(), name, table,
                                           (dir_ / ("data-" + name)).string(), "6", bots_.size(), {}, {}},
                                          dir_, name + "-" + std::to_string(bots_.size())));
#else
        (void)n, (void)table;
        b.name = name;
#endif
        return b;
    }
    static std::vector<Json> lines(const Bot& b) { return e2e::printedLines(b); }
    static int logCount(const Bot& b, const std::string& text) {
        const std::string log = e2e::readFile(b.err);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    std::string diagnose() {
        std::string s;
        for (const auto& b : bots_) s += "--- bot " + b.name + "\n" + e2e::readFile(b.out) + e2e::readFile(b.err);
        return s + logs();
    }
    /// Waits until the bot sits in a room, waiting at its table.
    bool seated(Bot& b) {
        return waitFor([&] { return logCount(b, "room joined: ") > 0 || !b.process.running(); }, 60s) &&
               logCount(b, "room joined: ") > 0;
    }

    /// Rows of a query on the shared database, as text.
    Rows query(const std::string& sql) {
        Rows out;
#if defined(BS_HAVE_POSTGRESQL)
        PGconn* c = PQconnectdb(database_.c_str());
        if (PQstatus(c) == CONNECTION_OK) {
            PGresult* r = PQexec(c, sql.c_str());
            if (PQresultStatus(r) == PGRES_TUPLES_OK)
                for (int i = 0; i < PQntuples(r); ++i) {
                    out.emplace_back();
                    for (int j = 0; j < PQnfields(r); ++j) out.back().push_back(PQgetvalue(r, i, j));
                }
            else
                ADD_FAILURE() << PQerrorMessage(c);
            PQclear(r);
        }
        PQfinish(c);
#endif
        return out;
    }
    /// Every ledger row of the match `id`, oldest first: reason and delta.
    Rows ledgerOf(const std::string& id) {
        return query("SELECT reason, delta::text FROM ledger WHERE ref = '" + id + "' ORDER BY id");
    }

    std::filesystem::path dir_;
    std::deque<Bot> bots_;
    MainThreadQueue queue_;
    std::unique_ptr<net::IoThread> io_;
    std::vector<std::unique_ptr<RoomPlayerProbe>> probes_;
};

TEST_F(ScaleOut, BotsOfTwoNodesMeetAtATableAndTheLedgerShowsTheFeeAndThePrizeOnce) {
    Bot& ann = startBot("ann", 0, 1);
    ASSERT_TRUE(seated(ann)) << diagnose();
    Bot& bob = startBot("bob", 1, 1);
    ASSERT_TRUE(waitFor([&] { return lines(ann).size() + lines(bob).size() >= 2 || !ann.process.running() ||
                                     !bob.process.running(); }, 150s))
        << diagnose();
    ASSERT_EQ(ann.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bob.process.wait(30s), 0) << diagnose();
    const auto a = lines(ann), b = lines(bob);
    ASSERT_EQ(a.size(), 1u) << diagnose();
    ASSERT_EQ(b.size(), 1u) << diagnose();
    EXPECT_NE(a[0]["won"].get<bool>(), b[0]["won"].get<bool>()) << "exactly one side wins";
    EXPECT_EQ(a[0]["opponent"], "bob");
    EXPECT_EQ(b[0]["opponent"], "ann");
    EXPECT_EQ(a[0]["shots"], b[0]["shots"]) << "both saw every shot";
    for (const Json* side : {&a[0], &b[0]}) {
        const int delta = (*side)["coins_after"].get<int>() - (*side)["coins_before"].get<int>();
        EXPECT_EQ(delta, (*side)["won"].get<bool>() ? 25 : -25) << side->dump();
    }
    EXPECT_EQ(logCount(bob, "lives on " + node(0).wsUrl("/rooms")), 1)
        << "bob asked his node and was sent to the room on ann's" << diagnose();

    const Rows matches = query("SELECT match_id, state FROM matches");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0][1], "paid");
    EXPECT_EQ(ledgerOf(matches[0][0]), (Rows{{"stake", "-25"}, {"stake", "-25"}, {"prize", "50"}}));
}

TEST_F(ScaleOut, FriendsOnTwoNodesSeeEachOtherAndAChallengeBringsThemToOneRoom) {
    auto ann = signIn(1, "ann");
    auto bob = signIn(2, "bob");
    befriend(1, ann, bob);
    ChatSocket annChat(node(1).port()), bobChat(node(2).port());
    ASSERT_TRUE(annChat.auth(ann.id, serviceToken(1, ann)));
    ASSERT_TRUE(bobChat.auth(bob.id, serviceToken(2, bob)));
    auto status = [](const std::string& user, int s) {
        return [=](const Json& f) { return f.value("op", "") == "status" && f.value("user", "") == user && f.value("status", -1) == s; };
    };
    annChat.send({{"op", "addFriends"}, {"users", {bob.id}}});
    ASSERT_TRUE(annChat.next(status(bob.id, 2)).is_object()) << logs();

    // Ann challenges Bob at table 3 for 100; Bob accepts; each joins the
    // challenge's room by its name through their own node.
    const std::string room = bob.id + ann.id;
    annChat.send({{"op", "private"}, {"to", bob.id}, {"message", "INVITE_SEND;" + room + ";Ann;100;3"}});
    auto invite = bobChat.next([](const Json& f) { return f.value("op", "") == "private"; });
    ASSERT_TRUE(invite.is_object()) << logs();
    EXPECT_EQ(invite["message"], "INVITE_SEND;" + room + ";Ann;100;3");
    bobChat.send({{"op", "private"}, {"to", ann.id}, {"message", "INVITE_ACCEPT;" + room + ";Bob"}});
    ASSERT_TRUE(annChat.next([&](const Json& f) { return f.value("message", "") == "INVITE_ACCEPT;" + room + ";Bob"; })
                    .is_object());

    io_ = std::make_unique<net::IoThread>(queue_);
    auto probe = [&](std::size_t n, const Account& who) -> RoomPlayerProbe& {
        probes_.push_back(std::make_unique<RoomPlayerProbe>(*io_, node(n).wsUrl("/rooms")));
        auto& p = *probes_.back();
        p.client.setAuthValues(who.id, serviceToken(n, who));
        EXPECT_TRUE(p.client.connectUsingSettings("1.0"));
        EXPECT_TRUE(MainLoopPump::runUntil(queue_, [&] { return p.connected || p.disconnected; }));
        return p;
    };
    auto& annRooms = probe(1, ann);
    auto& bobRooms = probe(2, bob);
    services::RoomOptions o;
    o.maxPlayers = 2;
    o.isVisible = false;
    o.customRoomProperties = {{"tbl", protocol::EventContent(std::int32_t{1})}};
    annRooms.client.joinOrCreateRoom(room, o);
    ASSERT_TRUE(MainLoopPump::runUntil(queue_, [&] { return annRooms.joined == 1; }));
    bobRooms.client.joinOrCreateRoom(room, o);
    ASSERT_TRUE(MainLoopPump::runUntil(queue_, [&] { return bobRooms.joined == 1 && annRooms.entered.size() == 1; }))
        << logs();
    EXPECT_EQ(bobRooms.client.serverUrl(), node(1).wsUrl("/rooms")) << "one room, on the node that made it";
    EXPECT_EQ(bobRooms.client.playerList().size(), 2u);
}

TEST_F(ScaleOut, ANodeKilledMidMatchLosesNothingAndItsPlayersComeBackThroughAnother) {
    Bot& ann = startBot("ann", 0, 1);
    ASSERT_TRUE(seated(ann)) << diagnose();
    Bot& bob = startBot("bob", 1, 1);
    // Mid-match: both tables are up and the turn has passed at least once.
    ASSERT_TRUE(waitFor([&] { return logCount(ann, "scene loaded: GameScene") && logCount(bob, "scene loaded: GameScene") &&
                                     logCount(ann, "Raise: 9") + logCount(bob, "Raise: 9") >= 1; },
                        120s))
        << diagnose();
    ASSERT_TRUE(lines(ann).empty() && lines(bob).empty()) << "the match was still on" << diagnose();
    const Rows staked = query("SELECT match_id, state FROM matches");
    ASSERT_EQ(staked.size(), 1u);
    ASSERT_EQ(staked[0][1], "staked");

    // The room lives on ann's node: kill it. Both seats are gone with it, so
    // no result can be recorded; a node still running gives the stakes back.
    node(0).kill9();
    ASSERT_TRUE(waitFor([&] { return query("SELECT state FROM matches")[0][0] == "disputed"; }, 20s)) << diagnose();
    EXPECT_EQ(ledgerOf(staked[0][0]),
              (Rows{{"stake", "-25"}, {"stake", "-25"}, {"refund", "25"}, {"refund", "25"}}))
        << "nothing taken is kept, nothing given twice";
    EXPECT_EQ(query("SELECT count(*) FROM ledger WHERE reason IN ('prize')"), (Rows{{"0"}}));
    ann.process.stop();
    bob.process.stop();

    // The killed node's player signs in again through another node, as the
    // same player, and with bob plays the match out there.
    const Rows accounts = query("SELECT count(*) FROM accounts");
    Bot& annAgain = startBot("ann", 2, 1);
    ASSERT_TRUE(seated(annAgain)) << diagnose();
    EXPECT_EQ(query("SELECT count(*) FROM accounts"), accounts) << "the same account, no new one";
    Bot& bobAgain = startBot("bob", 1, 1);
    ASSERT_TRUE(waitFor([&] { return lines(annAgain).size() + lines(bobAgain).size() >= 2 ||
                                     !annAgain.process.running() || !bobAgain.process.running(); }, 150s))
        << diagnose();
    ASSERT_EQ(annAgain.process.wait(30s), 0) << diagnose();
    ASSERT_EQ(bobAgain.process.wait(30s), 0) << diagnose();
    const auto a = lines(annAgain), b = lines(bobAgain);
    ASSERT_EQ(a.size(), 1u) << diagnose();
    ASSERT_EQ(b.size(), 1u) << diagnose();
    EXPECT_EQ(a[0]["coins_before"], 100) << "the refund is in the balance it starts with";
    EXPECT_EQ(b[0]["coins_before"], 100);
    EXPECT_NE(a[0]["won"].get<bool>(), b[0]["won"].get<bool>());
    const Rows paid = query("SELECT match_id FROM matches WHERE state = 'paid'");
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(ledgerOf(paid[0][0]), (Rows{{"stake", "-25"}, {"stake", "-25"}, {"prize", "50"}}));
}

}  // namespace
}  // namespace bs::test
