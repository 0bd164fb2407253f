#pragma once
// The session's chat side: the connection to the chat service (reconnected
// at once whenever it drops), the friends list with presence, and the
// challenge messages between two friends. Lives on the survivor object of
// the OnlineSessionManager and takes its identity from it; installs what the
// friends screen asks of the services (FriendsState).

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/services/chat_listener.h"

namespace bs {
class OnlineSessionManager;
}

namespace bs::online {

struct InvitationMessage;

class OnlineChat : public Component, public services::ChatListener {
public:
    /// Chat application id sent at connection.
    std::string chatServiceAppId = "breakshot-chat";
    /// Set by a scene when the friends list is loaded already.
    bool alreadyGotFriends = false;

    /// The identity: the backend id and the service token (a secret: never logged).
    /// Taken from the OnlineSessionManager when it has them.
    std::string backendPlayerId;
    std::string authToken;

    // ---- hooks for the screens (each may be unset) -----------------------------
    /// Opens the waiting screen (own name and picture) without a back button.
    std::function<void()> showWaitingScreen;
    /// The challenger withdrew: the waiting screen ends with the cannot-play notice.
    std::function<void(const std::string& challengerId)> onChallengeWithdrawn;
    /// The not-enough-coins dialog.
    std::function<void()> showNotEnoughCoins;
    /// Subscribed to the channel: the player is online (the menu's moment).
    std::function<void()> onOnline;

    void connectToChat();
    void GetBackendFriends();
    /// Sends the challenge ("stake;table") and opens the private room.
    void challengeFriend(const std::string& friendId, const std::string& message);
    /// Sends one challenge message to `to`; false when the chat is not connected.
    bool sendInvitation(const std::string& to, const InvitationMessage& message);
    /// Joins (or makes) the private room of a challenge: hidden, two players.
    void joinChallengeRoom(const std::string& roomName);
    /// Joins the room by name (the challenger is normally in it already).
    void joinRoomByName(const std::string& roomName);

    /// The chat is up and subscribed.
    bool online() const { return online_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // ChatListener
    void OnConnected() override;
    void OnDisconnected(const std::string& reason) override;
    void OnSubscribed(const std::vector<std::string>& channels) override;
    void OnPrivateMessage(const std::string& sender, const std::string& message,
                          const std::string& receiver) override;
    void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                        const std::string& message) override;

private:
    void installFriendsHooks();
    void takeIdentity();
    OnlineSessionManager* session();
    bool online_ = false;
    bool reconnect_ = false;
};

}  // namespace bs::online
