// The friends screen and the challenge dialog in the real Menu scene, two
// signed-in players on a real breakshot-server: the Friends button lists the
// friend with its presence lamp, which follows the friend coming and going;
// a challenge chosen on the screen reaches the friend's dialog and, both
// accepting, puts both in one private room and into the match; the menu
// is loaded once however sign-in and chat interleave. And in a match, room
// event 192 opens the friend-request dialog.

#include <gtest/gtest.h>

#include "menu/friend_entry.h"
#include "menu/friends_menu.h"
#include "online/invitation_message.h"
#include "online/online_chat.h"
#include "online/social_screens.h"
#include "online/social_services.h"
#include "platform/services/chat_client.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "scenes/menu_scene_parts.h"
#include "shot/cue_controller.h"
#include "tests/menu/menu_player.h"
#include "tests/support/server_process.h"

namespace bs::test {
namespace {

class SocialMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log();
        // The process id and the test's name together keep tests apart, whether they share a
        // process or run in parallel ones.
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-social-menu-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a directory left by an earlier run could otherwise hand
        // its stored data to these players.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// A player in the online menu with its chat subscribed.
    std::unique_ptr<Player> online(const std::string& name, std::uint64_t seed) {
        // Each player keeps its data in a subdirectory of its own name, so two players in one test
        // must have different names.
        auto p = std::make_unique<Player>(server_.url(), dir_ / name, seed);
        EXPECT_TRUE(p->signInToMenu(name)) << server_.log();
        // The chat is looked up afresh at every check and may not exist yet, hence the null test
        // before online(). A failure here is recorded but the player is still returned, as a
        // function with a result cannot use ASSERT.
        EXPECT_TRUE(p->runUntil([&] { return chat(*p) && chat(*p)->online(); })) << "the chat never came up";
        return p;
    }
    static online::OnlineChat* chat(Player& p) { return p.engine->findObjectOfType<online::OnlineChat>(true); }

    void befriend(Player& a, Player& b) {
        // One request goes out from each side, a adding b and then b adding a, and the second
        // waits for the first to be answered.
        for (auto [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            bool done = false;
            // The answer comes through callbacks while x runs its frames. They write to the local
            // flag, so the wait below has to stay in the same scope. An error also sets the flag,
            // after recording the failure, so that a refusal ends the wait at once and not by
            // timeout.
            online::OnlineServices::of(*x->engine).backend().addFriend(
                y->session->backendPlayerId, [&] { done = true; },
                [&](const services::BackendError& e) { ADD_FAILURE() << e.error, done = true; });
            ASSERT_TRUE(x->runUntil([&] { return done; }));
        }
    }
    /// Runs both players' frames until `done`.
    static bool both(Player& a, Player& b, const std::function<bool()>& done) {
        // The players share this thread, and a player's frames run only when the test steps it.
        // Here a's loop drives the wait and b gets one frame at each check; a plain a.runUntil
        // would leave b standing still.
        return a.runUntil([&] {
            b.frame();
            return done();
        });
    }
    /// The friends screen's entry showing `name`, or null.
    static GameObject* entry(Player& p, const std::string& name) {
        auto* fm = p.engine->findObjectOfType<FriendsMenu>(true);
        if (!fm) return nullptr;
        // An entry that is hidden, itself or through a parent, counts as absent, and the first
        // match wins. Duplicates therefore do not show here; the list's size has to be checked for
        // those.
        for (auto& e : fm->friendsObjects)
            if (e && e->activeInHierarchy() && FriendsMenu::entryName(*e) == name) return e.get();
        return nullptr;
    }
    // Gives a readable placeholder when the entry has no word, which matches no expected state and
    // can be printed in a failure message.
    static std::string lampWord(GameObject& e) {
        auto* t = e.transform().find(FriendEntry::kWordName);
        return t ? t->gameObject().getComponent<Text>()->text : "<no word>";
    }
    // The entry must have its lamp child with an Image: unlike lampWord, this has no answer for a
    // missing one.
    static Color lampColor(GameObject& e) {
        return e.transform().find(FriendEntry::kLampName)->gameObject().getComponent<Image>()->color;
    }
    // Clicks the component directly, so it checks for itself that the button can be seen. A failed
    // check returns from this helper alone and the calling test carries on.
    static void press(GameObject& e, const char* child) {
        Transform* t = e.transform().find(child);
        ASSERT_TRUE(t) << "no " << child;
        ASSERT_TRUE(t->gameObject().activeInHierarchy());
        t->gameObject().getComponent<Button>()->click();
    }

    // Members are built in order and destroyed in reverse, so the log capture begins before the
    // server object exists and ends after it is gone.
    log::ScopedCapture quiet_;
    ServerProcess server_;
    std::filesystem::path dir_;
};

TEST_F(SocialMenuTest, TheMenuIsLoadedOnceThoughTheChatComesUpAfterTheSignIn) {
    auto p = std::make_unique<Player>(server_.url(), dir_ / "cal", 3);
    int builds = 0;
    // The counter has to be in place before the sign-in, or it would miss the first build of the
    // menu. That is why this test makes its player by hand and does not use online(), which
    // returns with the sign-in already done.
    scenes::menu::addMenuSceneExtra(*p->engine, [&](Scene&) { ++builds; });
    ASSERT_TRUE(p->signInToMenu("cal"));
    ASSERT_TRUE(p->runUntil([&] { return chat(*p) && chat(*p)->online(); }));
    // The chat's own reading of the player data has its answer by now: the
    // profile holds the server's coins again and the menu step has run.
    ASSERT_TRUE(p->runUntil([&] { return p->text("CoinsText") == p->balanceShown(); }));
    // A second load would come some frames later, so the count is read only after thirty more
    // frames. The same holds for the sixty frames after the chat's return below.
    for (int i = 0; i < 30; ++i) p->frame();
    EXPECT_EQ(builds, 1);

    // A chat that comes back while the waiting screen is up leaves it up.
    p->menu()->startQuickGameTableNumer(1, 0);
    ASSERT_TRUE(p->runUntil([&] { return p->shown("MatchPlayersCanvas"); }));
    online::SocialServices::of(*p->engine).dropChat();
    // The chat component is told of the disconnect by a direct call, so the test fixes the moment
    // of the drop while the waiting screen is up.
    chat(*p)->OnDisconnected("test");
    ASSERT_TRUE(p->runUntil([&] { return chat(*p)->online(); }));
    for (int i = 0; i < 60; ++i) p->frame();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(p->shown("MatchPlayersCanvas"));
}

TEST_F(SocialMenuTest, FriendsButtonListsTheFriendWithALampThatFollowsThePresence) {
    auto ann = online("ann", 1);
    auto bob = online("bob", 2);
    befriend(*ann, *bob);
    EXPECT_FALSE(ann->shown("FriendsScreen"));
    ann->click("ButtonFriends");
    // The screen opens with the server's list.
    ASSERT_TRUE(ann->runUntil([&] { return ann->shown("FriendsScreen"); }));
    EXPECT_FALSE(ann->shown("MenuCanvas"));
    GameObject* e = nullptr;
    // The pointer is fetched again at each check, so it belongs to the latest state of the list.
    // Waiting for the word as well as the entry allows for a presence that arrives after the list
    // does.
    ASSERT_TRUE(both(*ann, *bob, [&] { return (e = entry(*ann, "bob")) && lampWord(*e) == "Online"; }))
        << (e ? lampWord(*e) : "no entry for bob");
    EXPECT_EQ(lampColor(*e), Color(0.f, 1.f, 0.f, 1.f));

    // Remove asks first; confirmed, the dialog closes and the entry goes
    // once the server has answered.
    press(*e, "DeleteFriend");
    // Asserted without a wait: the dialog has to open within the press itself.
    ASSERT_TRUE(ann->shown("RemoveFriendDialog"));
    EXPECT_EQ(ann->text("RemoveFriendDialog/Box/Text"), "Remove bob from your friends?");
    ann->click("ButtonRemoveFriendNo");
    EXPECT_FALSE(ann->shown("RemoveFriendDialog"));
    EXPECT_TRUE(e->activeSelf()) << "kept";

    // bob closes the game: the lamp goes red.
    Ref<GameObject> kept = e->ref();
    // Destroying the player stands for closing the game. After this line bob is null, so the
    // remaining waits step ann alone and no longer go through both().
    bob.reset();
    ASSERT_TRUE(ann->runUntil([&] { return kept && lampWord(*kept) == "Offline"; }));
    EXPECT_EQ(lampColor(*kept), Color(1.f, 0.f, 0.f, 1.f));

    // Back and in again: one entry, not two.
    ann->click("ButtonFriendsBack");
    EXPECT_TRUE(ann->shown("MenuCanvas"));
    ann->click("ButtonFriends");
    ASSERT_TRUE(ann->runUntil([&] { return entry(*ann, "bob") != nullptr; }));
    // Counts the whole list, hidden entries included, because entry() would stop at the first
    // "bob" and never notice a second.
    EXPECT_EQ(ann->engine->findObjectOfType<FriendsMenu>(true)->friendsObjects.size(), 1u);

    GameObject* again = entry(*ann, "bob");
    Ref<GameObject> gone = again->ref();
    press(*again, "DeleteFriend");
    ann->click("ButtonRemoveFriendYes");
    EXPECT_FALSE(ann->shown("RemoveFriendDialog"));
    // Removal may either destroy the entry or just switch it off; both count as gone, and the Ref
    // makes the test valid in either case.
    ASSERT_TRUE(ann->runUntil([&] { return !gone || !gone->activeSelf(); }));
}

TEST_F(SocialMenuTest, AChallengeChosenOnTheFriendsScreenLeadsBothThroughOnePrivateRoomIntoTheMatch) {
    auto ann = online("ann", 1);
    auto bob = online("bob", 2);
    befriend(*ann, *bob);
    ann->click("ButtonFriends");
    GameObject* e = nullptr;
    ASSERT_TRUE(both(*ann, *bob, [&] { return (e = entry(*ann, "bob")) != nullptr; }));
    press(*e, "InviteFriendButton");
    ASSERT_TRUE(ann->shown("TablesCanvas")) << "the challenge asks for the table first";
    EXPECT_FALSE(ann->shown("FriendsScreen"));
    ann->click("ButtonTable1");
    EXPECT_TRUE(ann->shown("MenuCanvas")) << "back to the menu once the table is chosen";
    EXPECT_FALSE(ann->shown("MatchPlayersCanvas")) << "no waiting screen before the friend answers";
    const std::string fee = ann->text("ButtonTable1/Text");

    ASSERT_TRUE(both(*ann, *bob, [&] { return bob->shown("InvitationDialog/Box"); }));
    EXPECT_EQ(bob->text("InvitationDialog/Box/Text"), "ann invited you to game");
    // The stake is compared with the challenger's own state, not with a fixed number, so the test
    // holds whatever the table costs.
    EXPECT_EQ(bob->text("InvitationDialog/Box/Stake/Amount"), std::to_string(MatchState::of(*ann->engine).payoutCoins));
    // bob never chose a table, so this number can only have come with the challenge.
    EXPECT_EQ(MatchState::of(*bob->engine).tableNumber, 1);
    EXPECT_FALSE(bob->shown("InvitationDialog/Box/Ok"));
    bob->click("InvitationDialog/Box/Accept");
    // Only bob is stepped here. His move to the waiting screen must not depend on ann, who gets no
    // frames until the next wait.
    EXPECT_TRUE(bob->runUntil([&] { return !bob->shown("InvitationDialog/Box"); }));
    EXPECT_TRUE(bob->shown("MatchPlayersCanvas"));
    EXPECT_FALSE(bob->shown("ButtonCancelSearch")) << "a challenge's wait has no way back";

    ASSERT_TRUE(both(*ann, *bob, [&] { return ann->shown("InvitationDialog/Box"); }));
    EXPECT_EQ(ann->text("InvitationDialog/Box/Text"), "bob accepted your invitation");
    ann->click("InvitationDialog/Box/Accept");
    EXPECT_TRUE(ann->shown("MatchPlayersCanvas"));

    auto& roomsA = online::OnlineServices::of(*ann->engine).rooms();
    auto& roomsB = online::OnlineServices::of(*bob->engine).rooms();
    // Both lists have to reach two: each client learns of the other's arrival in its own frames,
    // so one list may be complete before the other.
    ASSERT_TRUE(both(*ann, *bob, [&] { return roomsA.playerList().size() == 2 && roomsB.playerList().size() == 2; }));
    // The expected name is worked out from the two backend ids, the invited player's first and the
    // challenger's second. Comparing bob's room with ann's then shows that they did not land in
    // separate rooms.
    EXPECT_EQ(roomsA.roomName(), online::challengeRoomName(bob->session->backendPlayerId, ann->session->backendPlayerId));
    EXPECT_EQ(roomsB.roomName(), roomsA.roomName());
    // From here the waiting screens run as for a table: both sit down.
    ASSERT_TRUE(both(*ann, *bob, [&] {
        return ann->engine->activeScene().name() == "GameScene" && bob->engine->activeScene().name() == "GameScene";
    }));
    EXPECT_TRUE(ann->session->roomOwner) << "the challenger made the room";
    EXPECT_FALSE(bob->session->roomOwner);
}

TEST_F(SocialMenuTest, ARefusalOnTheDialogShowsCantPlayWithOnlyOk) {
    auto ann = online("ann", 1);
    auto bob = online("bob", 2);
    befriend(*ann, *bob);
    // The challenge goes straight through the chat, leaving out the friends screen and the table
    // choice, which the test above covers.
    chat(*ann)->challengeFriend(bob->session->backendPlayerId, "0;1");
    ASSERT_TRUE(both(*ann, *bob, [&] { return bob->shown("InvitationDialog/Box"); }));
    bob->click("InvitationDialog/Box/Refuse");
    ASSERT_TRUE(both(*ann, *bob, [&] { return ann->shown("InvitationDialog/Box"); }));
    EXPECT_EQ(ann->text("InvitationDialog/Box/Text"), "bob can't play right now");
    EXPECT_TRUE(ann->shown("InvitationDialog/Box/Ok"));
    EXPECT_FALSE(ann->shown("InvitationDialog/Box/Accept"));
    EXPECT_FALSE(ann->shown("InvitationDialog/Box/Refuse"));
    ann->click("InvitationDialog/Box/Ok");
    // Closing is allowed to take some frames, so it is waited for and not checked at once.
    EXPECT_TRUE(ann->runUntil([&] { return !ann->shown("InvitationDialog/Box"); }));
}

// Needs no server or second player: the event is handed to the cue controller by a direct call,
// and the engine is stepped by hand.
TEST(MatchFriendRequestDialogTest, EventFromTheOpponentOpensTheDialogAndRefuseClosesIt) {
    EngineSettings s;
    s.headless = true;
    s.randomSeed = 4;
    s.dataDir = std::filesystem::temp_directory_path() / ("breakshot-friend-dialog-" + std::to_string(::getpid()));
    Engine e(s);
    physics::install(e, physics::PhysicsSettings{});
    scenes::registerGameScenes(e);
    online::installSocialScreens(e);
    // The dialog's text is made with this name, so it is set before the event: "zoe" gives "zoe
    // want to add you to Friends".
    MatchState::of(e).nameOpponent = "zoe";
    e.loadScene("GameScene");
    e.runFrames(2);
    auto* cue = e.findObjectOfType<CueController>(true);
    ASSERT_TRUE(cue);
    // The lookup is tested before gameObject() is called on it, so a missing box ends in the
    // assertion below and not in a null dereference. The pointer is kept for the rest of the test,
    // which stays in this one scene.
    GameObject* box = e.find("FriendRequestCanvas")->transform().find("FriendRequestDialog/Box")
                          ? &e.find("FriendRequestCanvas")->transform().find("FriendRequestDialog/Box")->gameObject()
                          : nullptr;
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->activeInHierarchy());
    cue->OnEvent(protocol::EventCode::FriendRequest, protocol::EventContent(std::int32_t{1}), 2);
    // The dialog is given two frames to appear after the event, and again two to close after the
    // click.
    e.runFrames(2);
    ASSERT_TRUE(box->activeInHierarchy());
    EXPECT_EQ(box->transform().find("Text")->gameObject().getComponent<Text>()->text, "zoe want to add you to Friends");
    EXPECT_FALSE(box->transform().find("Ok")->gameObject().activeSelf());
    box->transform().find("Refuse")->gameObject().getComponent<Button>()->click();
    e.runFrames(2);
    EXPECT_FALSE(box->activeInHierarchy());
    std::error_code ec;
    std::filesystem::remove_all(s.dataDir, ec);
}

}  // namespace
}  // namespace bs::test
