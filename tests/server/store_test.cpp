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

#include "server/store/sqlite_store.h"
#include "tests/support/pg_cluster.h"
#if defined(BS_HAVE_POSTGRESQL)
#include "server/store/pg_store.h"
#endif

namespace bs::server {
namespace {

enum class Kind { Sqlite, Postgres };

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
            dir_ = std::filesystem::temp_directory_path() /
                   ("bs-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
            std::filesystem::remove_all(dir_);
            return;
        }
#if defined(BS_HAVE_POSTGRESQL)
        cluster_ = std::make_unique<test::PgCluster>();
        if (!cluster_->start()) GTEST_SKIP() << cluster_->skipReason();
        url_ = cluster_->createDatabase("store_test");
        ASSERT_FALSE(url_.empty());
#else
        GTEST_SKIP() << "this build has no PostgreSQL store (libpq was not found)";
#endif
    }
    void TearDown() override {
        stores_.clear();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    Store& open() {
        std::unique_ptr<Store> s;
        if (GetParam() == Kind::Sqlite) {
            if (!stores_.empty()) return *stores_.back();
            s = SqliteStore::open(dir_);
        } else {
#if defined(BS_HAVE_POSTGRESQL)
            s = PgStore::open(url_, 8);
#endif
        }
        EXPECT_TRUE(s) << "the store did not open";
        if (!s) throw std::runtime_error("store did not open");
        stores_.push_back(std::move(s));
        return *stores_.back();
    }
    /// Closes every store opened so far (a restart of every node).
    void closeAll() { stores_.clear(); }

    static AccountRecord emailAccount(const std::string& id, const std::string& email) {
        AccountRecord a;
        a.playerId = id;
        a.email = email;
        a.passwordHash = "hash-of-" + id;
        return a;
    }
    static StoreStatus grant(Store& s, const std::string& player, std::int64_t coins) {
        return s.runEconomy({player}, [&](const EconomyView&) {
            EconomyPlan p;
            p.moves.push_back({player, coins, "initial", ""});
            return p;
        });
    }
    static std::int64_t coins(Store& s, const std::string& player) {
        auto d = s.userData(player);
        return d.count("Coins") ? std::stoll(d["Coins"].value) : 0;
    }

    std::filesystem::path dir_;
    std::string url_;
    std::unique_ptr<test::PgCluster> cluster_;
    std::vector<std::unique_ptr<Store>> stores_;
    static inline int counter_ = 0;
};

TEST_P(StoreTest, AccountsAreFoundByEveryIdentityAndAnAddressInAnyCaseIsOneAccount) {
    Store& s = open();
    auto first = s.findOrCreateCustomId("device-1", "00000000000000A1", "proof");
    ASSERT_EQ(first.status, StoreStatus::Ok);
    EXPECT_TRUE(first.created);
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
    EXPECT_FALSE(s.accountById("00000000000000C4"));

    EXPECT_EQ(s.setDisplayName("00000000000000C3", "Ann"), StoreStatus::Ok);
    EXPECT_EQ(s.accountByCustomId("device-1")->displayName, "");
    EXPECT_EQ(s.accountById("00000000000000C3")->displayName, "Ann");
    EXPECT_EQ(s.setDisplayName("0000000000000000", "Nobody"), StoreStatus::NotFound);
}

TEST_P(StoreTest, TwoNodesCreatingOneCustomIdAtOnceMakeOneAccount) {
    Store& a = open();
    Store& b = open();
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    std::vector<std::string> ids(16);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            Store& s = i % 2 ? a : b;
            char id[17];
            std::snprintf(id, sizeof id, "%016X", 0x100 + i);
            auto r = s.findOrCreateCustomId("shared-device", id, "proof");
            if (r.created) ++created;
            ids[i] = r.status == StoreStatus::Ok ? r.account.playerId : "failed";
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(created.load(), 1);
    for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_P(StoreTest, TokensExpireAreKeptApartByKindAndASignOutRevokesWhatItIssued) {
    Store& s = open();
    ASSERT_EQ(s.putToken("session", "P1", TokenKind::Session, 2000, ""), StoreStatus::Ok);
    ASSERT_EQ(s.putToken("service", "P1", TokenKind::Service, 2000, "session"), StoreStatus::Ok);
    ASSERT_EQ(s.putToken("other", "P2", TokenKind::Session, 1500, ""), StoreStatus::Ok);
    EXPECT_EQ(s.putToken("session", "P2", TokenKind::Session, 9999, ""), StoreStatus::Conflict);

    EXPECT_EQ(s.lookupToken("session", TokenKind::Session, 1000), "P1");
    EXPECT_FALSE(s.lookupToken("session", TokenKind::Service, 1000));
    EXPECT_FALSE(s.lookupToken("session", TokenKind::Session, 2000));  // expired at its time

    EXPECT_EQ(s.revokeSession("session"), 2u);
    EXPECT_FALSE(s.lookupToken("service", TokenKind::Service, 1000));
    EXPECT_EQ(s.purgeExpiredTokens(1600), 1u);
    EXPECT_FALSE(s.lookupToken("other", TokenKind::Session, 1000));
}

TEST_P(StoreTest, PlayerDataKeepsItsKeyLimitAndARefusedWriteChangesNothing) {
    Store& s = open();
    ASSERT_EQ(s.updateUserData("P1", {{"a", "1"}, {"b", "2"}}, {}, 3), StoreStatus::Ok);
    ASSERT_EQ(grant(s, "P1", 100), StoreStatus::Ok);  // "Coins" is not the player's own key
    EXPECT_EQ(s.updateUserData("P1", {{"c", "3"}, {"d", "4"}}, {}, 3), StoreStatus::Limit);
    EXPECT_EQ(s.userData("P1").size(), 3u);
    // A remove makes room in the same write; a key both set and removed is set.
    EXPECT_EQ(s.updateUserData("P1", {{"c", "3"}, {"d", "4"}}, {"a", "d"}, 3), StoreStatus::Ok);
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
    EXPECT_EQ(s.addFriend("P1", "00000000000000FF", false), StoreStatus::NotFound);
    EXPECT_EQ(s.addFriend("P1", "00000000000000B0", true), StoreStatus::Ok);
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
            auto st = s.runEconomy({"P1"}, [&](const EconomyView& v) {
                EconomyPlan p;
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
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(coins(a, "P1"), 0);
    auto rows = b.ledger("P1", 1000);
    ASSERT_EQ(rows.size(), 5u);
    std::int64_t sum = 0;
    for (const auto& r : rows) sum += r.delta;
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(rows.front().balance, 0);
}

TEST_P(StoreTest, APlanSeesWhatItLocksAndARefusalWritesNothing) {
    Store& s = open();
    ASSERT_EQ(grant(s, "P1", 50), StoreStatus::Ok);
    EconomyView seen;
    auto st = s.runEconomy({"P1"}, [&](const EconomyView& v) {
        seen = v;
        EconomyPlan p;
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
    MatchRecord m{"m1", "room-1", 2, 50, "A", "B", "", "", ""};
    EXPECT_EQ(s.openMatch(m), StoreStatus::Insufficient);
    EXPECT_EQ(coins(s, "A"), 100);  // nothing taken from the one who could pay
    EXPECT_FALSE(s.match("m1"));

    m.fee = 25;
    ASSERT_EQ(s.openMatch(m), StoreStatus::Ok);
    EXPECT_EQ(s.openMatch(m), StoreStatus::Conflict);
    EXPECT_EQ(coins(s, "A"), 75);
    EXPECT_EQ(coins(s, "B"), 15);
    EXPECT_EQ(s.settleMatch("m1", "C", "not a player"), StoreStatus::Refused);
    EXPECT_EQ(s.settleMatch("m1", "B", "agreed"), StoreStatus::Ok);
    EXPECT_EQ(s.settleMatch("m1", "A", "again"), StoreStatus::Conflict);
    EXPECT_EQ(s.settleMatch("nope", "A", ""), StoreStatus::NotFound);
    EXPECT_EQ(coins(s, "B"), 65);
    EXPECT_EQ(s.match("m1")->state, "paid");
    EXPECT_EQ(s.match("m1")->winner, "B");

    MatchRecord m2{"m2", "room-2", 1, 10, "A", "B", "", "", ""};
    ASSERT_EQ(s.openMatch(m2), StoreStatus::Ok);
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
    for (int i = 0; i < 10; ++i) {
        std::string id = "race-" + std::to_string(i);
        ASSERT_EQ(a.openMatch({id, "room", 1, 10, "A", "B", "", "", ""}), StoreStatus::Ok);
        StoreStatus ra{}, rb{};
        std::thread t1([&] { ra = a.settleMatch(id, "A", "a"); });
        std::thread t2([&] { rb = b.settleMatch(id, "B", "b"); });
        t1.join();
        t2.join();
        EXPECT_EQ((ra == StoreStatus::Ok) + (rb == StoreStatus::Ok), 1) << id;
        EXPECT_EQ((ra == StoreStatus::Conflict) + (rb == StoreStatus::Conflict), 1) << id;
    }
    EXPECT_EQ(coins(a, "A") + coins(a, "B"), 200);
}

TEST_P(StoreTest, RecoveryMailsAreCappedPerRecipientInAnyCase) {
    Store& s = open();
    EXPECT_EQ(s.queueMail("ann@example.org", "s", "b", 2), StoreStatus::Ok);
    EXPECT_EQ(s.queueMail("ANN@example.org", "s", "b", 2), StoreStatus::Ok);
    EXPECT_EQ(s.queueMail("Ann@Example.org", "s", "b", 2), StoreStatus::Limit);
    EXPECT_EQ(s.queueMail("bob@example.org", "s", "b", 2), StoreStatus::Ok);
    EXPECT_EQ(s.queuedMailCount("ann@EXAMPLE.org"), 2u);
}

TEST_P(StoreTest, EverythingWrittenIsThereAfterEveryNodeRestarts) {
    {
        Store& s = open();
        ASSERT_EQ(s.createEmailAccount(emailAccount("00000000000000C3", "ann@example.org")), StoreStatus::Ok);
        ASSERT_EQ(grant(s, "00000000000000C3", 100), StoreStatus::Ok);
        ASSERT_EQ(s.putToken("t", "00000000000000C3", TokenKind::Session, 1LL << 40, ""), StoreStatus::Ok);
        closeAll();
    }
    Store& s = open();  // migrating an up-to-date schema changes nothing
    EXPECT_EQ(s.accountByEmail("ann@example.org")->playerId, "00000000000000C3");
    EXPECT_EQ(coins(s, "00000000000000C3"), 100);
    EXPECT_EQ(s.lookupToken("t", TokenKind::Session, 1), "00000000000000C3");
    EXPECT_EQ(s.ledger("00000000000000C3", 10).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(Kind::Sqlite, Kind::Postgres), kindName);

}  // namespace
}  // namespace bs::server
