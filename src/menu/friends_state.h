#pragma once
// The friends side of the game that outlives the menu: who is registered for
// presence and their last status, the friend a challenge is being prepared
// for, and the services the friends screen asks for (installed by the online
// layer, which owns the connections). One per engine: FriendsState::of(engine).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bs {

class Engine;
class Texture;

struct FriendsState {
    static FriendsState& of(Engine& engine);

    /// Backend ids registered with the chat service for presence.
    std::vector<std::string> friendsIDForStatus;
    /// [backend id, status number in decimal], one entry per friend heard of.
    std::vector<std::pair<std::string, std::string>> friendsStatuses;
    /// The friend the table choice will challenge.
    std::string challengedFriendID;

    // ---- what the screens ask of the services; each may be unset ----------------
    using PlayerData = std::map<std::string, std::string>;
    /// Public player data of a backend id; `done` only on success.
    std::function<void(const std::string& id, std::function<void(const PlayerData&)> done)> getPlayerData;
    /// Removes a backend friend; `done` only on success.
    std::function<void(const std::string& id, std::function<void()> done)> removeFriend;
    /// Adds a backend friend; `done` only on success.
    std::function<void(const std::string& id, std::function<void()> done)> addFriend;
    /// The backend ids of the friends list (social friends included); `done` only on success.
    std::function<void(std::function<void(const std::vector<std::string>&)> done)> friendIds;
    /// Downloads and decodes a picture; `done` only when one arrived.
    std::function<void(const std::string& url, std::function<void(std::shared_ptr<Texture>)> done)> loadPicture;
    /// A social user's square 92x92 picture; `done` only when one arrived.
    std::function<void(const std::string& socialId, std::function<void(std::shared_ptr<Texture>)> done)>
        loadSocialPicture;
    /// Sends a social invitation to one recipient; `done(true)` once it was
    /// delivered and rewarded, `done(false)` when cancelled or refused.
    std::function<void(const std::string& socialId, std::function<void(bool)> done)> inviteFriend;
    /// The backend id of the other player of the current room ("" outside one).
    std::function<std::string()> opponentId;
    /// The friends button: reads the friends list into the friends screen and
    /// follows their presence. Unset (no chat side), the screen opens empty.
    std::function<void()> loadFriends;
    /// Sends the challenge: the friend's backend id and "stake;table".
    std::function<void(const std::string& id, const std::string& message)> challengeFriend;
};

}  // namespace bs
