// Chat across nodes on one database and one Redis: friends on different
// nodes see each other come, change and go, and talk in private; strangers
// still cannot; a second sign-in on another node replaces the first; and
// the players of a node killed with kill -9 go offline for their friends
// and come back through another node.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/scaleout/cluster_fixture.h"
#include "tests/support/chat_socket.h"

namespace bs::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class ClusterChat : public ClusterFixture {
protected:
    // A skip or a fatal failure raised in here keeps gtest from running the test body, so the
    // tests can take nodes 0 and 1 for granted.
    void SetUp() override { startCluster(2); }

    /// A chat socket of `a` on node `n`, signed in.
    std::unique_ptr<ChatSocket> chatOn(std::size_t n, const Account& a) {
        // The caller owns the socket, and destroying it ends the connection. The token is fetched
        // from the node the socket connects to. The checks are EXPECTs because an ASSERT cannot be
        // used in a function that returns a value; after a failure the caller still gets a socket,
        // though not a signed-in one.
        auto s = std::make_unique<ChatSocket>(node(n).port());
        EXPECT_TRUE(s->open());
        EXPECT_TRUE(s->auth(a.id, serviceToken(n, a))) << logs();
        return s;
    }
    // The defaults "" and -1 make a frame that lacks a field a mismatch instead of an exception.
    // The user and status are captured by copy, so the predicate stays valid after the arguments
    // are gone.
    static std::function<bool(const Json&)> statusOf(const std::string& user, int status) {
        return [=](const Json& f) {
            return f.value("op", "") == "status" && f.value("user", "") == user && f.value("status", -1) == status;
        };
    }
    static std::function<bool(const Json&)> op(const std::string& name) {
        return [=](const Json& f) { return f.value("op", "") == name; };
    }
};

TEST_F(ClusterChat, FriendsOnTwoNodesSeeEachOtherAndTalk) {
    auto ann = signIn(0, "ann");
    auto bob = signIn(1, "bob");
    // Friendship has to come before the chat: between strangers both addFriends and private are
    // answered with NotFriends.
    befriend(0, ann, bob);
    auto annChat = chatOn(0, ann);
    annChat->send({{"op", "addFriends"}, {"users", {bob.id}}});
    // Bob has no socket yet, so the answer is 0. Taking this frame first means that the 2 awaited
    // below reports his arrival.
    ASSERT_TRUE(annChat->next(statusOf(bob.id, 0)).is_object()) << "bob is not here yet";

    auto bobChat = chatOn(1, bob);
    ASSERT_TRUE(annChat->next(statusOf(bob.id, 2)).is_object()) << "bob came online on the other node" << logs();
    // Ann came online before Bob asked, so he cannot have seen her arrive. Her status has to be
    // sent in answer to addFriends.
    bobChat->send({{"op", "addFriends"}, {"users", {ann.id}}});
    ASSERT_TRUE(bobChat->next(statusOf(ann.id, 2)).is_object()) << "ann's status, asked across nodes";

    annChat->send({{"op", "private"}, {"to", bob.id}, {"message", "INVITE_SEND;r;Ann;100;3"}});
    auto got = bobChat->next(op("private"));
    ASSERT_TRUE(got.is_object()) << logs();
    EXPECT_EQ(got["sender"], ann.id);
    EXPECT_EQ(got["to"], bob.id);
    EXPECT_EQ(got["message"], "INVITE_SEND;r;Ann;100;3");
    // The sender gets her own message back as a private frame too, so an op alone does not tell an
    // echo from an answer. The wait for Bob's reply below therefore goes by the message text.
    auto copy = annChat->next(op("private"));
    ASSERT_TRUE(copy.is_object()) << "the sender's copy";
    EXPECT_EQ(copy["to"], bob.id);
    bobChat->send({{"op", "private"}, {"to", ann.id}, {"message", "INVITE_ACCEPT;r"}});
    ASSERT_TRUE(annChat->next([&](const Json& f) { return f.value("message", "") == "INVITE_ACCEPT;r"; }).is_object());

    bobChat->send({{"op", "status"}, {"status", 3}, {"message", "out for a bit"}});
    auto away = annChat->next(statusOf(bob.id, 3));
    ASSERT_TRUE(away.is_object());
    EXPECT_EQ(away["message"], "out for a bit");
    // Bob sends 1 but Ann is told 0: friends see the status as translated by the server, not the
    // number he set.
    bobChat->send({{"op", "status"}, {"status", 1}});
    ASSERT_TRUE(annChat->next(statusOf(bob.id, 0)).is_object()) << "invisible shows as offline";

    // Dropping the pointer closes Bob's socket. From then on a message to him gives the sender an
    // error frame.
    bobChat.reset();
    annChat->send({{"op", "private"}, {"to", bob.id}, {"message", "still there?"}});
    auto offline = annChat->next(op("error"));
    ASSERT_TRUE(offline.is_object());
    EXPECT_EQ(offline["error"], "UserOffline");
}

TEST_F(ClusterChat, PresenceOutlivesItsLifetimeWhileTheSocketStays) {
    auto ann = signIn(0, "ann");
    auto bob = signIn(1, "bob");
    befriend(0, ann, bob);
    auto bobChat = chatOn(1, bob);
    // Over three lifetimes (2 s at a 4 s ping interval): it lasts by being refreshed.
    std::this_thread::sleep_for(7000ms);
    // Ann's socket opens only after the 7 s wait, 3.5 lifetimes of 2 s. The status she gets must
    // come from a presence that still exists then, not from a notice sent when Bob arrived.
    auto annChat = chatOn(0, ann);
    annChat->send({{"op", "addFriends"}, {"users", {bob.id}}});
    EXPECT_TRUE(annChat->next(statusOf(bob.id, 2)).is_object()) << logs();
    annChat->send({{"op", "private"}, {"to", bob.id}, {"message", "still here"}});
    EXPECT_TRUE(bobChat->next(op("private")).is_object());
}

TEST_F(ClusterChat, ARedisRestartedEmptyLosesNoPlayerOnceItIsBack) {
    auto ann = signIn(0, "ann");
    auto bob = signIn(1, "bob");
    auto cat = signIn(0, "cat");
    befriend(0, ann, bob);
    befriend(0, cat, bob);
    auto annChat = chatOn(0, ann);
    auto bobChat = chatOn(1, bob);
    annChat->send({{"op", "addFriends"}, {"users", {bob.id}}});
    ASSERT_TRUE(annChat->next(statusOf(bob.id, 2)).is_object());

    // The kill takes the presence entries along, and the restarted Redis has to get them from the
    // nodes again. Bob's socket stays open all the while, and he does not sign in a second time.
    redis_->kill9();
    ASSERT_TRUE(redis_->restart());
    // The nodes write their players back; until then a message may not get through.
    ASSERT_TRUE(waitFor([&] { return redis_->command("EXISTS bs:presence:" + bob.id) == ":1\r\n"; }, 10s)) << logs();
    ASSERT_TRUE(waitFor(
        [&] {
            // Each try sends a new message and waits 300 ms for one to arrive, since a message
            // sent too early may be lost. Several may reach Bob in the end; one is enough.
            annChat->send({{"op", "private"}, {"to", bob.id}, {"message", "back?"}});
            return bobChat->next(op("private"), 300ms).is_object();
        },
        10s))
        << logs();
    // Cat had no socket before the restart, so her view of Bob cannot date from then, as Ann's
    // could.
    auto catChat = chatOn(0, cat);
    catChat->send({{"op", "addFriends"}, {"users", {bob.id}}});
    EXPECT_TRUE(catChat->next(statusOf(bob.id, 2)).is_object()) << "bob's presence is in Redis again";
    // A miss of a heartbeat or two right after the restart is no dead node.
    EXPECT_FALSE(annChat->next(statusOf(bob.id, 0), 1500ms).is_object()) << logs();
}

TEST_F(ClusterChat, StrangersOnAnotherNodeGetNothingAcross) {
    auto ann = signIn(0, "ann");
    auto cat = signIn(1, "cat");
    auto annChat = chatOn(0, ann);
    auto catChat = chatOn(1, cat);
    catChat->send({{"op", "private"}, {"to", ann.id}, {"message", "hello stranger"}});
    auto refused = catChat->next(op("error"));
    ASSERT_TRUE(refused.is_object());
    EXPECT_EQ(refused["error"], "NotFriends");
    catChat->send({{"op", "addFriends"}, {"users", {ann.id}}});
    auto hidden = catChat->next(op("error"));
    ASSERT_TRUE(hidden.is_object());
    EXPECT_EQ(hidden["error"], "NotFriends");
    EXPECT_EQ(hidden["users"], Json::array({ann.id}));
    // Cat has just tried to add Ann, so this status change would reach her if the refused request
    // had left a subscription behind.
    annChat->send({{"op", "status"}, {"status", 4}});
    // A friend's frame after them shows that nothing else was on its way.
    auto dan = signIn(0, "dan");
    befriend(0, dan, cat);
    auto danChat = chatOn(0, dan);
    danChat->send({{"op", "private"}, {"to", cat.id}, {"message", "marker"}});
    // Anything but an error counts here. If Ann's status had leaked to Cat, it would be returned
    // ahead of Dan's message and the comparison with "marker" would fail. Waiting for a known
    // later frame proves the silence without a fixed pause.
    auto next = catChat->next([](const Json& f) { return f.value("op", "") != "error"; });
    ASSERT_TRUE(next.is_object());
    EXPECT_EQ(next["message"], "marker") << next.dump();
}

TEST_F(ClusterChat, ASecondSignInOnAnotherNodeReplacesTheFirst) {
    auto ann = signIn(0, "ann");
    auto bob = signIn(0, "bob");
    befriend(0, ann, bob);
    auto bobChat = chatOn(0, bob);
    // Bob and Ann's first socket share node 0, and her second opens on node 1. The replacement
    // must therefore cross nodes, and so must Bob's message afterwards.
    auto first = chatOn(0, ann);
    bobChat->send({{"op", "addFriends"}, {"users", {ann.id}}});
    ASSERT_TRUE(bobChat->next(statusOf(ann.id, 2)).is_object());

    auto second = chatOn(1, ann);
    auto bye = first->next(op("disconnect"));
    ASSERT_TRUE(bye.is_object()) << logs();
    EXPECT_EQ(bye["reason"], "LoggedInElsewhere");
    // Sent only after the first socket has had its goodbye, so the message cannot be caught in the
    // middle of the change.
    bobChat->send({{"op", "private"}, {"to", ann.id}, {"message", "which one?"}});
    auto got = second->next(op("private"));
    ASSERT_TRUE(got.is_object()) << "the newer socket, on the other node, has it";
    EXPECT_EQ(got["message"], "which one?");
    // Ann never went offline for Bob: the old socket's goodbye is not hers.
    EXPECT_FALSE(bobChat->next(statusOf(ann.id, 0), 500ms).is_object());
}

TEST_F(ClusterChat, ADeadNodesPlayersGoOfflineAndComeBackThroughAnother) {
    auto ann = signIn(0, "ann");
    auto bob = signIn(1, "bob");
    befriend(0, ann, bob);
    auto annChat = chatOn(0, ann);
    auto bobChat = chatOn(1, bob);
    annChat->send({{"op", "addFriends"}, {"users", {bob.id}}});
    ASSERT_TRUE(annChat->next(statusOf(bob.id, 2)).is_object());

    // The clock starts before the kill, so the printed time covers the whole gap from the node's
    // death to the frame that reached Ann.
    auto killed = std::chrono::steady_clock::now();
    node(1).kill9();
    auto gone = annChat->next(statusOf(bob.id, 0), 10s);
    ASSERT_TRUE(gone.is_object()) << logs();
    auto after = std::chrono::duration<double>(annChat->arrivedAt() - killed).count();
    std::printf("a killed node's player showed offline after %.2f s (ping interval 4 s)\n", after);
    // The reply is compared in Redis's raw wire form, where ":0\r\n" is the integer 0: the key no
    // longer exists.
    EXPECT_EQ(redis_->command("EXISTS bs:presence:" + bob.id), ":0\r\n") << "the presence entry lapsed";
    annChat->send({{"op", "private"}, {"to", bob.id}, {"message", "there?"}});
    auto offline = annChat->next(op("error"));
    ASSERT_TRUE(offline.is_object());
    EXPECT_EQ(offline["error"], "UserOffline");

    // Bob signs in again, through the node that is left.
    auto again = signIn(0, "bob");
    // signIn derives the secret from the custom id, so "bob" on the other node is the same player
    // with the same friends, not a new account.
    EXPECT_EQ(again.id, bob.id);
    auto back = chatOn(0, again);
    // Ann does not send addFriends again: her request from before the kill still covers Bob when
    // he returns through her own node.
    ASSERT_TRUE(annChat->next(statusOf(bob.id, 2)).is_object());
}

}  // namespace
}  // namespace bs::test
