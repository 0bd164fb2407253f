// The store's contract, run against both stores: SQLite (the embedded
// default) and PostgreSQL (several nodes on one database), the latter in a
// throwaway cluster made for the test. Where the PostgreSQL binaries are
// absent, its half skips with the reason.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <numeric>
#include <thread>

#include <sqlite3.h>

#include "server/store/sqlite_store.h"
#include "tests/support/pg_cluster.h"
#if defined(BS_HAVE_POSTGRESQL)
#include <libpq-fe.h>

#include "server/store/pg_store.h"
#endif

namespace bs::server {
namespace {

// Runs one set of tests on two store types, chosen by the suite's parameter. SetUp prepares an
// empty database, open() hands out nodes on it, and TearDown closes them before the files go.
// Tests of concurrency start threads that alternate between two nodes and then compare counts and
// balances with numbers worked out beforehand. Coin changes made directly go through runEconomy,
// whose callback sees a view and returns a plan that the store applies as a whole or refuses with
// a StoreStatus.
enum class Kind { Sqlite, Postgres };

// Makes the instances end in "/Sqlite" or "/Postgres" instead of an index, so a filter can pick
// one store.
std::string kindName(const testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
}

/// Opens stores of one kind on one database: a second open() is a second
/// node on the same data. SQLite is one process's database, so its "second
/// node" is the first one again.
class StoreTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::Sqlite) {
            // The process id keeps parallel runs apart, and the counter keeps tests within one
            // process apart.
            dir_ = std::filesystem::temp_directory_path() /
                   ("bs-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
            // A directory left by an earlier process with the same id would bring old rows along,
            // so it goes first.
            std::filesystem::remove_all(dir_);
            return;
        }
#if defined(BS_HAVE_POSTGRESQL)
        cluster_ = std::make_unique<test::PgCluster>();
        // GTEST_SKIP returns from SetUp and the test body is then not run, so url_ stays empty
        // without harm.
        if (!cluster_->start()) GTEST_SKIP() << cluster_->skipReason();
        url_ = cluster_->createDatabase("store_test");
        ASSERT_FALSE(url_.empty());
#else
        GTEST_SKIP() << "this build has no PostgreSQL store (libpq was not found)";
#endif
    }
    void TearDown() override {
        // Stores are closed before the directory is removed, as they hold files in it. With
        // PostgreSQL dir_ is empty and nothing is removed.
        stores_.clear();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    Store& open() {
        std::unique_ptr<Store> s;
        if (GetParam() == Kind::Sqlite) {
            // With SQLite a second call returns the store already open, so the two-node tests then
            // have their threads share one store object.
            if (!stores_.empty()) return *stores_.back();
            s = SqliteStore::open(dir_);
        } else {
#if defined(BS_HAVE_POSTGRESQL)
            s = PgStore::open(url_, 8);
#endif
        }
        EXPECT_TRUE(s) << "the store did not open";
        // The function has to return a reference, so after recording the failure it throws, which
        // ends the test.
        if (!s) throw std::runtime_error("store did not open");
        // The vector holds pointers, so references from earlier calls stay valid when it grows.
        // They end at closeAll().
        stores_.push_back(std::move(s));
        return *stores_.back();
    }
    /// Closes every store opened so far (a restart of every node).
    void closeAll() { stores_.clear(); }
    /// Runs `sql` on the database behind the stores, as an operator's tool
    /// would (no store may be open on SQLite).
    bool rawSql(const std::string& sql) {
        if (GetParam() == Kind::Sqlite) {
            sqlite3* db = nullptr;
            const std::string path = (dir_ / "breakshot.db").string();
            // Opened without the create flag, so a wrong path is an error and not a new empty
            // database.
            bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            // The message belongs to the handle and must be read before the close. The handle is
            // closed after a failed open too, as SQLite requires.
            if (!ok) ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
            sqlite3_close(db);
            return ok;
        }
#if defined(BS_HAVE_POSTGRESQL)
        PGconn* conn = PQconnectdb(url_.c_str());
        PGresult* r = PQexec(conn, sql.c_str());
        // Statements such as DROP report COMMAND_OK and queries TUPLES_OK. For several statements
        // in one string PQexec returns the result of the last one it ran, and a failing one stops
        // the rest.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) ADD_FAILURE() << PQerrorMessage(conn) << " in " << sql;
        PQclear(r);
        PQfinish(conn);
        return ok;
#else
        return false;
#endif
    }

    static AccountRecord emailAccount(const std::string& id, const std::string& email) {
        AccountRecord a;
        a.playerId = id;
        a.email = email;
        a.passwordHash = "hash-of-" + id;
        return a;
    }
    // Books opening coins as an ordinary move with the reason "initial". It therefore leaves a
    // ledger row, which the tests that count rows include.
    static StoreStatus grant(Store& s, const std::string& player, std::int64_t coins) {
        return s.runEconomy({player}, [&](const EconomyView&) {
            EconomyPlan p;
            p.moves.push_back({player, coins, "initial", ""});
            return p;
        });
    }
    // Reads the balance as players' data shows it, under the key "Coins" and as text. A player
    // without that key has 0.
    static std::int64_t coins(Store& s, const std::string& player) {
        auto d = s.userData(player);
        return d.count("Coins") ? std::stoll(d["Coins"].value) : 0;
    }

    std::filesystem::path dir_;
    std::string url_;
    // Declared before stores_, so it is destroyed after them: members go in reverse order, and the
    // cluster outlives the stores connected to it.
    std::unique_ptr<test::PgCluster> cluster_;
    std::vector<std::unique_ptr<Store>> stores_;
    // Static, because each test gets a new fixture object and a plain member would start at 0 each
    // time.
    static inline int counter_ = 0;
};

TEST_P(StoreTest, AccountsAreFoundByEveryIdentityAndAnAddressInAnyCaseIsOneAccount) {
    Store& s = open();
    auto first = s.findOrCreateCustomId("device-1", "00000000000000A1", "proof");
    ASSERT_EQ(first.status, StoreStatus::Ok);
    EXPECT_TRUE(first.created);
    // The id is only a proposal. Since device-1 exists, both the new id and the new proof are
    // ignored and the first ones come back.
    auto again = s.findOrCreateCustomId("device-1", "00000000000000FF", "other");
    ASSERT_EQ(again.status, StoreStatus::Ok);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.account.playerId, "00000000000000A1");
    EXPECT_EQ(again.account.proofHash, "proof");

    auto social = s.findOrCreateSocial("sn-42", "00000000000000B2");
    EXPECT_TRUE(social.created);
    EXPECT_EQ(s.accountBySocialId("sn-42")->playerId, "00000000000000B2");

    ASSERT_EQ(s.createEmailAccount(emailAccount("00000000000000C3", "Ann@Example.org")), StoreStatus::Ok);
    EXPECT_EQ(s.createEmailAccount(emailAccount("00000000000000C4", "ann@example.ORG")), StoreStatus::Conflict);
    auto byMail = s.accountByEmail("ANN@example.org");
    ASSERT_TRUE(byMail);
    EXPECT_EQ(byMail->playerId, "00000000000000C3");
    EXPECT_EQ(byMail->email, "Ann@Example.org");  // kept as typed
    // The refused creation left no account behind under its own id.
    EXPECT_FALSE(s.accountById("00000000000000C4"));

    EXPECT_EQ(s.setDisplayName("00000000000000C3", "Ann"), StoreStatus::Ok);
    // Naming one account does not touch the others.
    EXPECT_EQ(s.accountByCustomId("device-1")->displayName, "");
    EXPECT_EQ(s.accountById("00000000000000C3")->displayName, "Ann");
    EXPECT_EQ(s.setDisplayName("0000000000000000", "Nobody"), StoreStatus::NotFound);
}

TEST_P(StoreTest, TwoNodesCreatingOneCustomIdAtOnceMakeOneAccount) {
    Store& a = open();
    Store& b = open();
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    // Sized before the threads start. Each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::string> ids(16);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            Store& s = i % 2 ? a : b;
            char id[17];
            // Sixteen hex digits and the closing zero fill the 17 bytes exactly; i = 1 proposes
            // 0000000000000101.
            std::snprintf(id, sizeof id, "%016X", 0x100 + i);
            auto r = s.findOrCreateCustomId("shared-device", id, "proof");
            if (r.created) ++created;
            ids[i] = r.status == StoreStatus::Ok ? r.account.playerId : "failed";
        });
    for (auto& t : threads) t.join();
    // One creation, and all sixteen callers must be given the winner's id. The count also rules
    // out that every call failed, in which case the ids would all be equal too.
    EXPECT_EQ(created.load(), 1);
    for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_P(StoreTest, TokensExpireAreKeptApartByKindAndASignOutRevokesWhatItIssued) {
    Store& s = open();
    ASSERT_EQ(s.putToken("session", "P1", TokenKind::Session, 2000, ""), StoreStatus::Ok);
    // The last argument names the session this token was issued under, and the sign-out further
    // down finds it by that.
    ASSERT_EQ(s.putToken("service", "P1", TokenKind::Service, 2000, "session"), StoreStatus::Ok);
    ASSERT_EQ(s.putToken("other", "P2", TokenKind::Session, 1500, ""), StoreStatus::Ok);
    // A token text is unique across players. The refused write does not extend the old token
    // either: at time 2000 it counts as expired, despite the 9999 given here.
    EXPECT_EQ(s.putToken("session", "P2", TokenKind::Session, 9999, ""), StoreStatus::Conflict);

    EXPECT_EQ(s.lookupToken("session", TokenKind::Session, 1000), "P1");
    EXPECT_FALSE(s.lookupToken("session", TokenKind::Service, 1000));
    EXPECT_FALSE(s.lookupToken("session", TokenKind::Session, 2000));  // expired at its time

    // Two rows go: the session and the service token issued under it.
    EXPECT_EQ(s.revokeSession("session"), 2u);
    EXPECT_FALSE(s.lookupToken("service", TokenKind::Service, 1000));
    // Only "other" is left, and its time 1500 lies before 1600.
    EXPECT_EQ(s.purgeExpiredTokens(1600), 1u);
    // Asked for time 1000, when the token would still be valid, so the empty answer shows that the
    // row is gone and not just expired.
    EXPECT_FALSE(s.lookupToken("other", TokenKind::Session, 1000));
}

TEST_P(StoreTest, PlayerDataKeepsItsKeyLimitAndARefusedWriteChangesNothing) {
    Store& s = open();
    ASSERT_EQ(s.updateUserData("P1", {{"a", "1"}, {"b", "2"}}, {}, 3), StoreStatus::Ok);
    ASSERT_EQ(grant(s, "P1", 100), StoreStatus::Ok);  // "Coins" is not the player's own key
    // Two own keys plus two new ones make four, over the limit of 3. The whole write is refused,
    // not just the key that is too many.
    EXPECT_EQ(s.updateUserData("P1", {{"c", "3"}, {"d", "4"}}, {}, 3), StoreStatus::Limit);
    // The three keys are a, b and Coins.
    EXPECT_EQ(s.userData("P1").size(), 3u);
    // A remove makes room in the same write; a key both set and removed is set.
    EXPECT_EQ(s.updateUserData("P1", {{"c", "3"}, {"d", "4"}}, {"a", "d"}, 3), StoreStatus::Ok);
    // Left are b, c and d, exactly the limit of 3, with Coins beside them uncounted.
    auto d = s.userData("P1");
    EXPECT_FALSE(d.count("a"));
    EXPECT_EQ(d["b"].value, "2");
    EXPECT_EQ(d["d"].value, "4");
    EXPECT_EQ(d["Coins"].value, "100");
    EXPECT_GT(d["c"].lastUpdated, 0);
}

TEST_P(StoreTest, FriendsNeedAnAccountAndAreListedWithIt) {
    Store& s = open();
    ASSERT_EQ(s.findOrCreateCustomId("bob-device", "00000000000000B0", "p").status, StoreStatus::Ok);
    ASSERT_EQ(s.setDisplayName("00000000000000B0", "Bob"), StoreStatus::Ok);
    // Only the friend must have an account: P1 has none in this test, yet the next call succeeds.
    EXPECT_EQ(s.addFriend("P1", "00000000000000FF", false), StoreStatus::NotFound);
    EXPECT_EQ(s.addFriend("P1", "00000000000000B0", true), StoreStatus::Ok);
    // The pair counts once whatever the flag says, and the refused call does not change it: the
    // entry is still social below.
    EXPECT_EQ(s.addFriend("P1", "00000000000000B0", false), StoreStatus::Conflict);
    auto list = s.friends("P1");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].displayName, "Bob");
    EXPECT_TRUE(list[0].social);
    EXPECT_TRUE(s.isFriend("P1", "00000000000000B0"));
    EXPECT_FALSE(s.isFriend("00000000000000B0", "P1"));  // one way
    EXPECT_EQ(s.removeFriend("P1", "00000000000000B0"), StoreStatus::Ok);
    EXPECT_EQ(s.removeFriend("P1", "00000000000000B0"), StoreStatus::NotFound);
}

// Fifty purchases of 25 coins at once against a balance of 100, spread over
// two nodes: exactly four go through, the balance ends at 0, and the ledger
// sums to the balance with no update lost.
TEST_P(StoreTest, ConcurrentPurchasesOnTwoNodesNeverOverdrawOrLoseAnUpdate) {
    Store& a = open();
    Store& b = open();
    ASSERT_EQ(grant(a, "P1", 100), StoreStatus::Ok);
    std::atomic<int> ok{0}, insufficient{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&, i] {
            Store& s = i % 2 ? a : b;
            // The plan does not look at the balance, so it is the store that must turn down the
            // fifth purchase. 100 / 25 leaves room for four, and the other 46 get Insufficient.
            auto st = s.runEconomy({"P1"}, [&](const EconomyView& v) {
                EconomyPlan p;
                // Each purchase has a reference of its own, so no two of them are the same move.
                p.moves.push_back({"P1", -25, "purchase", "cue:" + std::to_string(i)});
                (void)v;
                return p;
            });
            if (st == StoreStatus::Ok) ++ok;
            else if (st == StoreStatus::Insufficient) ++insufficient;
            else ++other;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 4);
    EXPECT_EQ(insufficient.load(), 46);
    // Contention between the nodes must be settled inside the store and may not reach the caller
    // as some other status.
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(coins(a, "P1"), 0);
    auto rows = b.ledger("P1", 1000);
    // The opening grant and four purchases. The deltas add up to 100 - 4 * 25 = 0.
    ASSERT_EQ(rows.size(), 5u);
    std::int64_t sum = 0;
    for (const auto& r : rows) sum += r.delta;
    EXPECT_EQ(sum, 0);
    // The ledger lists the newest row first, and each row carries the balance after its move.
    EXPECT_EQ(rows.front().balance, 0);
}

TEST_P(StoreTest, APlanSeesWhatItLocksAndARefusalWritesNothing) {
    Store& s = open();
    ASSERT_EQ(grant(s, "P1", 50), StoreStatus::Ok);
    EconomyView seen;
    auto st = s.runEconomy({"P1"}, [&](const EconomyView& v) {
        // Copied out because the view is checked after the call, when the reference is no longer
        // valid to use.
        seen = v;
        EconomyPlan p;
        // refuse outweighs the moves: the plan also asks for -10, yet the balance stays at 50.
        p.refuse = true;
        p.moves.push_back({"P1", -10, "purchase", "x"});
        return p;
    });
    EXPECT_EQ(st, StoreStatus::Refused);
    EXPECT_EQ(seen.players["P1"].coins, 50);
    EXPECT_TRUE(seen.players["P1"].granted);
    EXPECT_EQ(coins(s, "P1"), 50);

    st = s.runEconomy({"P1"}, [&](const EconomyView&) {
        EconomyPlan p;
        p.moves.push_back({"P1", -20, "purchase", "cue:3"});
        // Coins and the item they buy travel in one plan, so neither can be stored without the
        // other: 50 - 20 leaves 30 and "Cues" is set.
        p.writes.push_back({"P1", "Cues", "0,3"});
        return p;
    });
    EXPECT_EQ(st, StoreStatus::Ok);
    auto d = s.userData("P1");
    EXPECT_EQ(d["Coins"].value, "30");
    EXPECT_EQ(d["Cues"].value, "0,3");
}

TEST_P(StoreTest, AMatchTakesBothStakesOrNoneAndIsSettledOnce) {
    Store& s = open();
    ASSERT_EQ(grant(s, "A", 100), StoreStatus::Ok);
    ASSERT_EQ(grant(s, "B", 40), StoreStatus::Ok);
    // The fee is 50 from each player. A has 100 but B only 40, so the match cannot open.
    MatchRecord m{"m1", "room-1", 2, 50, "A", "B", "", "", ""};
    EXPECT_EQ(s.openMatch(m), StoreStatus::Insufficient);
    EXPECT_EQ(coins(s, "A"), 100);  // nothing taken from the one who could pay
    EXPECT_FALSE(s.match("m1"));

    m.fee = 25;
    ASSERT_EQ(s.openMatch(m), StoreStatus::Ok);
    EXPECT_EQ(s.openMatch(m), StoreStatus::Conflict);
    EXPECT_EQ(coins(s, "A"), 75);
    EXPECT_EQ(coins(s, "B"), 15);
    // The winner must be one of the two players. The refusal leaves the match open, so the next
    // call can still settle it.
    EXPECT_EQ(s.settleMatch("m1", "C", "not a player"), StoreStatus::Refused);
    EXPECT_EQ(s.settleMatch("m1", "B", "agreed"), StoreStatus::Ok);
    EXPECT_EQ(s.settleMatch("m1", "A", "again"), StoreStatus::Conflict);
    EXPECT_EQ(s.settleMatch("nope", "A", ""), StoreStatus::NotFound);
    // B had 40, paid 25 and receives both stakes: 15 + 50 = 65.
    EXPECT_EQ(coins(s, "B"), 65);
    EXPECT_EQ(s.match("m1")->state, "paid");
    EXPECT_EQ(s.match("m1")->winner, "B");

    MatchRecord m2{"m2", "room-2", 1, 10, "A", "B", "", "", ""};
    ASSERT_EQ(s.openMatch(m2), StoreStatus::Ok);
    // Only m2 is still open, so the count is 1 and the paid m1 is left alone. Both stakes of 10 go
    // back, which returns the balances to 75 and 65.
    EXPECT_EQ(s.voidOpenMatches("restart"), 1u);
    EXPECT_EQ(s.match("m2")->state, "disputed");
    EXPECT_EQ(coins(s, "A"), 75);
    EXPECT_EQ(coins(s, "B"), 65);
}

// Two nodes both try to settle one match with different winners: one pays,
// the other is told it has ended, and the prize is paid once.
TEST_P(StoreTest, TwoNodesSettlingOneMatchPayOnce) {
    Store& a = open();
    Store& b = open();
    ASSERT_EQ(grant(a, "A", 100), StoreStatus::Ok);
    ASSERT_EQ(grant(a, "B", 100), StoreStatus::Ok);
    // The race is repeated because one round may not overlap. Ten lost stakes of 10 are covered by
    // the grant of 100, so no openMatch can fail for lack of coins even if one player loses each
    // time.
    for (int i = 0; i < 10; ++i) {
        std::string id = "race-" + std::to_string(i);
        ASSERT_EQ(a.openMatch({id, "room", 1, 10, "A", "B", "", "", ""}), StoreStatus::Ok);
        StoreStatus ra{}, rb{};
        std::thread t1([&] { ra = a.settleMatch(id, "A", "a"); });
        std::thread t2([&] { rb = b.settleMatch(id, "B", "b"); });
        t1.join();
        t2.join();
        // Comparisons add up as 0 or 1. Exactly one Ok and one Conflict leaves no room for two
        // payments or for another status.
        EXPECT_EQ((ra == StoreStatus::Ok) + (rb == StoreStatus::Ok), 1) << id;
        EXPECT_EQ((ra == StoreStatus::Conflict) + (rb == StoreStatus::Conflict), 1) << id;
    }
    // Each match takes 10 from both and pays 20 to one, so the sum stays 200 whoever wins; a
    // second payment would raise it.
    EXPECT_EQ(coins(a, "A") + coins(a, "B"), 200);
}

TEST_P(StoreTest, RecoveryMailsAreCappedPerRecipientInAnyCase) {
    Store& s = open();
    EXPECT_EQ(s.queueMail("ann@example.org", "s", "b", 2), StoreStatus::Ok);
    EXPECT_EQ(s.queueMail("ANN@example.org", "s", "b", 2), StoreStatus::Ok);
    EXPECT_EQ(s.queueMail("Ann@Example.org", "s", "b", 2), StoreStatus::Limit);
    EXPECT_EQ(s.queueMail("bob@example.org", "s", "b", 2), StoreStatus::Ok);
    // The count ignores case like the cap does, and the refused third mail was not queued.
    EXPECT_EQ(s.queuedMailCount("ann@EXAMPLE.org"), 2u);
}

TEST_P(StoreTest, EverythingWrittenIsThereAfterEveryNodeRestarts) {
    {
        Store& s = open();
        ASSERT_EQ(s.createEmailAccount(emailAccount("00000000000000C3", "ann@example.org")), StoreStatus::Ok);
        ASSERT_EQ(grant(s, "00000000000000C3", 100), StoreStatus::Ok);
        // An expiry of 2^40 lies far beyond the time of 1 used in the later lookup, so only a lost
        // row could make it fail.
        ASSERT_EQ(s.putToken("t", "00000000000000C3", TokenKind::Session, 1LL << 40, ""), StoreStatus::Ok);
        // s dangles from here on, which is why it lives in a block of its own.
        closeAll();
    }
    Store& s = open();  // migrating an up-to-date schema changes nothing
    EXPECT_EQ(s.accountByEmail("ann@example.org")->playerId, "00000000000000C3");
    EXPECT_EQ(coins(s, "00000000000000C3"), 100);
    EXPECT_EQ(s.lookupToken("t", TokenKind::Session, 1), "00000000000000C3");
    // One row: opening the store again neither loses the grant nor books it twice.
    EXPECT_EQ(s.ledger("00000000000000C3", 10).size(), 1u);
}

// The web wallet on two nodes: a reward is credited once per won match, 20
// withdrawals at once never take the balance below zero, and owed game coins
// are handed out once however many nodes answer at the same moment.
TEST_P(StoreTest, WalletRewardsWithdrawalsAndOwedCoinsHoldOnTwoNodes) {
    Store& a = open();
    Store& b = open();
    const std::string player = "00000000000000C3";
    ASSERT_EQ(a.createEmailAccount(emailAccount(player, "ann@example.org")), StoreStatus::Ok);
    WalletAccount w;
    w.userName = "Ann";
    w.fullName = "Ann A";
    w.email = "ann@example.org";
    w.passwordHash = "hash";
    // The call fills in w.id, which the steps below use. The copy made next keeps the refused
    // creation from touching w.
    ASSERT_EQ(a.walletCreateAccount(w), StoreStatus::Ok);
    WalletAccount again = w;
    EXPECT_EQ(b.walletCreateAccount(again), StoreStatus::Conflict);  // the name in any case
    EXPECT_EQ(b.walletAccountByName("ANN")->id, w.id);

    // Works out the reward from the match: a fee of 25 gives 100. Before a match is won there is
    // nothing to credit, hence the NotFound.
    const auto share = [](const MatchRecord& m) { return m.fee * 4; };
    EXPECT_EQ(a.walletCreditMatchReward(w.id, player, 100, share).status, StoreStatus::NotFound);
    ASSERT_EQ(grant(a, player, 100), StoreStatus::Ok);
    ASSERT_EQ(grant(a, "B", 100), StoreStatus::Ok);
    // The fee of 250 is more than either balance, and the refused opening leaves the id m1 free
    // for the next line.
    ASSERT_EQ(a.openMatch({"m1", "room-1", 1, 250, player, "B", "", "", ""}), StoreStatus::Insufficient);
    ASSERT_EQ(a.openMatch({"m1", "room-1", 1, 25, player, "B", "", "", ""}), StoreStatus::Ok);
    ASSERT_EQ(b.settleMatch("m1", player, "agreed"), StoreStatus::Ok);
    // Asking for 101 where the share is 100 is refused without using the match up, so the claim
    // after it succeeds.
    EXPECT_EQ(a.walletCreditMatchReward(w.id, player, 101, share).status, StoreStatus::Limit);
    auto credited = b.walletCreditMatchReward(w.id, player, 100, share);
    ASSERT_EQ(credited.status, StoreStatus::Ok);
    EXPECT_EQ(credited.ref, "m1");
    EXPECT_EQ(credited.balance, 100);
    // The only won match has been rewarded, so a further claim finds none, on the other node as
    // well.
    EXPECT_EQ(a.walletCreditMatchReward(w.id, player, 100, share).status, StoreStatus::NotFound);

    EXPECT_EQ(a.walletWithdraw(w.id, 10).status, StoreStatus::Refused);  // no address yet
    ASSERT_EQ(a.walletSetAddress(w.id, "addr"), StoreStatus::Ok);
    std::atomic<int> paid{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([&, i] {
            // 100 holds fourteen withdrawals of 7, which is 98. The remaining six must get
            // Insufficient, and 2 is left.
            auto r = (i % 2 ? a : b).walletWithdraw(w.id, 7);
            if (r.status == StoreStatus::Ok) ++paid;
            else EXPECT_EQ(r.status, StoreStatus::Insufficient);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(paid.load(), 14);
    EXPECT_EQ(a.walletAccountById(w.id)->balance, 2);

    EXPECT_EQ(a.walletRecordDeposit(w.id, "0xABC"), StoreStatus::Ok);
    // A deposit's reference is compared without regard to case, so it cannot be recorded twice by
    // changing the spelling.
    EXPECT_EQ(b.walletRecordDeposit(w.id, "0xabc"), StoreStatus::Conflict);

    ASSERT_EQ(a.walletGrantGameCoins("ann", 30).status, StoreStatus::Ok);
    // Grants add up to 30 + 20 = 50 owed, and the account is found by name in any case.
    ASSERT_EQ(b.walletGrantGameCoins("Ann", 20).status, StoreStatus::Ok);
    EXPECT_EQ(a.walletGrantGameCoins("nobody", 5).status, StoreStatus::NotFound);
    // Read here because the match has moved the balance: 100 - 25 + 50 = 125.
    const std::int64_t before = coins(a, player);
    std::atomic<std::int64_t> handedOut{0};
    threads.clear();
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Calls that come too late are Ok as well and add nothing, so the sum over all eight
            // must be exactly the 50 owed.
            auto r = (i % 2 ? a : b).walletTakeGameCoins(w.id, player);
            EXPECT_EQ(r.status, StoreStatus::Ok);
            handedOut += r.amount;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(handedOut.load(), 50);
    EXPECT_EQ(coins(a, player), before + 50);
}

// A web account is paired with one game account, and a game account with one
// web account; a pairing is kept for good, on every node.
TEST_P(StoreTest, AWebAccountIsPairedWithOneGameAccountForGood) {
    Store& a = open();
    Store& b = open();
    const auto webAccount = [](const std::string& name, const std::string& player) {
        WalletAccount w;
        w.userName = name;
        w.fullName = name;
        w.email = name + "@example.org";
        w.passwordHash = "hash";
        w.playerId = player;
        return w;
    };
    // An empty player id means unpaired, and it reads back as empty.
    WalletAccount unpaired = webAccount("Nia", "");
    ASSERT_EQ(a.walletCreateAccount(unpaired), StoreStatus::Ok);
    EXPECT_EQ(b.walletAccountById(unpaired.id)->playerId, "");
    WalletAccount paired = webAccount("Ola", "00000000000000P1");
    ASSERT_EQ(a.walletCreateAccount(paired), StoreStatus::Ok);
    EXPECT_EQ(b.walletAccountByName("ola")->playerId, "00000000000000P1");
    WalletAccount samePlayer = webAccount("Pia", "00000000000000P1");
    EXPECT_EQ(b.walletCreateAccount(samePlayer), StoreStatus::Conflict) << "the game account has its web account";
    // The refused creation left no account under the new name.
    EXPECT_FALSE(a.walletAccountByName("Pia"));

    struct Case {
        std::int64_t account;
        const char* player;
        StoreStatus expected;
    };
    // The rows depend on their order: the second makes the pairing that the third repeats and the
    // fourth tries to change. In the last row the sum plus 10 is larger than either id, so it
    // names no account.
    const Case cases[] = {
        {unpaired.id, "00000000000000P1", StoreStatus::Conflict},  // Ola's game account
        {unpaired.id, "00000000000000P2", StoreStatus::Ok},
        {unpaired.id, "00000000000000P2", StoreStatus::Ok},        // again: still paired
        {unpaired.id, "00000000000000P3", StoreStatus::Conflict},  // never re-paired
        {paired.id, "00000000000000P3", StoreStatus::Conflict},
        {paired.id, "", StoreStatus::Refused},
        {unpaired.id + paired.id + 10, "00000000000000P4", StoreStatus::NotFound},
    };
    int step = 0;
    for (const Case& c : cases) {
        // Nodes take turns, starting with b, so a pairing made through one is tested through the
        // other. step has gone up by the time the message prints it, so cases are numbered from 1.
        Store& node = step++ % 2 ? a : b;
        EXPECT_EQ(node.walletPairPlayer(c.account, c.player), c.expected) << "case " << step;
    }
    EXPECT_EQ(a.walletAccountById(unpaired.id)->playerId, "00000000000000P2");
    EXPECT_EQ(b.walletAccountById(paired.id)->playerId, "00000000000000P1");

    // Two nodes pairing one web account with two game accounts at once: one wins.
    WalletAccount raced = webAccount("Ray", "");
    ASSERT_EQ(a.walletCreateAccount(raced), StoreStatus::Ok);
    std::atomic<int> won{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            // Each thread brings a player of its own, so none is already taken, and only the web
            // account's single pairing can decide the race.
            const auto st = (i % 2 ? a : b).walletPairPlayer(raced.id, "00000000000000R" + std::to_string(i));
            if (st == StoreStatus::Ok) ++won;
            else EXPECT_EQ(st, StoreStatus::Conflict);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(won.load(), 1);
    // Closing first makes the last check read what was stored and not what a running node
    // remembers. a and b may not be used after this.
    closeAll();
    EXPECT_FALSE(open().walletAccountById(raced.id)->playerId.empty());
}

// Web accounts of a database from before pairing existed: the schema step
// keeps them, unpaired, and they can be paired from then on.
TEST_P(StoreTest, WebAccountsFromBeforePairingStartUnpairedAndCanBePaired) {
    WalletAccount w;
    w.userName = "Uma";
    w.fullName = "Uma U";
    w.email = "uma@example.org";
    w.passwordHash = "hash";
    // Paired on purpose: if the column survived the step back below, this id would show up later
    // where an empty one is expected.
    w.playerId = "00000000000000U1";
    ASSERT_EQ(open().walletCreateAccount(w), StoreStatus::Ok);
    // rawSql needs the SQLite file to itself, so no store may be open.
    closeAll();
    // Back to the schema before pairing, as such a database was left.
    const std::string back = GetParam() == Kind::Sqlite ? "PRAGMA user_version=5"
                                                        : "DELETE FROM schema_version WHERE version=6";
    // The index goes first, because SQLite refuses to drop a column that an index uses.
    ASSERT_TRUE(rawSql("DROP INDEX wallet_accounts_player; ALTER TABLE wallet_accounts DROP COLUMN player_id; " +
                       back));

    Store& s = open();  // the schema step runs again
    auto before = s.walletAccountByName("uma");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->balance, 0);
    EXPECT_EQ(before->playerId, "") << "an account of the old schema is nobody's pair";
    EXPECT_EQ(s.walletPairPlayer(w.id, "00000000000000U2"), StoreStatus::Ok);
    EXPECT_EQ(s.walletAccountById(w.id)->playerId, "00000000000000U2");
    // A copy with another name and address, so the player id is what is left to conflict. That
    // shows the dropped uniqueness was restored along with the column.
    WalletAccount other = w;
    other.userName = "Vic";
    other.email = "vic@example.org";
    other.playerId = "00000000000000U2";
    EXPECT_EQ(s.walletCreateAccount(other), StoreStatus::Conflict) << "the pairing is unique again";
}

// The social provider's records on two nodes: friends once both asked, tokens
// that expire, an app request recorded once and its reward credited once.
TEST_P(StoreTest, SocialFriendsRequestsAndTheirRewardHoldOnTwoNodes) {
    Store& a = open();
    Store& b = open();
    ASSERT_EQ(a.createSocialUser({"s1", "Ann", "h1", 0, 0}), StoreStatus::Ok);
    ASSERT_EQ(b.createSocialUser({"s2", "Bob", "h2", 0, 0}), StoreStatus::Ok);
    EXPECT_EQ(b.createSocialUser({"s1", "Other", "h", 0, 0}), StoreStatus::Conflict);
    EXPECT_EQ(a.askSocialFriend("s1", "nobody"), StoreStatus::NotFound);
    ASSERT_EQ(a.askSocialFriend("s1", "s2"), StoreStatus::Ok);
    EXPECT_TRUE(b.socialFriends("s1").empty());  // one side asked
    ASSERT_EQ(b.askSocialFriend("s2", "s1"), StoreStatus::Ok);
    ASSERT_EQ(a.socialFriends("s1").size(), 1u);
    EXPECT_EQ(a.socialFriends("s1")[0].firstName, "Bob");
    EXPECT_EQ(b.socialFriends("s2")[0].userId, "s1");

    ASSERT_EQ(a.putSocialToken("tok", "s1", 2000), StoreStatus::Ok);
    // Valid at 1999 and expired at 2000: the expiry time itself no longer counts, as with the
    // game's own tokens.
    EXPECT_EQ(b.lookupSocialToken("tok", 1999), "s1");
    EXPECT_FALSE(b.lookupSocialToken("tok", 2000));
    EXPECT_EQ(a.markSocialUserAuthorised("s1"), StoreStatus::Ok);
    EXPECT_GT(b.socialUser("s1")->authorisedAt, 0);

    // The store takes recipients as given: "s3" is no user here and is kept all the same.
    ASSERT_EQ(a.putSocialRequest({"r1", "s1", {"s2", "s3"}, "play", 0}), StoreStatus::Ok);
    EXPECT_EQ(b.putSocialRequest({"r1", "s1", {}, "again", 0}), StoreStatus::Conflict);
    auto req = b.socialRequest("r1");
    ASSERT_TRUE(req);
    // Order is kept, and the refused second write with its empty list has not replaced the
    // recipients.
    EXPECT_EQ(req->recipients, (std::vector<std::string>{"s2", "s3"}));

    // Both nodes submit the same plan, which checks nothing itself. The store recognises the
    // repeated invite reward for r1 and answers Conflict, so 50 coins are paid and not 100.
    const auto reward = [](Store& s) {
        return s.runEconomy({"P"}, [](const EconomyView&) {
            EconomyPlan p;
            p.moves = {{"P", 50, "invite", "r1"}};
            return p;
        });
    };
    EXPECT_EQ(reward(a), StoreStatus::Ok);
    EXPECT_EQ(reward(b), StoreStatus::Conflict);
    EXPECT_EQ(coins(a, "P"), 50);
}

// Both kinds are always listed. Where PostgreSQL cannot run, SetUp skips its half, so the report
// shows the gap.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(Kind::Sqlite, Kind::Postgres), kindName);

}  // namespace
}  // namespace bs::server
