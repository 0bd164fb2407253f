// The match menu's add-friend button: hidden offline and for a friend,
// asking the opponent with event 192 and adding it on the backend, and the
// opponent's friend-request dialog.

#include <gtest/gtest.h>

#include "match/match_event_sender.h"
#include "match/match_state.h"
#include "menu/add_friend_panel.h"
#include "menu/check_if_player_is_friend.h"
#include "menu/friends_state.h"
#include "online/invitation_listener2.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"

namespace bs {
namespace {

// Checks the button, the panel and the dialog without a server. SetUp puts a sender that records
// event codes into MatchState, and functions that answer at once from the fixture's fields into
// FriendsState. A test sets those fields and the offline flag before buildMenu, because the friend
// check does its work in the frame that buildMenu runs. Results are read from the button's active
// flag, the menu's height and the recorded codes and ids.
struct RecordingSender : MatchEventSender {
    std::vector<protocol::EventCode> codes;
    void raiseEvent(protocol::EventCode code, const protocol::EventContent&) override { codes.push_back(code); }
};

class MatchFriendRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 9;
        engine = std::make_unique<Engine>(s);
        sender = std::make_shared<RecordingSender>();
        MatchState::of(*engine).eventSender = sender;
        auto& hooks = FriendsState::of(*engine);
        hooks.opponentId = [] { return std::string("OPP"); };
        // The answer is given inside the request itself, so no waiting is needed. The counter lets
        // a test tell "not a friend" from "never asked".
        hooks.friendIds = [this](auto done) {
            ++friendListRequests;
            done(friendList);
        };
        // The id is noted even when the request is to fail; failure is shown by never calling
        // done.
        hooks.addFriend = [this](const std::string& id, std::function<void()> done) {
            added.push_back(id);
            if (addSucceeds) done();
        };
    }

    /// The small menu with its add-friend button and the check on it.
    void buildMenu() {
        smallMenu = &engine->createObject("SmallMenu");
        // The height is 340 with the button and 260 without it, so hiding it takes off 80. The
        // width is set too, so a test can see that it stays.
        smallMenu->addComponent<RectTransform>().sizeDelta = {400.f, 340.f};
        button = &engine->createObject("AddFriendButton", &smallMenu->transform());
        auto& check = engine->createObject("Check").addComponent<CheckIfPlayerIsFriend>();
        check.AddFriendButton = Ref<GameObject>::from(button);
        check.mainObject = Ref<GameObject>::from(smallMenu);
        // The references have to be set before this frame, in which the check reads them.
        engine->runFrames(1);
    }
    float height() const { return smallMenu->getComponent<RectTransform>()->sizeDelta.y; }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<RecordingSender> sender;
    std::vector<std::string> friendList;
    std::vector<std::string> added;
    bool addSucceeds = true;
    int friendListRequests = 0;
    // Both pointers are null until buildMenu runs and belong to the current engine, so a test that
    // replaces the engine has to build the menu again.
    GameObject* smallMenu = nullptr;
    GameObject* button = nullptr;
};

TEST_F(MatchFriendRequestTest, OfflineTheButtonIsHiddenAtOnceWithNoRequest) {
    MatchState::of(*engine).offlineMode = true;
    buildMenu();
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(height(), 260.f);
    EXPECT_EQ(smallMenu->getComponent<RectTransform>()->sizeDelta.x, 400.f) << "width kept";
    EXPECT_EQ(friendListRequests, 0);
}

TEST_F(MatchFriendRequestTest, OnlineTheButtonStaysOnlyForAStranger) {
    // The opponent stands second, so a check that looked only at the first friend would leave the
    // button showing.
    friendList = {"X1", "OPP"};
    buildMenu();
    EXPECT_EQ(friendListRequests, 1);
    EXPECT_FALSE(button->activeSelf());

    // A second case in one test needs a fresh engine, so SetUp is called by hand. It does not
    // reset the fixture's fields: the list is replaced below, and the request counter would go on
    // from 1.
    engine = nullptr;
    SetUp();
    friendList = {"X1"};
    buildMenu();
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(height(), 340.f);
}

TEST_F(MatchFriendRequestTest, AddFriendAsksTheOpponentAndAddsItOnTheBackend) {
    // The friend list is empty here, so the button starts out visible.
    buildMenu();
    auto& panel = engine->createObject("Panel").addComponent<AddFriendPanel>();
    engine->runFrames(1);
    addSucceeds = false;  // a failed request changes nothing on the screen
    panel.AddFriend();
    // The event is recorded although the backend request fails, so asking the opponent does not
    // wait for that request to succeed.
    EXPECT_EQ(sender->codes, std::vector<protocol::EventCode>{protocol::EventCode::FriendRequest});
    EXPECT_EQ(added, std::vector<std::string>{"OPP"});
    EXPECT_TRUE(button->activeSelf());

    addSucceeds = true;
    panel.AddFriend();
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(height(), 260.f);

    // Two online calls have left two codes and two ids; the counts staying at 2 shows that the
    // offline call added nothing to either.
    MatchState::of(*engine).offlineMode = true;
    panel.AddFriend();
    EXPECT_EQ(sender->codes.size(), 2u) << "offline nothing is sent";
    EXPECT_EQ(added.size(), 2u);
}

TEST_F(MatchFriendRequestTest, TheOpponentsDialogNamesTheOpponentAndAcceptAddsIt) {
    buildMenu();
    MatchState::of(*engine).nameOpponent = "Daniel";
    auto& box = engine->createObject("FriendRequestDialog");
    auto& dialog = box.addComponent<online::InvitationListener2>();
    auto& line = engine->createObject("Line", &box.transform());
    line.addComponent<Text>();
    dialog.text = Ref<GameObject>::from(&line);
    engine->runFrames(1);
    // The line must name Daniel, taken from MatchState, and nothing of the first argument passed
    // here.
    dialog.showInvitationDialog("ignored", "", "");
    EXPECT_EQ(line.getComponent<Text>()->text, "Daniel want to add you to Friends");
    EXPECT_EQ(dialog.type, "invited");
    EXPECT_TRUE(added.empty());
    // Accepting adds the id given by the opponentId hook and also hides the match menu's button,
    // which is why this test builds the menu.
    dialog.accept();
    EXPECT_EQ(added, std::vector<std::string>{"OPP"});
    EXPECT_FALSE(button->activeSelf());
}

}  // namespace
}  // namespace bs
