// Every backend operation through the game's backend client, against a real
// server on loopback.

#include <set>

#include "server/store/sqlite_store.h"
#include "tests/server/backend_fixture.h"

namespace bs::test {
namespace {

using services::AccountInfo;
using services::FriendInfo;
using services::LoginResult;
using services::PlayerDataRecord;
using DataMap = std::map<std::string, PlayerDataRecord>;

// Two secrets of equal length and different content, so a refused sign-in turns on the value and
// not on the format.
const std::string kSecretA(64, 'a');
const std::string kSecretB(64, 'b');

// Empty on purpose: it gives these tests their suite name, while the server, the clients and the
// await helpers come from BackendFixture.
class BackendOperations : public BackendFixture {};

// Repeating one identical call tells creation from sign-in. The refusals then go through a second
// client that never had a session, so signedIn() there can only reflect the failed attempts.
TEST_F(BackendOperations, CustomIdSignInCreatesOnceAndDemandsTheBoundSecret) {
    auto client = newClient();
    auto first = await<LoginResult>([&](auto ok, auto err) {
        client->loginWithCustomId("ann", true, kSecretA, ok, err);
    });
    // ASSERT, not EXPECT, because the lines below dereference first.value, which is empty when the
    // call failed.
    ASSERT_TRUE(first.value) << first.errorText();
    EXPECT_TRUE(first.value->newlyCreated);
    EXPECT_EQ(first.value->playerId.size(), 16u);
    EXPECT_EQ(client->playerId(), first.value->playerId);

    auto again = await<LoginResult>([&](auto ok, auto err) {
        client->loginWithCustomId("ann", true, kSecretA, ok, err);
    });
    ASSERT_TRUE(again.value) << again.errorText();
    // The create flag was true again, yet the existing account is found and no second one is made.
    EXPECT_FALSE(again.value->newlyCreated);
    EXPECT_EQ(again.value->playerId, first.value->playerId);

    // Knowing the name is not enough to sign in as its owner.
    auto other = newClient();
    // The create flag must not help here either: "ann" is taken, so a different secret gives an
    // error instead of a fresh account.
    auto stolen = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithCustomId("ann", true, kSecretB, ok, err);
    });
    EXPECT_EQ(stolen.errorText(), "InvalidCredentials");
    EXPECT_EQ(stolen.error->httpStatus, 401);
    EXPECT_FALSE(other->signedIn());

    // An empty secret with no wallet token counts as no proof at all, and has its own error, apart
    // from the one for a wrong secret.
    auto noProof = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithCustomId("ann", true, "", ok, err);
    });
    EXPECT_EQ(noProof.errorText(), "ProofRequired");

    // With the create flag false, an unknown id is an error and no account is made for it.
    auto missing = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithCustomId("nobody", false, kSecretB, ok, err);
    });
    EXPECT_EQ(missing.errorText(), "AccountNotFound");

    // The wallet vouches only for its own live tokens; the social provider is
    // built in and refuses a token it never issued.
    auto wallet = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithCustomId("ann", true, "", ok, err, "wallet-session");
    });
    EXPECT_EQ(wallet.errorText(), "InvalidCredentials");
    auto social = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithSocialToken("some-token", true, ok, err);
    });
    EXPECT_EQ(social.errorText(), "InvalidSocialToken");
}

// One address goes through registration, a refused duplicate, sign-in from another client and
// recovery. The store is then opened directly to check what the client API cannot show: the queued
// mail and the stored password hash.
TEST_F(BackendOperations, EmailRegistrationSignInAndRecovery) {
    auto client = newClient();
    auto reg = await<LoginResult>([&](auto ok, auto err) {
        client->registerEmailAccount("ann@example.org", "secret", ok, err);
    });
    ASSERT_TRUE(reg.value) << reg.errorText();
    EXPECT_TRUE(client->signedIn());

    auto second = newClient();
    // The password differs from the first registration, so the address alone is what makes this
    // fail.
    auto taken = await<LoginResult>([&](auto ok, auto err) {
        second->registerEmailAccount("ann@example.org", "another1", ok, err);
    });
    EXPECT_EQ(taken.errorText(), "EmailAddressNotAvailable");

    // "12345" has five characters, while the six of "secret" were accepted above. The address is
    // unused, which leaves the password as the only ground for refusal.
    auto shortPassword = await<LoginResult>([&](auto ok, auto err) {
        client->registerEmailAccount("bob@example.org", "12345", ok, err);
    });
    EXPECT_EQ(shortPassword.errorText(), "InvalidPassword");

    auto other = newClient();
    // "secreT" differs from the real password only in the case of its last letter, so the
    // comparison has to be case-sensitive.
    auto wrong = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithEmail("ann@example.org", "secreT", ok, err);
    });
    EXPECT_EQ(wrong.errorText(), "InvalidEmailOrPassword");
    auto right = await<LoginResult>([&](auto ok, auto err) {
        other->loginWithEmail("ann@example.org", "secret", ok, err);
    });
    ASSERT_TRUE(right.value) << right.errorText();
    EXPECT_EQ(right.value->playerId, reg.value->playerId);
    EXPECT_FALSE(right.value->newlyCreated);

    auto sent = awaitVoid([&](auto ok, auto err) {
        other->sendAccountRecoveryEmail("ann@example.org", ok, err);
    });
    EXPECT_TRUE(sent.value) << sent.errorText();
    // An address without an account is reported as an error, and the outbox check below confirms
    // that no mail was queued for it.
    auto unknown = awaitVoid([&](auto ok, auto err) {
        other->sendAccountRecoveryEmail("zed@example.org", ok, err);
    });
    EXPECT_EQ(unknown.errorText(), "AccountNotFound");

    // The message waits in the outbox (read beside the running server).
    auto store = server::SqliteStore::open(server->dataDir());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->queuedMailCount("ann@example.org"), 1u);
    EXPECT_EQ(store->queuedMailCount("zed@example.org"), 0u);
    // Only a hash of the password is kept.
    auto account = store->accountByEmail("ann@example.org");
    ASSERT_TRUE(account);
    // rfind with position 0 can match only at the start of the string, so the result is 0 when the
    // hash begins with the Argon2id prefix and npos otherwise.
    EXPECT_EQ(account->passwordHash.rfind("$argon2id$", 0), 0u);
}

// Ann writes and Bob reads, then Bob writes and both accounts are read again. This shows that
// reads cross accounts while a write stays with the signed-in player.
TEST_F(BackendOperations, DisplayNameAndPlayerDataArePublicButOwnerWritten) {
    auto ann = newClient();
    auto bob = newClient();
    std::string annId = signUp(*ann, "ann", kSecretA);
    std::string bobId = signUp(*bob, "bob", kSecretB);

    auto named = awaitVoid([&](auto ok, auto err) { ann->updateDisplayName("ann", ok, err); });
    ASSERT_TRUE(named.value) << named.errorText();
    // Bob asks, not Ann, so the answer is what another player gets to see.
    auto info = await<AccountInfo>([&](auto ok, auto err) { bob->getAccountInfo(annId, ok, err); });
    ASSERT_TRUE(info.value) << info.errorText();
    EXPECT_EQ(info.value->titleDisplayName, "ann");
    EXPECT_EQ(info.value->customId, "") << "sign-in keys are the owner's business";

    auto wrote = awaitVoid([&](auto ok, auto err) {
        ann->updatePlayerData({{"Level", "100"}, {"PlayerName", "Ann"}, {"Badges", "1;0;0"}}, ok, err);
    });
    ASSERT_TRUE(wrote.value) << wrote.errorText();
    // One request both updates and deletes: Level goes from 100 to 150 and Badges disappears.
    // PlayerName is not mentioned, so it must survive, which Bob's read below confirms.
    auto removed = awaitVoid([&](auto ok, auto err) {
        ann->updatePlayerData({{"Level", "150"}}, ok, err, {"Badges"});
    });
    ASSERT_TRUE(removed.value) << removed.errorText();

    // An empty player id means the caller's own data.
    auto own = await<DataMap>([&](auto ok, auto err) { ann->getPlayerData("", ok, err); });
    ASSERT_TRUE(own.value) << own.errorText();
    EXPECT_EQ(own.value->at("Level").value, "150");
    EXPECT_EQ(own.value->at("Level").permission, "Public");
    EXPECT_GT(own.value->at("Level").lastUpdated, 0);
    EXPECT_EQ(own.value->count("Badges"), 0u);

    // Bob reads Ann's data; his own write lands on his account only.
    auto seen = await<DataMap>([&](auto ok, auto err) { bob->getPlayerData(annId, ok, err); });
    ASSERT_TRUE(seen.value) << seen.errorText();
    EXPECT_EQ(seen.value->at("PlayerName").value, "Ann");
    // The result is not checked here; reading Bob's Level back as "1" further down proves that the
    // write went through.
    awaitVoid([&](auto ok, auto err) { bob->updatePlayerData({{"Level", "1"}}, ok, err); });
    auto after = await<DataMap>([&](auto ok, auto err) { bob->getPlayerData(annId, ok, err); });
    ASSERT_TRUE(after.value);
    EXPECT_EQ(after.value->at("Level").value, "150");
    auto bobs = await<DataMap>([&](auto ok, auto err) { bob->getPlayerData(bobId, ok, err); });
    ASSERT_TRUE(bobs.value);
    EXPECT_EQ(bobs.value->at("Level").value, "1");

    // The id has the 16 characters of a real one but belongs to no account, so the answer is an
    // error and not an empty map.
    auto nobody = await<DataMap>([&](auto ok, auto err) {
        bob->getPlayerData("FFFFFFFFFFFFFFFF", ok, err);
    });
    EXPECT_EQ(nobody.errorText(), "AccountNotFound");
}

// Ann's list is built, read, shortened and read again, with the refusals in between. Those
// refusals must leave no trace, since the list is expected to hold exactly two entries afterwards.
TEST_F(BackendOperations, FriendsAddListRemove) {
    auto ann = newClient();
    auto bob = newClient();
    auto cid = newClient();
    std::string annId = signUp(*ann, "ann", kSecretA);
    std::string bobId = signUp(*bob, "bob", kSecretB);
    std::string cidId = signUp(*cid, "cid", std::string(64, 'c'));
    // Bob takes his own id as display name, which lets the list check below compare the name with
    // bobId.
    awaitVoid([&](auto ok, auto err) { bob->updateDisplayName(bobId, ok, err); });

    for (auto& id : {bobId, cidId}) {
        auto added = awaitVoid([&](auto ok, auto err) { ann->addFriend(id, ok, err); });
        EXPECT_TRUE(added.value) << added.errorText();
    }
    EXPECT_EQ(awaitVoid([&](auto ok, auto err) { ann->addFriend(bobId, ok, err); }).errorText(),
              "AlreadyFriends");
    EXPECT_EQ(awaitVoid([&](auto ok, auto err) {
                  ann->addFriend("0000000000000000", ok, err);
              }).errorText(),
              "AccountNotFound");
    // Ann's account exists, so adding herself is refused as an invalid request and not as an
    // unknown account.
    EXPECT_EQ(awaitVoid([&](auto ok, auto err) { ann->addFriend(annId, ok, err); }).errorText(),
              "InvalidRequest");

    auto list = await<std::vector<FriendInfo>>([&](auto ok, auto err) {
        ann->getFriendsList(true, ok, err);
    });
    ASSERT_TRUE(list.value) << list.errorText();
    ASSERT_EQ(list.value->size(), 2u);
    // Entries come back in the order they were added: Bob, then Cid.
    EXPECT_EQ((*list.value)[0].playerId, bobId);
    EXPECT_EQ((*list.value)[0].titleDisplayName, bobId);
    EXPECT_FALSE((*list.value)[0].social);
    EXPECT_EQ((*list.value)[1].playerId, cidId);

    // Friendship is one-sided: Bob's list is his own.
    auto bobsList = await<std::vector<FriendInfo>>([&](auto ok, auto err) {
        bob->getFriendsList(true, ok, err);
    });
    ASSERT_TRUE(bobsList.value);
    EXPECT_TRUE(bobsList.value->empty());

    EXPECT_TRUE(awaitVoid([&](auto ok, auto err) { ann->removeFriend(bobId, ok, err); }).value);
    // Removal is not idempotent: the second attempt reports that there is nothing to remove.
    EXPECT_EQ(awaitVoid([&](auto ok, auto err) { ann->removeFriend(bobId, ok, err); }).errorText(),
              "NotFriends");
    list = await<std::vector<FriendInfo>>([&](auto ok, auto err) {
        ann->getFriendsList(false, ok, err);
    });
    ASSERT_TRUE(list.value);
    ASSERT_EQ(list.value->size(), 1u);
    EXPECT_EQ((*list.value)[0].playerId, cidId);
}

TEST_F(BackendOperations, ServiceTokenNeedsASessionAndIsFreshEachTime) {
    auto client = newClient();
    // Asked before signUp on the same client, so the missing session is the only reason to fail.
    auto before = await<std::string>([&](auto ok, auto err) {
        client->getServiceToken("rooms-app", ok, err);
    });
    EXPECT_EQ(before.errorText(), "NotAuthenticated");

    signUp(*client, "ann", kSecretA);
    std::set<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        auto t = await<std::string>([&](auto ok, auto err) {
            // Spaces and a newline around the application id are tolerated, whereas an id of
            // nothing but spaces is refused below.
            client->getServiceToken("  rooms-app \n", ok, err);
        });
        ASSERT_TRUE(t.value) << t.errorText();
        EXPECT_EQ(t.value->size(), 64u);
        // npos means that no character falls outside lowercase hex; 64 such digits encode 32
        // bytes.
        EXPECT_EQ(t.value->find_first_not_of("0123456789abcdef"), std::string::npos);
        tokens.insert(*t.value);
    }
    // The set drops duplicates, so three entries prove that three different tokens were issued.
    EXPECT_EQ(tokens.size(), 3u);
    // A blank application id is refused.
    auto blank = await<std::string>([&](auto ok, auto err) {
        client->getServiceToken("   ", ok, err);
    });
    EXPECT_EQ(blank.errorText(), "InvalidRequest");
}

TEST_F(BackendOperations, UnreachableServerEndsInTheErrorContinuation) {
    // Built by hand because it must point at a loopback port where no backend is expected to
    // answer.
    auto client = std::make_unique<services::BackendClient>(*http, "http://127.0.0.1:1");
    auto r = await<LoginResult>([&](auto ok, auto err) {
        client->loginWithEmail("ann@example.org", "secret", ok, err);
    });
    EXPECT_EQ(r.errorText(), "ConnectionFailed");
    // Status 0 means that no HTTP response arrived, which sets this apart from a refusal by the
    // server such as the 401 above.
    EXPECT_EQ(r.error->httpStatus, 0);
}

}  // namespace
}  // namespace bs::test
