#pragma once
// OnlineSessionManager: the one component that talks to the backend and the
// room service for the signed-in player. It lives on a survivor object from
// the start scene until sign-out, and runs the way from sign-in to a match:
// sign-in and the player's data, the room-service token and connection, the
// random search at a table, the opponent's data, the start handshake (the
// cue choice 199 and the owner's rack 198) and the match scene; then the
// rematch handshake of the game-over screen.
//
// The screens drive it through its public methods and follow it through the
// hooks below; the headless bot drives it the same way. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/services/room_listener.h"

namespace bs {

class StartScriptController;

namespace services {
struct BackendError;
struct PlayerDataRecord;
}  // namespace services

class OnlineSessionManager : public Component, public services::RoomListener {
public:
    /// Name of the survivor object that carries the manager.
    static constexpr const char* kObjectName = "OnlineSessionManager";
    /// Texts of the start screen's answers.
    static constexpr const char* kInvalidInput = "Invalid input specified";
    static constexpr const char* kEmailTaken = "Email already registered";
    static constexpr const char* kResetSent = "Email sent to your address. Check your inbox";
    static constexpr const char* kResetUnknown = "Account with specified email doesn't exist";
    static constexpr const char* kServerUnreachable = "Could not reach the game server. Check your connection and try again.";
    static constexpr const char* kNameTaken = "This name is already played on another device. Choose another name.";
    static constexpr const char* kSignInFailed = "The game server did not let you in. Try again later.";

    /// The manager of `engine`, made (on a survivor object) when there is none.
    /// OnlineServices must be open.
    static OnlineSessionManager& create(Engine& engine);
    static OnlineSessionManager* find(Engine& engine);

    // ---- state -------------------------------------------------------------
    std::string backendPlayerId;
    bool roomOwner = false;
    bool opponentReady = false;
    bool imReady = false;
    bool isInLobby = false;
    bool isInMaster = false;
    std::string authToken;
    /// The opponent's data has arrived (and whether the match is refused for it).
    bool foundPlayer = false;
    bool playerRejected = false;
    /// The waiting screen is up (pause notices 141/142 count only then).
    bool waitingScreenShown = false;
    /// Room-service application id sent when the token is asked for.
    std::string roomServiceAppId = "breakshot-rooms";

    // ---- hooks for the screens (and the headless bot) -------------------------
    std::function<void()> onSignedIn;        ///< sign-in done, token on its way
    std::function<void()> onSignInFailed;    ///< the connection-lost dialog's moment
    /// Registration and password reset answers (the start screen's lines).
    std::function<void(const std::string&)> onRegisterMessage;
    std::function<void(const std::string&)> onResetMessage;
    std::function<void()> onMenuReady;       ///< player data read, room service in its lobby
    std::function<void()> onOpponentFound;   ///< foundPlayer became true
    std::function<void()> onOpponentLeft;    ///< the other player left the room
    std::function<void()> onRematchAgreed;   ///< both asked: the match scene reloads
    std::function<void()> onOpponentLeftGameOver;  ///< 194: no rematch with this one
    std::function<void(bool)> onOpponentPaused;     ///< 141 (true) / 142 (false) on the waiting screen
    std::function<void()> onDisconnected;    ///< the room service is gone for good

    // ---- sign-in -------------------------------------------------------------
    /// Custom-id sign-in (an account is made when there is none), bound to this
    /// device's secret from the protected store.
    void Login(const std::string& customId);
    /// Guest play: a generated name ("Guest" and six digits) as the custom id.
    void loginAsGuest();
    /// Signs in with the remembered custom id, if there is one.
    void DelayLogin();
    /// Whether DelayLogin would sign in (a custom id is remembered).
    bool hasRememberedSignIn();
    /// Runs DelayLogin 0.1 s from now when there is a remembered sign-in;
    /// returns whether it will.
    bool startAutomaticSignIn();
    /// E-mail sign-in. A remembered address and password (from an earlier
    /// e-mail sign-in) are used instead of the ones given.
    void LoginWithEmailAccount(const std::string& email, const std::string& password);
    /// Registration of an e-mail account; the input is checked first
    /// ("Invalid input specified").
    void RegisterNewAccountWithID(const std::string& email, const std::string& password,
                                  const std::string& nickname);
    /// Sends the account-recovery e-mail of `email`.
    void resetPassword(const std::string& email);
    /// The menu's sign-out: revokes the session at the backend, leaves the
    /// room service, deletes every stored key and secret, and brings back the
    /// start scene (this manager goes with the old scene).
    void signOut();
    /// Asks the backend for the room-service token; connects on the answer.
    void GetRoomServiceToken();
    /// Reads the own player data into the profile; then the menu once the
    /// room service is in its lobby.
    void getPlayerDataRequest();

    // ---- social sign-in ------------------------------------------------------------
    /// The backend's sign-in with the social network's access token
    /// (`accessToken` is a secret: never logged). A new account takes the
    /// profile's name (the network's first name); every account records
    /// the social id and the profile's picture address. Goes on like Login:
    /// the player data, the room service and the menu; a refusal shows the
    /// start screen's connection-lost dialog.
    void LoginWithSocial(const std::string& accessToken, const std::string& socialId);

    // ---- sign-in by web-wallet account ------------------------------------------
    /// Custom-id sign-in under the wallet user name `userName`, showing the web
    /// account's `walletToken` as the proof (the backend asks the wallet server);
    /// a new game account is also bound to this device's secret. Goes on like
    /// Login: the player data, the room service and the menu.
    void LoginWithWallet(const std::string& userName, const std::string& walletToken);

    // ---- chat -------------------------------------------------------------------
    /// Puts the chat side (online::OnlineChat) on this object, when it has
    /// none, and connects it. Run when the room-service token arrives.
    void startChat();
    /// The chat is subscribed: the player data is read again and the menu
    /// follows through the menu step; a match in play stays where it is.
    void onChatSubscribed();

    // ---- matchmaking ----------------------------------------------------------
    /// Joins a random room of MatchState::tableNumber (creates one when none is open).
    void JoinRoomAndStartGame();
    /// The end of the waiting screen: this side is ready; sends 199 with the cue.
    void startGame();
    /// Leaves the current room (the match state is reset when the room is left).
    void leaveRoom();
    /// The game-over screen's rematch: sends 195; the scene reloads once both asked.
    void requestRematch();
    /// The game-over screen's way back to the menu: sends 194 and leaves the room.
    void leaveGameOver();
    /// Signs out locally after the room service dropped the connection.
    void switchUser();

    // ---- engine callbacks ------------------------------------------------------
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // ---- room notifications -----------------------------------------------------
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnJoinRandomFailed(protocol::RoomError error, const std::string& message) override;
    void OnCreatedRoom() override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const services::RoomPlayer& player) override;
    void OnPlayerLeftRoom(const services::RoomPlayer& player, protocol::LeaveReason reason) override;
    void OnEvent(std::uint8_t code, const protocol::EventContent& content, int senderId) override;
    void OnDisconnected(protocol::DisconnectCause cause, const std::string& message) override;

    /// Match events that arrived after this side chose to load the match scene
    /// and before the scene's room link listens; the link takes them once the
    /// scene is up, so an early strike of the other side is not lost.
    std::vector<std::pair<std::uint8_t, protocol::EventContent>> takeEarlyMatchEvents();

    /// The opponent's name from its player data, by the rules of the waiting
    /// screen (`owner`: this side created the room); sets found/rejected.
    void applyOpponentData(const std::map<std::string, services::PlayerDataRecord>& data, bool owner);

private:
    void onBackendError(const services::BackendError& error);
    // ---- sign-in ----
    void loginWithCustomId(const std::string& customId, int guestTriesLeft);
    void signedInWithCustomId(const std::string& customId, bool newlyCreated);
    void signedInWithSocial(const std::string& socialId, bool newlyCreated);
    /// `registered`: a new account named `nickname`; else an existing one
    /// whose name comes with its player data.
    void signedInWithEmail(const std::string& email, const std::string& password, bool registered,
                           const std::string& nickname);
    /// A step of the sign-in failed: the hook, and the start screen's dialog.
    void signInFailed(const services::BackendError& error);
    std::string deviceSecret();
    std::string drawGuestName();
    void showSplash();
    /// The start screen of the current scene, or null (the menu, a match, the bot).
    StartScriptController* startScreen();
    void requestOpponentData(const std::string& opponentId, bool owner);
    /// The menu is the active scene already: the menu step does not load it
    /// again (that would close the waiting screen or the friends screen).
    bool menuIsUp();
    void startGameScene();
    void beginRematch();
    bool listening_ = false;
    bool waitingForStart_ = false;
    bool menuRequested_ = false;
    bool rematchAsked_ = false;
    bool opponentAskedRematch_ = false;
    bool inMatch_ = false;
    /// The name read from the player data replaces the profile's (e-mail
    /// accounts, and custom ids whose display name was changed).
    bool nameFromData_ = false;
    std::vector<std::pair<std::uint8_t, protocol::EventContent>> earlyMatchEvents_;
};

}  // namespace bs
