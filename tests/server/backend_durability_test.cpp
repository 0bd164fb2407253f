// What the backend acknowledged survives a restart, also a kill -9 in the
// middle of a stream of writes; concurrent writes never corrupt a value.

#include <set>

#include "tests/server/backend_fixture.h"

namespace bs::test {
namespace {

using services::FriendInfo;
using services::LoginResult;
using services::PlayerDataRecord;
using DataMap = std::map<std::string, PlayerDataRecord>;

// The secret follows from the name alone, so a test can compute it again after a restart instead
// of keeping it. "ann" gives 48 times 'k' plus "ann", 51 characters.
std::string secretFor(const std::string& name) { return std::string(48, 'k') + name; }

// Replaces the fixture's SetUp instead of extending it, so one server is started per test. The
// tests then restart that same server object and go on using clients made before the restart.
class BackendDurability : public BackendFixture {
protected:
    // The kill -9 run makes an account per step, all from this machine.
    void SetUp() override { startServer({"--account-creations-per-hour", "100000"}); }
};

TEST_F(BackendDurability, ACleanRestartKeepsAccountsDataFriendsAndSessions) {
    auto ann = newClient();
    auto bob = newClient();
    std::string annId = signUp(*ann, "ann", secretFor("ann"));
    std::string bobId = signUp(*bob, "bob", secretFor("bob"));
    // awaitVoid turns a success without a result into true, so an empty value here means an error
    // or no answer in time.
    ASSERT_TRUE(awaitVoid([&](auto ok, auto err) { ann->addFriend(bobId, ok, err); }).value);
    ASSERT_TRUE(awaitVoid([&](auto ok, auto err) {
                    ann->updatePlayerData({{"Level", "250"}}, ok, err);
                }).value);
    auto cid = newClient();
    auto reg = await<LoginResult>([&](auto ok, auto err) {
        cid->registerEmailAccount("cid@example.org", "secret", ok, err);
    });
    ASSERT_TRUE(reg.value) << reg.errorText();

    // The clean exit is checked before the restart. Otherwise the checks below could pass on crash
    // recovery and say nothing about an orderly stop.
    ASSERT_EQ(server->stop(), 0) << "SIGTERM must end the server cleanly";
    ASSERT_TRUE(server->restart()) << server->log();

    // The old session token still works against the restarted server.
    auto data = await<DataMap>([&](auto ok, auto err) { ann->getPlayerData("", ok, err); });
    ASSERT_TRUE(data.value) << data.errorText();
    EXPECT_EQ(data.value->at("Level").value, "250");
    auto friends = await<std::vector<FriendInfo>>([&](auto ok, auto err) {
        ann->getFriendsList(true, ok, err);
    });
    ASSERT_TRUE(friends.value);
    ASSERT_EQ(friends.value->size(), 1u);
    EXPECT_EQ((*friends.value)[0].playerId, bobId);

    // A new client has no session, so these sign-ins depend on the stored credentials. The false
    // means "do not create": a lost account shows as an error instead of being made afresh under a
    // new id.
    auto again = newClient();
    auto login = await<LoginResult>([&](auto ok, auto err) {
        again->loginWithCustomId("ann", false, secretFor("ann"), ok, err);
    });
    ASSERT_TRUE(login.value) << login.errorText();
    EXPECT_EQ(login.value->playerId, annId);
    auto mail = await<LoginResult>([&](auto ok, auto err) {
        again->loginWithEmail("cid@example.org", "secret", ok, err);
    });
    EXPECT_TRUE(mail.value) << mail.errorText();
}

TEST_F(BackendDurability, KillNineDuringAStreamOfWritesLosesNothingAcknowledged) {
    auto ann = newClient();
    std::string annId = signUp(*ann, "ann", secretFor("ann"));
    auto maker = newClient();

    // One step: write Counter=i, make account u<i>, befriend it. A step
    // counts as acknowledged once all three answers arrived.
    int acked = -1;
    // A number is taken when a step starts, while acked moves only when it ends. As long as
    // nothing fails, next is acked + 2 during a step.
    int next = 0;
    bool inFlight = false;
    bool killed = false;
    std::vector<std::string> friendIds;
    std::string pendingFriend;
    // A std::function because the innermost callback calls step by name, which an auto lambda
    // cannot do in its own initializer. The callbacks hold references to these locals, so the test
    // waits for the last step before it goes on.
    std::function<void()> step = [&] {
        // After the kill, an answer that still arrives may complete its step but starts no other,
        // so inFlight stays false and the wait below can end.
        if (killed) return;
        inFlight = true;
        int i = next++;
        ann->updatePlayerData(
            {{"Counter", std::to_string(i)}},
            [&, i] {
                // The account is requested only after the Counter write was answered, and the
                // friend only after the account. The stored counter can therefore run ahead of
                // acked by one step at most.
                maker->loginWithCustomId(
                    "u" + std::to_string(i), true, secretFor("u" + std::to_string(i)),
                    [&, i](LoginResult r) {
                        pendingFriend = r.playerId;
                        ann->addFriend(
                            r.playerId,
                            [&, i] {
                                // Recorded only on the answer to addFriend, so friendIds holds
                                // nothing the server did not acknowledge.
                                friendIds.push_back(pendingFriend);
                                acked = i;
                                // Must be cleared before step(), which sets it again for the next
                                // round. The other way round it would read false with a request on
                                // the wire.
                                inFlight = false;
                                step();
                            },
                            [&](const services::BackendError&) { inFlight = false; });
                    },
                    [&](const services::BackendError&) { inFlight = false; });
            },
            [&](const services::BackendError&) { inFlight = false; });
    };
    step();
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return acked >= 40; },
                                       std::chrono::seconds(60)));
    // Pull the plug while the next step is on the wire.
    ASSERT_TRUE(inFlight);
    server->kill9();
    killed = true;
    // Lets the interrupted step succeed or fail, and its result is left open. An answer sent
    // before the kill still raises acked here, which is why lastAcked is read afterwards.
    MainLoopPump::runUntil(queue, [&] { return !inFlight; }, std::chrono::seconds(20));
    int lastAcked = acked;

    ASSERT_TRUE(server->restart()) << server->log();
    auto data = await<DataMap>([&](auto ok, auto err) { ann->getPlayerData("", ok, err); });
    ASSERT_TRUE(data.value) << data.errorText();
    // With lastAcked at 40, step 41 may have stored its counter without finishing, so 40 and 41
    // both pass. 39 would be a lost write, and 42 cannot occur because step 42 waits for the end
    // of step 41.
    int counter = std::stoi(data.value->at("Counter").value);
    EXPECT_GE(counter, lastAcked);
    EXPECT_LE(counter, lastAcked + 1);

    auto friends = await<std::vector<FriendInfo>>([&](auto ok, auto err) {
        ann->getFriendsList(true, ok, err);
    });
    ASSERT_TRUE(friends.value);
    // Checks only that acknowledged friends are present. The interrupted step may have stored one
    // more, and that is no failure.
    std::set<std::string> stored;
    for (auto& f : *friends.value) stored.insert(f.playerId);
    for (auto& id : friendIds) EXPECT_TRUE(stored.count(id)) << "lost friend " << id;

    auto probe = newClient();
    for (int i = 0; i <= lastAcked; ++i) {
        auto r = await<LoginResult>([&](auto ok, auto err) {
            probe->loginWithCustomId("u" + std::to_string(i), false,
                                     secretFor("u" + std::to_string(i)), ok, err);
        });
        EXPECT_TRUE(r.value) << "lost account u" << i << ": " << r.errorText();
    }
}

TEST_F(BackendDurability, ConcurrentWritesNeverCorruptOrLoseAValue) {
    auto ann = newClient();
    auto bob = newClient();
    signUp(*ann, "ann", secretFor("ann"));
    signUp(*bob, "bob", secretFor("bob"));

    // Each value is long and self-describing, so a torn or mixed write shows.
    auto valueOf = [](const std::string& who, int i) {
        // For "ann" and 27 this gives "ann:27:" and 2000 times 'b', since 27 % 26 is 1.
        return who + ":" + std::to_string(i) + ":" + std::string(2000, static_cast<char>('a' + i % 26));
    };
    constexpr int kWrites = 60;
    int answered = 0;
    int failed = 0;
    std::set<std::string> written;
    for (int i = 0; i < kWrites; ++i) {
        for (auto* c : {ann.get(), bob.get()}) {
            std::string who = c == ann.get() ? "ann" : "bob";
            // Holds the values of both players, so finding a value here proves it is whole but not
            // whose it is. The prefix check below settles that.
            written.insert(valueOf(who, i));
            // All in flight at once: one shared key and one key per write.
            c->updatePlayerData({{"Same", valueOf(who, i)}, {"K" + std::to_string(i), who}},
                                [&] { ++answered; },
                                [&](const services::BackendError&) { ++answered, ++failed; });
        }
    }
    // Failures count as answers too, so the wait ends after 120 answers of either kind and the
    // failed count can be reported instead of a timeout.
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return answered == 2 * kWrites; },
                                       std::chrono::seconds(60)));
    EXPECT_EQ(failed, 0);

    for (auto* c : {ann.get(), bob.get()}) {
        std::string who = c == ann.get() ? "ann" : "bob";
        auto d = await<DataMap>([&](auto ok, auto err) { c->getPlayerData("", ok, err); });
        ASSERT_TRUE(d.value) << d.errorText();
        // The writes race, so no particular one of the 60 is expected to win, only one that was
        // really sent.
        const std::string& same = d.value->at("Same").value;
        EXPECT_TRUE(written.count(same)) << "corrupted value of " << who;
        EXPECT_EQ(same.rfind(who + ":", 0), 0u) << "another player's write landed on " << who;
        for (int i = 0; i < kWrites; ++i) {
            // Each write added its own key. If two overlapping updates each rewrote the player's
            // data from an old copy, one of these keys would be gone.
            auto it = d.value->find("K" + std::to_string(i));
            ASSERT_NE(it, d.value->end()) << "lost key K" << i << " of " << who;
            EXPECT_EQ(it->second.value, who);
        }
    }
}

}  // namespace
}  // namespace bs::test
