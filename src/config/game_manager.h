#pragma once
// The match state: one record, shared by every part of the game, that lives
// from its first use until the process ends. Components read and write its
// fields directly; the only behaviour is the lazily made instance, the
// starting values and resetAllData().
//
// Conventions for the field types:
//  - a scene object or component is a generation-checked Ref that reads as
//    null once its scene is gone (never a raw pointer);
//  - a text that the design starts as "null" is an empty string;
//  - an array that starts as "null" is an empty vector (balls holds 16
//    entries once the rack is built, initPositions 15 once a rack arrived).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;
class Texture;
class AudioSource;
class InitMenuScript;
class FriendsMenu;
class GameControllerScript;
class SocialManager;
class CueController;
class ControlAvatars;
class ConnectionLostController;
class OnlineSessionManager;
class MatchEventSender;
namespace services {
class ChatClient;
}

class GameManager {
public:
    /// The one instance; made with the starting values on the first call and
    /// never replaced or destroyed. Main thread only.
    static GameManager& Instance();

    /// Returns the match part of the state to its starting values (see the
    /// definition for the exact list and order). Account fields, the table
    /// choice, the opponent's fields, iWon/iLost and the pocket call stay.
    void resetAllData();

    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // ---- Fields, in the design's order --------------------------------------
    bool offlineMode = false;
    float playerTime = 60.0f;  ///< seconds per turn
    bool readyToAnimateCoins = false;
    bool showTargetLines = false;
    bool callPocketBlack = false;
    bool callPocketAll = false;
    bool inviteFriendActivated = false;
    Ref<InitMenuScript> initMenuScript;
    std::string challengedFriendID;
    Ref<GameObject> tablesCanvas;
    bool stopTimer = false;
    bool ownSolids = false;
    bool playersHaveTypes = false;
    bool firstBallTouched = false;
    bool wasFault = false;
    bool validPot = false;
    std::int32_t validPotsCount = 0;
    std::string ownedCues = "'0'";
    std::string ownedChats = "";
    std::string faultMessage = "";
    Ref<FriendsMenu> friendsMenu;
    Ref<GameObject> matchPlayerObject;
    Ref<GameObject> backButtonMatchPlayers;
    Ref<GameObject> MatchPlayersCanvas;
    Ref<GameControllerScript> gameControllerScript;
    Ref<SocialManager> socialManager;
    Ref<GameObject> whiteBall;
    bool hasCueInHand = false;
    bool ballsStriked = false;
    /// Tags of the object balls that have touched a cushion (each once).
    std::vector<std::string> ballTouchBeforeStrike;
    Ref<GameObject> ballHand;
    bool iWon = false;
    bool iLost = false;
    bool calledPocket = false;
    std::int32_t solidPoted = 0;
    std::int32_t stripedPoted = 0;
    bool noTypesPotedStriped = false;
    bool noTypesPotedSolid = false;
    Ref<GameObject> usingCueText;
    std::int32_t ballTouchedBand = 0;
    bool receivedInitPositions = false;
    /// The room owner's rack: entry i is the world position of ball i+1.
    std::vector<glm::vec3> initPositions;
    /// All balls by index (0 = cue ball, n = ball n); empty until racked.
    std::vector<Ref<GameObject>> balls;
    bool logged = false;
    std::vector<std::string> friendsIDForStatus;
    std::string nameMy;
    std::shared_ptr<Texture> avatarMy;
    std::string avatarMyUrl;
    Ref<GameObject> dialog;
    std::string nameOpponent;
    std::shared_ptr<Texture> avatarOpponent;
    std::int32_t offlinePlayerTurn = 1;
    bool offlinePlayer1OwnSolid = true;
    std::string socialIdMy;
    bool playerDisconnected = false;
    Ref<GameObject> invitationDialog;
    /// The chat connection; shared with the session manager that opens it.
    std::shared_ptr<services::ChatClient> chatClient;
    std::int32_t coinsCount = 0;
    bool roomOwner = false;
    bool opponentDisconnected = false;
    Ref<CueController> cueController;
    Ref<GameObject> friendButtonMenu;
    Ref<GameObject> smallMenu;
    Ref<OnlineSessionManager> onlineSessionManager;
    float messageTime = 0.0f;  ///< engine time (s) of the last ball return
    std::int32_t tableNumber = 0;
    /// The match's shared sounds: [0] turn begins, [1] match begins, [2] foul,
    /// [3] game over. Empty outside a match.
    std::vector<Ref<AudioSource>> audioSources;
    std::int32_t calledPocketID = 0;
    Ref<GameObject> coinsTextMenu;
    Ref<GameObject> coinsTextShop;
    std::int32_t cueIndex = 0;
    std::int32_t cuePower = 0;
    std::int32_t cueAim = 0;
    std::int32_t cueTime = 0;
    std::vector<std::vector<std::string>> friendsStatuses;
    std::int32_t opponentCueIndex = 0;
    std::int32_t opponentCueTime = 0;
    Ref<ControlAvatars> controlAvatars;
    Ref<ConnectionLostController> connectionLost;
    bool opponentActive = true;
    std::int32_t payoutCoins = 15000000;

    // ---- Not part of the record's design ------------------------------------
    /// Where match events go (see match_event_sender.h). Installed by the room
    /// flow or a test; null means "nowhere". Shared, so a sender outlives a
    /// scene that still holds it.
    std::shared_ptr<MatchEventSender> eventSender;

private:
    GameManager() = default;
    static GameManager* instance;
};

}  // namespace bs
