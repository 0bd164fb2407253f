// The friends screen: entries built from the loaded lists, names arriving in
// any order, presence lamps, the name filter and removing with confirmation.

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "menu/friend_entry.h"
#include "menu/friends_menu.h"
#include "menu/friends_state.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {
namespace {

// The fixture builds a headless engine holding every object that FriendsMenu refers to, and the
// tests then call the menu directly and read back what its entries show. A test usually fills the
// list with addBackendFriends, runs a frame, and looks at the entries by their position in
// friendsObjects. No server takes part: names and presence come from the tests' own calls, and the
// removal test puts its own function into FriendsState. The menu and its objects live in the
// engine, so the menu pointer is good only as long as the engine is.
class FriendsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 3;
        engine = std::make_unique<Engine>(s);
        Engine& e = *engine;
        auto& screen = e.createObject("FriendsScreen");
        auto& main = e.createObject("MainMenu");
        auto& list = e.createObject("List", &screen.transform());
        auto& filter = e.createObject("Filter", &screen.transform());
        filter.addComponent<InputField>();
        auto& dialog = e.createObject("ConfirmDialog");
        auto& question = e.createObject("Question", &dialog.transform());
        question.addComponent<Text>();
        auto& confirm = e.createObject("Confirm", &dialog.transform());
        confirm.addComponent<Button>();
        // The dialog starts switched off, so a test that later finds it active knows that a click
        // opened it.
        dialog.setActive(false);

        // Both templates share the name, avatar and invite children. Only the backend one also
        // gets the delete button, the lamp, the presence word and the FriendEntry component.
        // Children are looked up by these names, so a renamed child has to be renamed in the
        // lookups too.
        auto makeTemplate = [&](const char* name, bool backend) -> GameObject& {
            auto& t = e.createObject(name);
            e.createObject("FriendName", &t.transform()).addComponent<Text>();
            e.createObject("FriendAvatar", &t.transform()).addComponent<Image>();
            e.createObject("InviteFriendButton", &t.transform()).addComponent<Button>();
            if (backend) {
                e.createObject("DeleteFriend", &t.transform()).addComponent<Button>();
                e.createObject(FriendEntry::kLampName, &t.transform()).addComponent<Image>();
                e.createObject(FriendEntry::kWordName, &t.transform()).addComponent<Text>();
                t.addComponent<FriendEntry>();
            }
            // Switched off last, once its children and components are in place, so that the
            // template is not itself a visible row.
            t.setActive(false);
            return t;
        };
        auto& invitable = makeTemplate("InvitableTemplate", false);
        auto& backendTemplate = makeTemplate("BackendTemplate", true);

        menu = &e.createObject("FriendsMenu").addComponent<FriendsMenu>();
        menu->list = Ref<GameObject>::from(&list);
        menu->friendTemplate = Ref<GameObject>::from(&invitable);
        menu->friendTemplate2 = Ref<GameObject>::from(&backendTemplate);
        menu->friendsMenu = Ref<GameObject>::from(&screen);
        menu->mainMenu = Ref<GameObject>::from(&main);
        menu->filterInputField = Ref<GameObject>::from(&filter);
        menu->confirmDialog = Ref<GameObject>::from(&dialog);
        menu->confirmDialogText = Ref<GameObject>::from(&question);
        menu->confirmDialogButton = Ref<GameObject>::from(&confirm);
        // All references are set before this first frame, so whatever the menu does in it finds
        // them filled.
        e.runFrames(1);
    }

    // The index is checked by at(), so a missing entry throws and fails the test instead of
    // reading past the end of the list.
    GameObject& entry(int i) { return *menu->friendsObjects.at(static_cast<std::size_t>(i)); }
    // Gives "?" for an entry without a presence word, which keeps the failure readable where a
    // null pointer would crash the run.
    std::string word(int i) {
        auto* t = entry(i).transform().find(FriendEntry::kWordName);
        return t ? t->gameObject().getComponent<Text>()->text : "?";
    }
    // There is no null check here, so call it only for entries that have a lamp, such as those
    // made from the backend template.
    Color lamp(int i) { return entry(i).transform().find(FriendEntry::kLampName)->gameObject().getComponent<Image>()->color; }
    // Typing the text and applying it are two steps; the explicit FilterFriends call means the
    // tests don't depend on the field reporting its change.
    void filter(const std::string& text) {
        menu->filterInputField->getComponent<InputField>()->setText(text);
        menu->FilterFriends();
    }

    std::unique_ptr<Engine> engine;
    FriendsMenu* menu = nullptr;
};

TEST_F(FriendsMenuTest, NamesArriveInAnyOrderEachUnderItsOwnIndex) {
    std::vector<std::string> ids = {"P1", "P2"};
    // Ids and names pair up by position, and an empty name stands for one that has not arrived
    // yet.
    menu->addBackendFriends(&ids, {"", ""});
    engine->runFrames(1);
    ASSERT_EQ(menu->friendsObjects.size(), 2u);
    EXPECT_TRUE(menu->friendsMenu->activeSelf());
    EXPECT_FALSE(menu->mainMenu->activeSelf());
    EXPECT_FALSE(entry(0).activeSelf()) << "hidden until its name arrives";
    EXPECT_FALSE(entry(1).activeSelf());

    // The second name comes first on purpose: if names were given out in order of arrival, entry 0
    // would end up as Bob. Index 2 afterwards is the first one past a list of two.
    menu->updateName(1, "Bob");
    menu->updateName(0, "Ann");
    menu->updateName(2, "Nobody");  // no such entry: nothing
    EXPECT_TRUE(entry(0).activeSelf());
    EXPECT_EQ(FriendsMenu::entryName(entry(0)), "Ann");
    EXPECT_EQ(FriendsMenu::entryName(entry(1)), "Bob");
    EXPECT_EQ(entry(0).getComponent<FriendEntry>()->backendID, "P1");

    menu->hideFriends();
    engine->runFrames(1);
    EXPECT_TRUE(menu->friendsObjects.empty());
    EXPECT_TRUE(menu->mainMenu->activeSelf());
}

TEST_F(FriendsMenuTest, PresenceChangesOnlyTheLampsOfThatFriend) {
    // P1 stands on both sides of P2. An update that stopped at the first match would miss entry 2,
    // and one that touched every entry would change entry 1.
    std::vector<std::string> ids = {"P1", "P2", "P1"};
    menu->addBackendFriends(&ids, {"Ann", "Bob", "Ann again"});
    menu->AddSocialFriend("Cid", "S9", "");
    engine->runFrames(1);
    // The starting word is read, not assumed, so the later check holds whatever an entry shows
    // before its first status.
    const std::string before = word(1);

    // Of the codes used here, 2 gives the word Online with a green lamp, 0 gives Offline with a
    // red one, and 3 leaves the entry as it was.
    menu->updateFriendStatus(2, "P1");
    EXPECT_EQ(word(0), "Online");
    EXPECT_EQ(word(2), "Online") << "both entries of one id change";
    EXPECT_EQ(lamp(0), Color(0, 1, 0, 1));
    EXPECT_EQ(word(1), before);

    menu->updateFriendStatus(3, "P1");  // away: no change
    EXPECT_EQ(word(0), "Online");
    menu->updateFriendStatus(0, "P1");
    EXPECT_EQ(word(0), "Offline");
    EXPECT_EQ(lamp(0), Color(1, 0, 0, 1));
    // Sent while P1 is offline: if an unknown id matched anything, status 2 would turn the word
    // back to Online.
    menu->updateFriendStatus(2, "nobody");
    EXPECT_EQ(word(0), "Offline");
}

TEST_F(FriendsMenuTest, TheFilterIsACaseBlindSubstringOfNamedEntries) {
    std::vector<std::string> ids = {"P1", "P2", "P3", "P4"};
    // Daniel has the letters in the middle, anna at the start, Bob not at all, and the fourth
    // entry has no name yet.
    menu->addBackendFriends(&ids, {"Daniel", "anna", "Bob", ""});
    engine->runFrames(1);
    // Both matching names hold these letters in lower case, so a comparison that minded case would
    // hide all four entries.
    filter("AN");
    EXPECT_TRUE(entry(0).activeSelf());
    EXPECT_TRUE(entry(1).activeSelf());
    EXPECT_FALSE(entry(2).activeSelf());
    EXPECT_FALSE(entry(3).activeSelf());
    // An empty filter brings Bob back, which shows that the fourth entry is held back by its
    // missing name and not by the filter text.
    filter("");
    EXPECT_TRUE(entry(2).activeSelf());
    EXPECT_FALSE(entry(3).activeSelf()) << "an entry whose name has not arrived stays hidden";
}

TEST_F(FriendsMenuTest, RemovingAsksFirstAndHidesOnlyThatEntryOnceTheBackendAgrees) {
    std::vector<std::string> removed;
    std::function<void()> confirmRemoval;
    // Stands in for the backend: it notes the id and keeps the callback without running it, so the
    // test decides when the answer comes. It refers to locals of this test and must not be called
    // after the test body ends.
    FriendsState::of(*engine).removeFriend = [&](const std::string& id, std::function<void()> done) {
        removed.push_back(id);
        confirmRemoval = done;
    };
    std::vector<std::string> ids = {"P1", "P2"};
    menu->addBackendFriends(&ids, {"Ann", "Bob"});
    engine->runFrames(1);

    // The second entry is clicked, so code that always removed the first would report P1 and fail
    // below.
    entry(1).transform().find("DeleteFriend")->gameObject().getComponent<Button>()->click();
    EXPECT_TRUE(menu->confirmDialog->activeSelf());
    EXPECT_EQ(menu->confirmDialogText->getComponent<Text>()->text, "Remove Bob from your friends?");
    EXPECT_TRUE(removed.empty()) << "nothing is removed before the confirmation";

    menu->confirmDialogButton->getComponent<Button>()->click();
    // Comparing the whole list checks both the id and that it was asked for just once. It is an
    // ASSERT because the callback run below is set only if the hook was called.
    ASSERT_EQ(removed, std::vector<std::string>{"P2"});
    EXPECT_FALSE(menu->confirmDialog->activeSelf()) << "the confirmation closes its dialog";
    EXPECT_TRUE(entry(1).activeSelf()) << "still shown until the backend answers";
    confirmRemoval();
    EXPECT_FALSE(entry(1).activeSelf());
    EXPECT_TRUE(entry(0).activeSelf());
}

TEST_F(FriendsMenuTest, ChallengeButtonPreparesTheTableChoiceForThatFriend) {
    std::vector<std::string> ids = {"P1"};
    menu->addBackendFriends(&ids, {"Ann"});
    engine->runFrames(1);
    entry(0).transform().find("InviteFriendButton")->gameObject().getComponent<Button>()->click();
    EXPECT_TRUE(MatchState::of(*engine).inviteFriendActivated);
    // The id and the flag are kept in state reached through the engine, so they outlast the
    // entries, which are gone by the next check.
    EXPECT_EQ(FriendsState::of(*engine).challengedFriendID, "P1");
    EXPECT_TRUE(menu->friendsObjects.empty()) << "the screen closed";
}

}  // namespace
}  // namespace bs
