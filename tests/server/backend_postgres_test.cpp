// Two breakshot-server nodes on one PostgreSQL database (a throwaway cluster
// made for the test): an account made on one node is the same account on the
// other, its session works on both, and its coins are one balance. Skipped,
// with the reason, where the PostgreSQL binaries are absent.

#include <gtest/gtest.h>

#include <memory>

#if defined(BS_HAVE_POSTGRESQL)
#include "server/store/pg_store.h"
#endif
#include "tests/server/backend_fixture.h"
#include "tests/support/pg_cluster.h"

namespace bs::test {
namespace {

using services::Inventory;
using services::LoginResult;

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

class BackendOnPostgres : public BackendFixture {
protected:
    void SetUp() override {
        cluster_ = std::make_unique<PgCluster>();
        if (!cluster_->start()) GTEST_SKIP() << cluster_->skipReason();
        const std::string url = cluster_->createDatabase("nodes");
        ASSERT_FALSE(url.empty());
        startServer({"--database", url});
        ServerProcess::Options o;
        o.extraArgs = {"--database", url};
        second_ = std::make_unique<ServerProcess>(o);
        ASSERT_TRUE(second_->start()) << second_->log();
    }
    std::unique_ptr<services::BackendClient> clientOfSecondNode() {
        auto c = std::make_unique<services::BackendClient>(*http, second_->url());
        c->setTitleId("BREAKSHOT");
        return c;
    }

    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<ServerProcess> second_;
};

TEST_F(BackendOnPostgres, AnAccountMadeOnOneNodeIsTheSameAccountOnTheOther) {
    auto onFirst = newClient();
    const std::string id = signUp(*onFirst, "ann", kSecret);
    ASSERT_FALSE(id.empty());

    auto onSecond = clientOfSecondNode();
    auto again = await<LoginResult>([&](auto ok, auto err) {
        onSecond->loginWithCustomId("ann", true, kSecret, ok, err);
    });
    ASSERT_TRUE(again.value) << again.errorText();
    EXPECT_FALSE(again.value->newlyCreated);
    EXPECT_EQ(again.value->playerId, id);

    auto thief = clientOfSecondNode();
    auto stolen = await<LoginResult>([&](auto ok, auto err) {
        thief->loginWithCustomId("ann", true, "ffffffffffffffffffffffffffffffff", ok, err);
    });
    EXPECT_EQ(stolen.errorText(), "InvalidCredentials");

    // One balance: the initial coins were given once, and both nodes read them.
    auto first = await<Inventory>([&](auto ok, auto err) { onFirst->getInventory(ok, err); });
    auto second = await<Inventory>([&](auto ok, auto err) { onSecond->getInventory(ok, err); });
    ASSERT_TRUE(first.value) << first.errorText();
    ASSERT_TRUE(second.value) << second.errorText();
    EXPECT_GT(first.value->coins, 0);
    EXPECT_EQ(first.value->coins, second.value->coins);
}

#if defined(BS_HAVE_POSTGRESQL)
TEST(PostgresUrl, PasswordsAreHiddenWhereverTheUrlCarriesThem) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://bs:secret@db:5432/game", "postgresql://bs:***@db:5432/game"},
        {"postgresql://bs:p@ss@db/game", "postgresql://bs:***@db/game"},
        {"postgresql://bs@db/game", "postgresql://bs@db/game"},
        {"postgresql://db/game?user=bs&password=secret&sslmode=require",
         "postgresql://db/game?user=bs&password=***&sslmode=require"},
        {"postgres://bs:secret@db/game?password=other", "postgres://bs:***@db/game?password=***"},
    };
    for (const auto& c : cases) EXPECT_EQ(server::PgStore::redact(c.url), c.shown) << c.url;
}
#endif

}  // namespace
}  // namespace bs::test
