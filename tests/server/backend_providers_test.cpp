// Social and wallet sign-in once their providers are installed: the server
// runs in-process here so the test can plug in a provider of its own.

#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>

#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"
#include "server/backend/backend.h"
#include "server/server.h"
#include "tests/support/main_loop_pump.h"

namespace bs::test {
namespace {

using services::BackendError;
using services::LoginResult;

// A provider that knows a fixed table of tokens.
struct TableSocial : server::SocialTokenVerifier {
    // Two tokens share the identity S-ann, so a test can tell the token from the user behind it.
    // Bob's friends include S-nobody, who never signs in and so has no account to list. An empty
    // result refuses the token.
    std::optional<server::SocialIdentity> verify(const std::string& token) override {
        if (token == "token-ann") return server::SocialIdentity{"S-ann", "Ann", {}};
        if (token == "token-ann-2") return server::SocialIdentity{"S-ann", "Ann", {}};
        if (token == "token-bob") return server::SocialIdentity{"S-bob", "Bob", {"S-ann", "S-nobody"}};
        return std::nullopt;
    }
};

// A wallet that accepts one custom id with one token and remembers the player it was paired with.
// verify() reports that pairing and pair() sets it.
struct TableWallet : server::WalletProofVerifier {
    std::optional<server::WalletProof> verify(const std::string& customId, const std::string& token) override {
        if (customId != "ann" || token != "wallet-ann") return std::nullopt;
        // Only pairedWith is shared, so the arguments are checked before the lock; the proof
        // copies pairedWith while the lock is held. It is empty until the first pairing.
        std::lock_guard lock(mutex);
        return server::WalletProof{1, pairedWith};
    }
    bool pair(const server::WalletProof&, const std::string& playerId) override {
        std::lock_guard lock(mutex);
        // Pairing the same player again succeeds, but a different player is refused and the first
        // pairing stays.
        if (!pairedWith.empty() && pairedWith != playerId) return false;
        pairedWith = playerId;
        return true;
    }
    std::mutex mutex;
    std::string pairedWith;
};

// Holds the server and one client in the same process. Sign-ins made through login() share that
// client, so each successful one decides whose session the next calls use.
class BackendProviders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's data.
        dir = std::filesystem::temp_directory_path() / ("bs-providers-" + std::to_string(::getpid()));
        server::Settings s;
        // Port 0 lets the system choose a free port; the client learns the real one through
        // srv.url().
        s.listenPort = 0;
        s.dataDir = dir;
        auto started = srv.start(s);
        ASSERT_NE(started.port, 0) << started.error;
        // The verifiers go in before the client exists, so no sign-in can reach the server without
        // them.
        srv.backend()->setSocialVerifier(std::make_shared<TableSocial>());
        srv.backend()->setWalletVerifier(std::make_shared<TableWallet>());
        http = std::make_unique<net::HttpClient>(queue);
        client = std::make_unique<services::BackendClient>(*http, srv.url());
    }
    void TearDown() override {
        // The client was built on *http and must go before it. The server stops next, and its data
        // directory is removed last, once it is no longer in use.
        client.reset();
        http.reset();
        srv.stop();
        std::filesystem::remove_all(dir);
    }

    // Turns an asynchronous sign-in into a return value. Either continuation sets `done`: success
    // fills the result and leaves the error empty, failure does the reverse. If neither runs in
    // time, the EXPECT fails and both come back empty.
    template <class Start>
    std::pair<std::optional<LoginResult>, std::string> login(Start start) {
        std::optional<LoginResult> result;
        std::string error;
        bool done = false;
        start([&](LoginResult r) { result = r, done = true; },
              [&](const BackendError& e) { error = e.error, done = true; });
        EXPECT_TRUE(MainLoopPump::runUntil(queue, [&] { return done; }));
        return {result, error};
    }

    std::filesystem::path dir;
    server::Server srv;
    MainThreadQueue queue;
    std::unique_ptr<net::HttpClient> http;
    std::unique_ptr<services::BackendClient> client;
};

TEST_F(BackendProviders, SocialSignInCreatesOnceAndFollowsTheSocialUser) {
    // The token is valid, but without the create flag an unknown social user gets an error and no
    // account.
    auto [notYet, e0] = login([&](auto ok, auto err) {
        client->loginWithSocialToken("token-ann", false, ok, err);
    });
    EXPECT_EQ(e0, "AccountNotFound");
    auto [first, e1] = login([&](auto ok, auto err) {
        client->loginWithSocialToken("token-ann", true, ok, err);
    });
    ASSERT_TRUE(first) << e1;
    EXPECT_TRUE(first->newlyCreated);
    // Another token of the same social user reaches the same account.
    auto [again, e2] = login([&](auto ok, auto err) {
        client->loginWithSocialToken("token-ann-2", true, ok, err);
    });
    ASSERT_TRUE(again) << e2;
    EXPECT_FALSE(again->newlyCreated);
    EXPECT_EQ(again->playerId, first->playerId);
    auto [bob, e3] = login([&](auto ok, auto err) {
        client->loginWithSocialToken("token-bob", true, ok, err);
    });
    ASSERT_TRUE(bob) << e3;
    EXPECT_NE(bob->playerId, first->playerId);
    auto [forged, e4] = login([&](auto ok, auto err) {
        client->loginWithSocialToken("token-eve", true, ok, err);
    });
    EXPECT_EQ(e4, "InvalidSocialToken");

    // Bob signed in last; Ann, his social friend who plays, is on his list
    // only when social friends are asked for.
    auto list = [&](bool includeSocial) {
        std::vector<services::FriendInfo> out;
        bool done = false;
        client->getFriendsList(includeSocial, [&](std::vector<services::FriendInfo> f) {
            out = f, done = true;
        }, [&](const BackendError&) { done = true; });
        EXPECT_TRUE(MainLoopPump::runUntil(queue, [&] { return done; }));
        return out;
    };
    // The refused token-eve attempt came after Bob's sign-in on the same client and must not have
    // ended his session. One entry is expected, because S-nobody has no account.
    auto withSocial = list(true);
    ASSERT_EQ(withSocial.size(), 1u);
    EXPECT_EQ(withSocial[0].playerId, first->playerId);
    EXPECT_TRUE(withSocial[0].social);
    EXPECT_EQ(withSocial[0].socialId, "S-ann");
    EXPECT_TRUE(list(false).empty());
}

// The device secret stays empty throughout the wallet sign-ins, so only the wallet token can vouch
// for the custom id.
TEST_F(BackendProviders, WalletTokenProvesTheCustomIdInsteadOfADeviceSecret) {
    auto [viaWallet, e1] = login([&](auto ok, auto err) {
        client->loginWithCustomId("ann", true, "", ok, err, "wallet-ann");
    });
    ASSERT_TRUE(viaWallet) << e1;
    EXPECT_TRUE(viaWallet->newlyCreated);
    // A wallet token that fails verification is a wrong proof, not a missing one, hence this error
    // and not ProofRequired.
    auto [wrongWallet, e2] = login([&](auto ok, auto err) {
        client->loginWithCustomId("ann", true, "", ok, err, "wallet-eve");
    });
    EXPECT_EQ(e2, "InvalidCredentials");
    // The account has no device secret, so a made-up one does not open it.
    auto [guessed, e3] = login([&](auto ok, auto err) {
        client->loginWithCustomId("ann", true, std::string(64, '0'), ok, err);
    });
    EXPECT_EQ(e3, "InvalidCredentials");
    // The create flag is false, so success means that the account from the first wallet sign-in
    // was found.
    auto [again, e4] = login([&](auto ok, auto err) {
        client->loginWithCustomId("ann", false, "", ok, err, "wallet-ann");
    });
    ASSERT_TRUE(again) << e4;
    EXPECT_EQ(again->playerId, viaWallet->playerId);
}

}  // namespace
}  // namespace bs::test
