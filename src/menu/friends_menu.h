#pragma once
// The friends screen of the menu: backend friends (name, avatar, presence,
// challenge and delete buttons) and, for a social sign-in, the invitable
// social friends (name, picture, invite button), with a filter by name.
// The entries are copies of two templates whose children are found by name:
// "FriendName" (Text), "FriendAvatar" (Image), "InviteFriendButton" and, in
// the backend-friend template, "DeleteFriend" (Buttons) and a FriendEntry.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Engine;
class GameObject;
class Image;
class Texture;

class FriendsMenu : public Component {
public:
    static constexpr const char* kScrollName = "FriendsMask";

    Ref<GameObject> list;             ///< the entries' parent (content of the scroll view)
    Ref<GameObject> friendTemplate;   ///< invitable-friend entry
    Ref<GameObject> friendTemplate2;  ///< backend-friend entry
    Ref<GameObject> friendsMenu;      ///< the friends screen
    Ref<GameObject> mainMenu;
    Ref<GameObject> filterInputField;     ///< carries an InputField
    Ref<GameObject> confirmDialog;
    Ref<GameObject> confirmDialogText;    ///< carries a Text
    Ref<GameObject> confirmDialogButton;  ///< carries a Button
    /// The entries on the screen, in creation order.
    std::vector<Ref<GameObject>> friendsObjects;

    /// Builds the backend entries (hidden until their name is known); the
    /// third list is not read.
    void addBackendFriends(const std::vector<std::string>* ids, const std::vector<std::string>& names,
                           const std::vector<std::string>& socialIds = {});
    /// Shows entry i under `text`; the id is not read.
    void updateName(int index, const std::string& text, const std::string& id = {});
    /// Presence lamp of every entry of that backend id: 0 offline, 2 online.
    void updateFriendStatus(int status, const std::string& id);
    /// Opens the screen, building invitable entries from the lists when given.
    void showFriends(const std::vector<std::string>* names, const std::vector<std::string>* ids,
                     const std::vector<std::string>* pictureUrls);
    void AddSocialFriend(const std::string& name, const std::string& id, const std::string& pictureUrl);
    void hideFriends();
    void FilterFriends();
    void InviteFriend(const std::string& id);
    void ChallengeFriend(const std::string& id);
    /// The menu's friends button: opens the screen and asks for the list.
    void openFriends();
    /// A table button while a challenge is being prepared: with enough coins
    /// for `fee`, back to the menu and the challenge goes to the friend chosen
    /// on the friends screen; otherwise the not-enough-coins dialog.
    static void challengeAtTable(Engine& engine, int table, std::int64_t fee);
    void RemoveFriend(const std::string& id, const std::string& name, Ref<GameObject> entry);
    void removeFriendRequest(const std::string& id, Ref<GameObject> entry);
    void getFriendImageUrl(const std::string& id, Ref<GameObject> imageObject);
    void loadImage(const std::string& url, Ref<GameObject> imageObject);
    void loadImageSocialID(const std::string& socialId, Ref<GameObject> imageObject);

    /// The "FriendName" text of an entry ("" when it has none).
    static std::string entryName(const GameObject& entry);

    void Awake() override;

private:
    GameObject& copyTemplate(const Ref<GameObject>& prototype);
    void scrollToTop();
};

}  // namespace bs
