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

namespace services {
struct BackendError;
struct PlayerDataRecord;
}  // namespace services

class OnlineSessionManager : public Component, public services::RoomListener {
public:
    /// Name of the survivor object that carries the manager.
    static constexpr const char* kObjectName = "OnlineSessionManager";
    /// Key of the protected store that binds the custom-id account to this device.
    static constexpr const char* kDeviceSecretKey = "DeviceSecret";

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
    /// Guest play: a generated name as the custom id.
    void loginAsGuest();
    /// Signs in with the remembered custom id, if there is one.
    void DelayLogin();
    /// Asks the backend for the room-service token; connects on the answer.
    void GetRoomServiceToken();
    /// Reads the own player data into the profile; then the menu once the
    /// room service is in its lobby.
    void getPlayerDataRequest();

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
    void requestOpponentData(const std::string& opponentId, bool owner);
    void startGameScene();
    void beginRematch();
    bool listening_ = false;
    bool waitingForStart_ = false;
    bool menuRequested_ = false;
    bool rematchAsked_ = false;
    bool opponentAskedRematch_ = false;
    bool inMatch_ = false;
    std::vector<std::pair<std::uint8_t, protocol::EventContent>> earlyMatchEvents_;
};

}  // namespace bs
