/*
 * Builds the friends screen from copies of two entry templates and keeps them in friendsObjects,
 * which name updates, presence, the filter and the closing all walk. Loading, inviting, removing
 * and pictures go through optional hooks in FriendsState; their answers may come late, so
 * callbacks test their references before touching an object. A challenge takes two steps:
 * ChallengeFriend stores the friend's id and opens the table choice, then challengeAtTable reads
 * that id and sends the fee and table.
 */
#include "menu/friends_menu.h"

#include <algorithm>
#include <cctype>

#include "match/match_state.h"
#include "menu/friend_entry.h"
#include "menu/friends_state.h"
#include "menu/init_menu_script.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

namespace {

constexpr float kPicturePixelsPerUnit = 32.f;

// Gives null when the entry has no such child; childButton and setName then skip their part, so a
// template may leave a button or label out.
GameObject* child(GameObject& entry, const char* name) {
    auto* t = entry.transform().find(name);
    return t ? &t->gameObject() : nullptr;
}

Button* childButton(GameObject& entry, const char* name) {
    auto* c = child(entry, name);
    return c ? c->getComponent<Button>() : nullptr;
}

void setName(GameObject& entry, const std::string& name) {
    if (auto* c = child(entry, "FriendName"))
        if (auto* t = c->getComponent<Text>()) t->text = name;
}

Ref<GameObject> avatarOf(GameObject& entry) {
    return Ref<GameObject>::from(child(entry, "FriendAvatar"));
}

// The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
// and bytes of non-ASCII names are negative where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

void FriendsMenu::Awake() {}

std::string FriendsMenu::entryName(const GameObject& entry) {
    auto* c = entry.transform().find("FriendName");
    if (!c) return {};
    auto* t = c->gameObject().getComponent<Text>();
    return t ? t->text : std::string();
}

// The prototype is dereferenced unchecked, so callers test the template first. The copy is
// switched on explicitly because the template itself may be kept hidden.
GameObject& FriendsMenu::copyTemplate(const Ref<GameObject>& prototype) {
    GameObject& e = engine().instantiate(*prototype, list ? &list->transform() : nullptr);
    e.transform().setLocalScale({1.f, 1.f, 1.f});
    e.setActive(true);
    return e;
}

void FriendsMenu::scrollToTop() {
    GameObject* mask = engine().find(kScrollName);
    if (!mask) return;
    if (auto* s = mask->getComponent<ScrollRect>()) s->setNormalizedPosition({0.f, 1.f});
}

void FriendsMenu::addBackendFriends(const std::vector<std::string>* ids, const std::vector<std::string>& names,
                                    const std::vector<std::string>&) {
    // Starting from an empty list makes entry i belong to ids[i], which updateName's index relies
    // on. This only forgets the references; the objects are destroyed in hideFriends, which
    // openFriends runs before asking for the list.
    friendsObjects.clear();
    if (friendsMenu) friendsMenu->setActive(true);
    if (mainMenu) mainMenu->setActive(false);
    if (!ids || !friendTemplate2) return;
    for (std::size_t i = 0; i < ids->size(); ++i) {
        const std::string id = (*ids)[i];
        // names may be shorter than ids: with three ids and one name, entries 1 and 2 are built
        // nameless and stay hidden until updateName reaches them.
        const std::string name = i < names.size() ? names[i] : std::string();
        GameObject& e = copyTemplate(friendTemplate2);
        setName(e, name);
        if (auto* fe = e.getComponent<FriendEntry>()) fe->backendID = id;
        auto entry = Ref<GameObject>::from(&e);
        if (auto* b = childButton(e, "InviteFriendButton")) {
            b->onClick.removeAllListeners();
            // The id is captured by value because the loop's string is gone by the time of a
            // click, and alive tells whether the menu behind the raw this still exists.
            b->onClick.addListener([this, alive = ref(), id] {
                if (alive) ChallengeFriend(id);
            });
        }
        if (auto* b = childButton(e, "DeleteFriend")) {
            b->onClick.removeAllListeners();
            b->onClick.addListener([this, alive = ref(), id, name, entry] {
                if (alive) RemoveFriend(id, name, entry);
            });
        }
        getFriendImageUrl(id, avatarOf(e));
        friendsObjects.push_back(entry);
        // The name arrives later through updateName.
        if (name.empty()) e.setActive(false);
    }
}

void FriendsMenu::updateName(int index, const std::string& text, const std::string&) {
    // Names come in after the list was built, so the screen may have been closed meanwhile: an
    // index past the end or an entry already gone is ignored.
    if (index < 0 || index >= static_cast<int>(friendsObjects.size())) return;
    auto& e = friendsObjects[static_cast<std::size_t>(index)];
    if (!e) return;
    e->setActive(true);
    setName(*e, text);
}

// The search goes on after a match, so several entries with the same id are all updated. Entries
// without a FriendEntry are passed over.
void FriendsMenu::updateFriendStatus(int status, const std::string& id) {
    for (auto& e : friendsObjects) {
        if (!e) continue;
        auto* fe = e->getComponent<FriendEntry>();
        if (fe && fe->backendID == id) fe->showStatus(status);
    }
}

// Appends to the entries already there instead of replacing them. Null names just open the screen;
// an id missing from a shorter list becomes an empty string, and a missing picture leaves the
// template's.
void FriendsMenu::showFriends(const std::vector<std::string>* names, const std::vector<std::string>* ids,
                              const std::vector<std::string>* pictureUrls) {
    if (friendsMenu) friendsMenu->setActive(true);
    if (mainMenu) mainMenu->setActive(false);
    if (names && friendTemplate) {
        const auto& friends = FriendsState::of(engine()).friendsStatuses;
        for (std::size_t i = 0; i < names->size(); ++i) {
            const std::string id = ids && i < ids->size() ? (*ids)[i] : std::string();
            GameObject& e = copyTemplate(friendTemplate);
            setName(e, (*names)[i]);
            if (auto* b = childButton(e, "InviteFriendButton")) {
                b->onClick.removeAllListeners();
                b->onClick.addListener([this, alive = ref(), id] {
                    if (alive) InviteFriend(id);
                });
            }
            if (pictureUrls && i < pictureUrls->size()) loadImage((*pictureUrls)[i], avatarOf(e));
            friendsObjects.push_back(Ref<GameObject>::from(&e));
            // Only a stored status of "2" is passed on; otherwise the lamp stays as the template
            // has it. This has to follow the push_back, since updateFriendStatus looks for the id
            // in friendsObjects.
            auto it = std::find_if(friends.begin(), friends.end(), [&](const auto& p) { return p.first == id; });
            if (it != friends.end() && it->second == "2") updateFriendStatus(2, id);
        }
    }
    scrollToTop();
}

// An empty name adds no entry, but the list still scrolls to the top.
void FriendsMenu::AddSocialFriend(const std::string& name, const std::string& id, const std::string& pictureUrl) {
    if (!name.empty() && friendTemplate) {
        GameObject& e = copyTemplate(friendTemplate);
        setName(e, name);
        if (auto* b = childButton(e, "InviteFriendButton")) {
            b->onClick.removeAllListeners();
            b->onClick.addListener([this, alive = ref(), id] {
                if (alive) InviteFriend(id);
            });
        }
        friendsObjects.push_back(Ref<GameObject>::from(&e));
        loadImage(pictureUrl, avatarOf(e));
    }
    scrollToTop();
}

void FriendsMenu::hideFriends() {
    if (filterInputField)
        if (auto* f = filterInputField->getComponent<InputField>()) f->setText("");
    // The copies are reached through friendsObjects, so they are destroyed before it is cleared.
    for (auto& e : friendsObjects)
        if (e) engine().destroy(*e);
    friendsObjects.clear();
    if (friendsMenu) friendsMenu->setActive(false);
    if (mainMenu) mainMenu->setActive(true);
}

// Matches any part of the name, ignoring case: "an" keeps Anna and Jan and hides Bob. An empty
// filter is found in every name, so all named entries show again; a nameless one is never switched
// on here and goes on waiting for its name.
void FriendsMenu::FilterFriends() {
    std::string f;
    if (filterInputField)
        if (auto* in = filterInputField->getComponent<InputField>()) f = lower(in->text());
    for (auto& e : friendsObjects) {
        if (!e) continue;
        const std::string n = entryName(*e);
        if (!n.empty()) e->setActive(true);
        if (lower(n).find(f) == std::string::npos) e->setActive(false);
    }
    scrollToTop();
}

void FriendsMenu::InviteFriend(const std::string& id) {
    // The reward is the server's to give, once per delivered invitation.
    auto& hooks = FriendsState::of(engine());
    if (hooks.inviteFriend) hooks.inviteFriend(id, [](bool) {});
}

void FriendsMenu::ChallengeFriend(const std::string& id) {
    hideFriends();
    // Both values are set before the table choice opens, so they are in place when a table button
    // leads to challengeAtTable.
    MatchState::of(engine()).inviteFriendActivated = true;
    FriendsState::of(engine()).challengedFriendID = id;
    if (auto* menu = engine().findObjectOfType<InitMenuScript>(true)) menu->showSelectTableScene(true);
}

void FriendsMenu::openFriends() {
    // Entries of an earlier opening go first: the list is read anew each time.
    hideFriends();
    auto& hooks = FriendsState::of(engine());
    // Without a loader the screen still opens, with no entries.
    if (hooks.loadFriends) hooks.loadFriends();
    else showFriends(nullptr, nullptr, nullptr);
}

void FriendsMenu::challengeAtTable(Engine& e, int table, std::int64_t fee) {
    InitMenuScript* menu = e.findObjectOfType<InitMenuScript>(true);
    if (!menu) return;
    // The coins are checked before anything is stored, so a refusal leaves the table, the payout
    // and the open table choice as they were.
    if (Profile::of(e).coinsCount < fee) {
        menu->showNotEnoughCoins();
        return;
    }
    MatchState& gm = MatchState::of(e);
    gm.tableNumber = table;
    gm.payoutCoins = static_cast<std::int32_t>(fee);
    menu->backToMenuFromTableSelect();
    auto& hooks = FriendsState::of(e);
    // The message is fee, semicolon, table: a fee of 500 at table 2 gives "500;2". With no friend
    // chosen nothing is sent, though the menu has already gone back.
    if (hooks.challengeFriend && !hooks.challengedFriendID.empty())
        hooks.challengeFriend(hooks.challengedFriendID, std::to_string(fee) + ";" + std::to_string(table));
}

// The question takes the name from the entry's label, not from the parameter: the name captured
// when the button was set up may still have been empty, with updateName filling the label later.
void FriendsMenu::RemoveFriend(const std::string& id, const std::string&, Ref<GameObject> entry) {
    if (confirmDialog) confirmDialog->setActive(true);
    if (confirmDialogText && entry)
        if (auto* t = confirmDialogText->getComponent<Text>())
            t->text = "Remove " + entryName(*entry) + " from your friends?";
    if (confirmDialogButton)
        if (auto* b = confirmDialogButton->getComponent<Button>()) {
            // One dialog serves all entries. If the old listener stayed, confirming would also
            // remove a friend asked about earlier and not confirmed.
            b->onClick.removeAllListeners();
            b->onClick.addListener([this, alive = ref(), id, entry] {
                if (!alive) return;
                removeFriendRequest(id, entry);
                // The dialog's own closing goes with the listeners replaced above.
                if (confirmDialog) confirmDialog->setActive(false);
            });
        }
}

// The entry disappears only once the hook calls back. It is hidden, not taken out of
// friendsObjects, so the positions updateName uses do not shift; hideFriends destroys it with the
// others.
void FriendsMenu::removeFriendRequest(const std::string& id, Ref<GameObject> entry) {
    auto& hooks = FriendsState::of(engine());
    if (!hooks.removeFriend) return;
    hooks.removeFriend(id, [entry] {
        if (entry) entry->setActive(false);
    });
}

void FriendsMenu::getFriendImageUrl(const std::string& id, Ref<GameObject> imageObject) {
    auto& hooks = FriendsState::of(engine());
    if (!hooks.getPlayerData) return;
    hooks.getPlayerData(id, [this, alive = ref(), imageObject](const FriendsState::PlayerData& data) {
        if (!alive || !imageObject) return;
        imageObject->setActive(true);
        // Data without this key still switches the image object on, with the picture it already
        // has.
        if (auto it = data.find("PlayerAvatarUrl"); it != data.end()) loadImage(it->second, imageObject);
    });
}

void FriendsMenu::loadImage(const std::string& url, Ref<GameObject> imageObject) {
    auto& hooks = FriendsState::of(engine());
    if (!hooks.loadPicture || url.empty()) return;
    // The callback needs only the image object, so it holds no this and works even if the menu is
    // gone. A null texture leaves the old picture in place.
    hooks.loadPicture(url, [imageObject](std::shared_ptr<Texture> tex) {
        if (!imageObject || !tex) return;
        if (auto* img = imageObject->getComponent<Image>()) img->sprite = Sprite::fromTexture(tex, kPicturePixelsPerUnit);
    });
}

// Works like loadImage, but the hook finds the picture by the social id, so no address has to be
// known here.
void FriendsMenu::loadImageSocialID(const std::string& socialId, Ref<GameObject> imageObject) {
    auto& hooks = FriendsState::of(engine());
    if (!hooks.loadSocialPicture) return;
    hooks.loadSocialPicture(socialId, [imageObject](std::shared_ptr<Texture> tex) {
        if (!imageObject || !tex) return;
        if (auto* img = imageObject->getComponent<Image>()) img->sprite = Sprite::fromTexture(tex, kPicturePixelsPerUnit);
    });
}

}  // namespace bs
