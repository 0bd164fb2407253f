// Two friends on a real server, each a headless engine with its own chat
// connection: presence as the other connects and leaves, and the challenge
// messages with the invitation dialog's answers.

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "menu/friends_state.h"
#include "online/invitation_listener.h"
#include "online/invitation_message.h"
#include "online/online_chat.h"
#include "online/online_services.h"
#include "online/social_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/text.h"
#include "platform/services/backend_client.h"
#include "platform/services/chat_client.h"
#include "tests/online/social_fixture.h"

namespace bs::test {
namespace {

// Plays friend challenges from end to end: `join` builds a signed-in player with its own engine,
// `befriendOnBackend` links two of them, and `goOnline` connects their chats. The tests then call
// `challengeFriend` and answer through `hideDialog`, running all engines until the other side's
// dialog, match state or callback shows the result. A player owns its engine, and its component
// and object pointers lead into that engine, so they are valid no longer than it is. Answers
// arrive over the network, so a result on the other side has to be waited for, while effects on
// the caller's own side are checked at once.
struct Player {
    std::unique_ptr<Engine> engine;
    std::string id;
    online::OnlineChat* chat = nullptr;
    online::InvitationListener* dialog = nullptr;
    GameObject* ok = nullptr;
    GameObject* accept = nullptr;
    GameObject* reject = nullptr;
    int notEnoughCoins = 0;
    std::vector<std::string> withdrawnBy;
};

// Keeps the joined players and drives their engines by hand; nothing moves in an engine unless
// `pump` or `runAll` runs its frames.
class ChallengeFlowTest : public SocialFixture {
protected:
    /// Signs a new custom-id player in and makes its engine with the chat side.
    Player& join(const std::string& name, int coins) {
        // On the heap, so the address stays the same when the pointer moves into `players`; the
        // callbacks below and the returned reference rely on that.
        auto p = std::make_unique<Player>();
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 5;
        s.dataDir = dataDir / name;
        p->engine = std::make_unique<Engine>(s);
        Engine& e = *p->engine;
        online::OnlineServices::of(e).open(e, server->url());
        auto& backend = online::OnlineServices::of(e).backend();
        backend.setTitleId("BREAKSHOT");
        bool done = false;
        backend.loginWithCustomId(name, true, std::string(40, 'k') + name,
                                  [&](services::LoginResult r) { p->id = r.playerId, done = true; },
                                  [&](const services::BackendError& err) { ADD_FAILURE() << err.error, done = true; });
        // The callbacks write to locals of this function, so the answer is awaited here. A refused
        // login also sets `done`, which ends the wait early with the failure already recorded.
        EXPECT_TRUE(pump(e, [&] { return done; }));
        std::string token;
        backend.getServiceToken("breakshot-chat", [&](std::string t) { token = t; },
                                [](const services::BackendError& err) { ADD_FAILURE() << err.error; });
        // Here an error leaves `token` empty, so a refusal is reported by the callback and again
        // when the wait runs out after ten seconds.
        EXPECT_TRUE(pump(e, [&] { return !token.empty(); }));
        Profile::of(e).name = name;
        // The coins go straight into this engine's profile, which lets a test choose a balance
        // such as 99 without any purchase or grant on the server.
        Profile::of(e).coinsCount = coins;

        auto& holder = e.createObject("OnlineSessionManager");
        p->chat = &holder.addComponent<online::OnlineChat>();
        // The id and token have to be in place before `goOnline` calls `connectToChat`.
        p->chat->backendPlayerId = p->id;
        p->chat->authToken = token;
        Player* raw = p.get();
        p->chat->showNotEnoughCoins = [raw] { ++raw->notEnoughCoins; };
        p->chat->onChallengeWithdrawn = [raw](const std::string& who) { raw->withdrawnBy.push_back(who); };
        auto& box = e.createObject("InvitationDialog");
        p->dialog = &box.addComponent<online::InvitationListener>();
        // The dialog is wired by hand with bare objects in place of the game's scene: a text for
        // `line()` and three buttons whose active state the tests read. All of it is set before
        // the next frame runs.
        p->dialog->text = Ref<GameObject>::from(&e.createObject("Line", &box.transform()));
        p->dialog->text->addComponent<Text>();
        p->ok = &e.createObject("Ok", &box.transform());
        p->accept = &e.createObject("Accept", &box.transform());
        p->reject = &e.createObject("Reject", &box.transform());
        p->dialog->okButton = Ref<GameObject>::from(p->ok);
        p->dialog->acceptButton = Ref<GameObject>::from(p->accept);
        p->dialog->rejectButton = Ref<GameObject>::from(p->reject);
        e.runFrames(1);
        players.push_back(std::move(p));
        return *raw;
    }

    // Runs one engine alone, for requests that need no other player. Each round steps a sixtieth
    // of a second of engine time but sleeps just one millisecond, so the ten-second limit is wall
    // time, not game time. The condition gets a last look at the deadline.
    static bool pump(Engine& e, const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return done();
            e.runFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// Runs every player's frames until `done`.
    bool runAll(const std::function<bool()>& done) {
        // All engines advance in turn, because a message sent by one player shows up at the other
        // only when that one's frames run too.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return done();
            for (auto& p : players)
                if (p->engine) p->engine->runFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void befriendOnBackend(Player& a, Player& b) {
        // Friendship is entered from both sides: first a adds b through a's own backend session,
        // then b adds a. A failed assertion leaves this helper but not the test that called it.
        for (auto [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            bool done = false;
            online::OnlineServices::of(*x->engine).backend().addFriend(
                y->id, [&] { done = true; }, [&](const services::BackendError& err) { ADD_FAILURE() << err.error; });
            ASSERT_TRUE(pump(*x->engine, [&] { return done; }));
        }
    }
    void goOnline(Player& p) {
        p.chat->connectToChat();
        // Uses `runAll` rather than `pump`, so players who are already connected keep running
        // while this one joins.
        ASSERT_TRUE(runAll([&] { return p.chat->online(); }));
    }
    // Returns the first status stored for that id, or an empty string when there is no entry,
    // which keeps "not heard of yet" apart from the offline status "0".
    static std::string status(Player& p, const std::string& of) {
        for (auto& [id, s] : FriendsState::of(*p.engine).friendsStatuses)
            if (id == of) return s;
        return "";
    }
    /// Both connected friends, Ann and Bob, with presence registered.
    std::pair<Player*, Player*> friends(int annCoins, int bobCoins) {
        Player& ann = join("Ann", annCoins);
        Player& bob = join("Bob", bobCoins);
        befriendOnBackend(ann, bob);
        goOnline(ann);
        goOnline(bob);
        return {&ann, &bob};
    }

    // Destroyed before the base fixture's members, as derived members are, so the engines go
    // first.
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(ChallengeFlowTest, PresenceTurnsOnlineAndOfflineAsTheFriendComesAndGoes) {
    Player& ann = join("Ann", 100);
    Player& bob = join("Bob", 100);
    befriendOnBackend(ann, bob);
    goOnline(ann);
    // The friend list comes back asynchronously, so the test waits for it to fill. The exact
    // comparison then rules out duplicates and Ann's own id.
    ann.chat->GetBackendFriends();
    ASSERT_TRUE(runAll([&] { return !FriendsState::of(*ann.engine).friendsIDForStatus.empty(); }));
    EXPECT_EQ(FriendsState::of(*ann.engine).friendsIDForStatus, std::vector<std::string>{bob.id});

    goOnline(bob);
    ASSERT_TRUE(runAll([&] { return status(ann, bob.id) == "2"; }));
    EXPECT_EQ(FriendsState::of(*ann.engine).friendsStatuses.size(), 1u);

    // Only Bob's chat is dropped; his engine goes on running, so the change to "0" comes from the
    // lost connection.
    online::SocialServices::of(*bob.engine).dropChat();
    ASSERT_TRUE(runAll([&] { return status(ann, bob.id) == "0"; }));
    EXPECT_EQ(FriendsState::of(*ann.engine).friendsStatuses.size(), 1u) << "the entry is replaced, not added";
}

TEST_F(ChallengeFlowTest, ARefusalShowsCantPlayWithOnlyOk) {
    auto [ann, bob] = friends(500, 500);
    // The string carries stake and table: "100;3" arrives at Bob as `payoutCoins` 100 and
    // `tableNumber` 3.
    ann->chat->challengeFriend(bob->id, "100;3");
    ASSERT_TRUE(runAll([&] { return bob->dialog->type == "invited"; }));
    EXPECT_EQ(bob->dialog->line(), "Ann invited you to game");
    // The invited player's id comes first in the room name, then the challenger's.
    EXPECT_EQ(bob->dialog->roomName, online::challengeRoomName(bob->id, ann->id));
    EXPECT_EQ(bob->dialog->senderID, ann->id);
    EXPECT_EQ(MatchState::of(*bob->engine).payoutCoins, 100);
    EXPECT_EQ(MatchState::of(*bob->engine).tableNumber, 3);
    EXPECT_TRUE(bob->accept->activeSelf());
    EXPECT_FALSE(bob->ok->activeSelf());

    bob->dialog->hideDialog("rejected");
    ASSERT_TRUE(runAll([&] { return ann->dialog->line() == "Bob can't play right now"; }));
    EXPECT_TRUE(ann->ok->activeSelf());
    EXPECT_FALSE(ann->accept->activeSelf());
    EXPECT_FALSE(ann->reject->activeSelf());
}

// Bob holds 99 against a stake of 100, one coin short. His "accepted" therefore raises the coins
// dialog at once, and Ann gets the same line as for a plain refusal.
TEST_F(ChallengeFlowTest, AcceptingWithoutEnoughCoinsRefusesAndShowsTheCoinsDialog) {
    auto [ann, bob] = friends(500, 99);
    ann->chat->challengeFriend(bob->id, "100;3");
    ASSERT_TRUE(runAll([&] { return bob->dialog->type == "invited"; }));
    bob->dialog->hideDialog("accepted");
    EXPECT_EQ(bob->notEnoughCoins, 1);
    ASSERT_TRUE(runAll([&] { return ann->dialog->line() == "Bob can't play right now"; }));
}

TEST_F(ChallengeFlowTest, WithdrawingAfterTheAcceptanceEndsTheFriendsWait) {
    auto [ann, bob] = friends(500, 500);
    int waitingScreens = 0;
    bob->chat->showWaitingScreen = [&] { ++waitingScreens; };
    ann->chat->challengeFriend(bob->id, "100;3");
    ASSERT_TRUE(runAll([&] { return bob->dialog->type == "invited"; }));
    bob->dialog->hideDialog("accepted");
    EXPECT_EQ(waitingScreens, 1);
    ASSERT_TRUE(runAll([&] { return ann->dialog->type == "accepted"; }));
    EXPECT_EQ(ann->dialog->line(), "Bob accepted your invitation");

    // The same `hideDialog` call means something else here: Ann's dialog is of type "accepted", so
    // "rejected" withdraws her own challenge, and Bob is told her id.
    ann->dialog->hideDialog("rejected");
    ASSERT_TRUE(runAll([&] { return !bob->withdrawnBy.empty(); }));
    EXPECT_EQ(bob->withdrawnBy, std::vector<std::string>{ann->id});
}

TEST_F(ChallengeFlowTest, TheChallengersConfirmationWeighsItsCoinsAgainstThatChallengesStake) {
    auto [ann, bob] = friends(500, 500);
    int waitingScreens = 0;
    ann->chat->showWaitingScreen = [&] { ++waitingScreens; };
    // A stake left over from an earlier choice that Ann could not pay.
    MatchState::of(*ann->engine).payoutCoins = 1000;
    ann->chat->challengeFriend(bob->id, "100;3");
    // Checked before any frame runs, so the stake is taken over by `challengeFriend` itself. Ann's
    // 500 coins cover 100 but would not cover the old 1000, which makes the later confirmation
    // depend on this.
    EXPECT_EQ(MatchState::of(*ann->engine).payoutCoins, 100) << "the challenge's own stake";
    EXPECT_EQ(MatchState::of(*ann->engine).tableNumber, 3);
    ASSERT_TRUE(runAll([&] { return bob->dialog->type == "invited"; }));
    bob->dialog->hideDialog("accepted");
    ASSERT_TRUE(runAll([&] { return ann->dialog->type == "accepted"; }));
    ann->dialog->hideDialog("accepted");
    EXPECT_EQ(ann->notEnoughCoins, 0);
    EXPECT_EQ(waitingScreens, 1) << "confirmed: the waiting screen, not a withdrawal";
    // Had Ann withdrawn, Bob would hear it before the next challenge she sends.
    ann->chat->challengeFriend(bob->id, "100;4");
    // Table 4 instead of 3 tells this second challenge apart from the first, whose values Bob's
    // match state still holds.
    ASSERT_TRUE(runAll([&] { return MatchState::of(*bob->engine).tableNumber == 4; }));
    EXPECT_TRUE(bob->withdrawnBy.empty());
}

TEST_F(ChallengeFlowTest, OtherAnswersAndMalformedMessagesChangeNothing) {
    auto [ann, bob] = friends(500, 500);
    // Straight over the chat, as a faulty or hostile friend could send them.
    auto* annChat = online::SocialServices::of(*ann->engine).chat();
    // The first has a word where the stake belongs, and the second stops before the table number.
    for (const char* bad : {"INVITE_SEND;x;Ann;lots;3", "INVITE_SEND;x;Ann;100", "INVITE_ACCEPT;x", "hello"})
        ASSERT_TRUE(annChat->sendPrivateMessage(bob->id, bad));
    // A well-formed one after them shows that they all arrived.
    ann->chat->challengeFriend(bob->id, "100;4");
    ASSERT_TRUE(runAll([&] { return bob->dialog->type == "invited"; }));
    // The dialog type alone would not tell which invitation opened it; table 4 was named only in
    // the well-formed one.
    EXPECT_EQ(MatchState::of(*bob->engine).tableNumber, 4);
    EXPECT_EQ(bob->dialog->line(), "Ann invited you to game");

    // An answer other than "accepted" or "rejected" only closes the dialog:
    // had it sent anything, Ann would see it before the refusal that follows.
    bob->dialog->hideDialog("maybe");
    bob->dialog->hideDialog("rejected");
    ASSERT_TRUE(runAll([&] { return ann->dialog->line() == "Bob can't play right now"; }));
    // An acceptance would have set the type to "accepted", as in the tests above; a refusal leaves
    // it empty.
    EXPECT_TRUE(ann->dialog->type.empty());
}

}  // namespace
}  // namespace bs::test
