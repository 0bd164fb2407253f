/*
 * Runs one player's online session, from sign-in through matchmaking to the start of a match.
 * Every successful sign-in leads to GetRoomServiceToken, which connects the room client, reads the
 * player's data and starts the chat. Many answers and room events only set flags; Update combines
 * them and opens the menu or the match scene once they agree, so they need not arrive in a fixed
 * order. The creator of a room is its owner and supplies the rack, while the other side waits for
 * it. Match facts are shared through MatchState, the player's own through Profile.
 */
#include "online/online_session_manager.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "match/match_event_sender.h"
#include "match/match_state.h"
#include "menu/clear_stored_prefs.h"
#include "menu/start_script_controller.h"
#include "online/match_room_link.h"
#include "online/online_chat.h"
#include "online/online_services.h"
#include "online/registration_check.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/secure_store.h"
#include "platform/services/backend_client.h"
#include "platform/services/backend_error.h"
#include "platform/services/room_client.h"
#include "protocol/event_code.h"
#include "table/spawn_balls_script.h"

namespace bs {

namespace {

using protocol::EventCode;
using protocol::EventContent;

constexpr const char* kAppVersion = "1.0";
/// Seconds a paused app keeps its seat while a search or a match runs.
constexpr double kSearchBackgroundTimeout = 45.0;
/// A whole shot's stream is far below this; a flood is not kept.
constexpr std::size_t kMaxEarlyMatchEvents = 4096;

// The whole text must be one number: "", "7 " and "7x" are refused, and so is a value outside the
// range of int. `out` may be changed even when the result is false, so it must not point straight
// into the profile.
bool parseInt(const std::string& s, int& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

/// "'3';'1';'2';'0'" → 3, 1, 2, 0 (quotes dropped); false unless four numbers.
bool parseUsedCue(const std::string& text, int (&out)[4]) {
    // Starts with one empty part; a semicolon opens the next and quotes are skipped. Fields after
    // the fourth are ignored, so "3;1;2;0;9" reads as 3, 1, 2, 0. On false, `out` may be partly
    // filled and must not be used.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ';') parts.emplace_back();
        else if (c != '\'') parts.back() += c;
    }
    if (parts.size() < 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!parseInt(parts[static_cast<size_t>(i)], out[i])) return false;
    return true;
}

void setActiveRef(const Ref<GameObject>& obj, bool on) {
    if (GameObject* o = obj.get()) o->setActive(on);
}

// Returns null for a missing key, but a pointer to an empty string for a key stored with an empty
// value, so callers that need text test both. The pointer leads into `data` and is valid only as
// long as that map.
const std::string* valueOf(const std::map<std::string, services::PlayerDataRecord>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second.value;
}

}  // namespace

// Calling this again returns the existing manager, so there is one per engine as long as it is
// made here. The object is kept across scene loads because the session spans the start, menu and
// match scenes.
OnlineSessionManager& OnlineSessionManager::create(Engine& engine) {
    if (OnlineSessionManager* m = find(engine)) return *m;
    GameObject& go = engine.createObject(kObjectName);
    auto& m = go.addComponent<OnlineSessionManager>();
    engine.DontDestroyOnLoad(go);
    return m;
}

OnlineSessionManager* OnlineSessionManager::find(Engine& engine) {
    GameObject* go = engine.find(kObjectName);
    return go ? go->getComponent<OnlineSessionManager>() : nullptr;
}

// ---- life ---------------------------------------------------------------------

void OnlineSessionManager::Awake() {
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (!net.isOpen()) {
        log::error("online session without services", kObjectName);
        return;
    }
    net.rooms().addCallbackTarget(this);
    // Zero is the setting outside a search or match. JoinRoomAndStartGame raises it to
    // kSearchBackgroundTimeout, and OnLeftRoom puts it back to zero.
    net.rooms().setBackgroundTimeout(0);
    // Remembers that the callback target is registered. OnDestroy and signOut test it, so a
    // manager that never registered, or has already been removed, is not removed again.
    listening_ = true;
}

void OnlineSessionManager::OnDestroy() {
    if (!listening_) return;
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (net.isOpen()) net.rooms().removeCallbackTarget(this);
    listening_ = false;
}

void OnlineSessionManager::Update() {
    // The menu needs three things that finish independently: the player data (menuRequested_), the
    // master connection and the lobby. Testing them each frame makes their order irrelevant, and
    // clearing the request first gives one opening per request.
    if (menuRequested_ && isInMaster && isInLobby) {
        menuRequested_ = false;
        // A hook that is set takes over the opening completely. Without one the scene is loaded,
        // except when it is already active: the chat's subscription asks for the player data
        // again, and that must not reload a menu in use.
        if (onMenuReady) onMenuReady();
        else if (!menuIsUp()) engine().loadScene("Menu");
    }
    // Either side may be ready first, since both startGame and the ReadyWithCue event set
    // waitingForStart_. The owner can start as soon as both are ready; the other side also needs
    // the owner's rack, or its match scene would come up without ball positions.
    if (waitingForStart_ && opponentReady && imReady) {
        const MatchState& gm = MatchState::of(engine());
        if (roomOwner || gm.receivedInitPositions) startGameScene();
    }
}

void OnlineSessionManager::OnApplicationPause(bool paused) {
    online::OnlineServices& net = online::OnlineServices::of(engine());
    if (!net.isOpen()) return;
    // The match scene sends its own notices (151/152); the waiting screen's
    // are this manager's, and only matter while the other player is there.
    if (waitingScreenShown && net.rooms().inRoom() && !inMatch_) {
        net.rooms().raiseEvent(protocol::toByte(paused ? EventCode::OpponentPausedWaiting
                                                       : EventCode::OpponentResumedWaiting),
                               EventContent(std::int32_t{1}));
        // Sends the notice now instead of leaving it queued, because a paused app may not get
        // another frame to send it in. For the same reason the client is told of the pause only
        // afterwards.
        net.rooms().sendOutgoingCommands();
    }
    net.rooms().OnApplicationPause(paused);
}

void OnlineSessionManager::onBackendError(const services::BackendError& error) {
    log::error("backend", error.error + ": " + error.errorMessage);
}

// ---- sign-in --------------------------------------------------------------------
// Nothing here logs a password, a device secret or a token: only player ids
// and the backend's error codes go to the log.

namespace {

/// Guest names are drawn again when one is already bound to another device.
constexpr int kGuestNameTries = 3;

}  // namespace

// Null when no start screen exists in the loaded scenes. OnDisconnected and getPlayerDataRequest
// also use this as the test for a sign-in that is still in progress.
StartScriptController* OnlineSessionManager::startScreen() {
    return engine().findObjectOfType<StartScriptController>();
}

void OnlineSessionManager::showSplash() {
    if (StartScriptController* s = startScreen()) s->showSplash();
}

std::string OnlineSessionManager::deviceSecret() {
    // The device secret binds custom-id accounts to this device; it lives in
    // the protected store only.
    SecureStore& secrets = engine().secureStore();
    // The same secret must be sent at each sign-in, or the backend would see another device. A new
    // one is therefore made only when none is stored; if it can't be stored, that is logged and it
    // still serves this sign-in.
    std::string secret = secrets.get(ClearStoredPrefs::kDeviceSecretKey).value_or("");
    if (secret.empty()) {
        secret = services::BackendClient::newDeviceSecret();
        if (!secrets.put(ClearStoredPrefs::kDeviceSecretKey, secret)) log::warn("device secret not stored", kObjectName);
    }
    return secret;
}

void OnlineSessionManager::signInFailed(const services::BackendError& error) {
    onBackendError(error);
    if (onSignInFailed) onSignInFailed();
    StartScriptController* screen = startScreen();
    if (!screen) return;
    // Status 0 stands for no answer at all, so the player reads that the server can't be reached.
    // InvalidCredentials means here that the name is bound to another device's secret. The log
    // entry and the hook above come first and don't depend on a start screen.
    if (error.httpStatus == 0) screen->showConnectionLost(kServerUnreachable);
    else if (error.error == "InvalidCredentials") screen->showConnectionLost(kNameTaken);
    else screen->showConnectionLost(kSignInFailed);
}

// Zero tries: a name that was chosen or remembered must not be swapped for a drawn guest name when
// the backend refuses it.
void OnlineSessionManager::Login(const std::string& customId) { loginWithCustomId(customId, 0); }

void OnlineSessionManager::loginWithCustomId(const std::string& customId, int guestTriesLeft) {
    // The answer may arrive after this manager was destroyed. The callbacks therefore hold a Ref
    // instead of `this` and give up when it resolves to null; the other backend requests of this
    // class follow the same pattern.
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().loginWithCustomId(
        customId, true, deviceSecret(),
        [self, customId](services::LoginResult r) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            // Set before the follow-up step, because that step logs the id and starts the token
            // request, whose answer uses it as the room identity.
            m->backendPlayerId = r.playerId;
            m->signedInWithCustomId(customId, r.newlyCreated);
        },
        [self, guestTriesLeft](const services::BackendError& err) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            // A drawn guest name that another device already plays: draw again.
            if (guestTriesLeft > 0 && err.error == "InvalidCredentials") {
                // The counter falls by one with each redraw. loginAsGuest starts with 3, so up to
                // four names are sent, the first and three redrawn ones; at 0 the refusal goes to
                // signInFailed like any other.
                m->loginWithCustomId(m->drawGuestName(), guestTriesLeft - 1);
                return;
            }
            m->signInFailed(err);
        });
}

// ---- social sign-in -----------------------------------------------------------------

void OnlineSessionManager::LoginWithSocial(const std::string& accessToken, const std::string& socialId) {
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().loginWithSocialToken(
        accessToken, true,
        [self, socialId](services::LoginResult r) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            m->backendPlayerId = r.playerId;
            m->signedInWithSocial(socialId, r.newlyCreated);
        },
        [self](const services::BackendError& err) {
            if (OnlineSessionManager* m = self.get()) m->signInFailed(err);
        });
}

void OnlineSessionManager::signedInWithSocial(const std::string& socialId, bool newlyCreated) {
    Engine& e = engine();
    services::BackendClient& backend = online::OnlineServices::of(e).backend();
    Profile& me = Profile::of(e);
    // Friends read a social account's name by its backend id.
    backend.updateDisplayName(backendPlayerId, [] {}, [](const services::BackendError&) {});
    // LoggedType is stored at the backend because opponents read it: applyOpponentData rejects a
    // player whose data lacks it. PlayerName is sent only for a new account, so an existing
    // account's chosen name is not overwritten.
    std::map<std::string, std::string> data{{"LoggedType", "Social"}, {"SocialID", socialId}};
    if (newlyCreated) data.emplace("PlayerName", me.name);
    data.emplace("PlayerAvatarUrl", me.avatarUrl);
    backend.updatePlayerData(data, [] {}, [](const services::BackendError& err) {
        log::warn("social sign-in: player data not written", err.error);
    });
    // An account of earlier days keeps the name it has.
    nameFromData_ = !newlyCreated;
    // The profile is marked, the splash shown and the hook called before the token is requested,
    // so listeners of onSignedIn run while the room service is not yet connected.
    me.signedIn = true;
    KeyValueStore& prefs = e.keyValueStore();
    prefs.setString("LoggedType", "Social");
    if (!prefs.save()) log::warn("sign-in not remembered", kObjectName);
    log::info(newlyCreated ? "registered (social)" : "signed in (social)", backendPlayerId);
    showSplash();
    if (onSignedIn) onSignedIn();
    GetRoomServiceToken();
}

// ---- sign-in by web-wallet account ---------------------------------------------

void OnlineSessionManager::LoginWithWallet(const std::string& userName, const std::string& walletToken) {
    // Uses the custom-id sign-in with the wallet token added, and ends in the same
    // signedInWithCustomId. A refusal is reported at once, since the user name is fixed and no
    // other can be drawn for it.
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().loginWithCustomId(
        userName, true, deviceSecret(),
        [self, userName](services::LoginResult r) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            m->backendPlayerId = r.playerId;
            m->signedInWithCustomId(userName, r.newlyCreated);
        },
        [self](const services::BackendError& err) {
            if (OnlineSessionManager* m = self.get()) m->signInFailed(err);
        },
        walletToken);
}

void OnlineSessionManager::signedInWithCustomId(const std::string& customId, bool newlyCreated) {
    Engine& e = engine();
    services::BackendClient& backend = online::OnlineServices::of(e).backend();
    KeyValueStore& prefs = e.keyValueStore();
    // This entry is what hasRememberedSignIn and DelayLogin look for at the next start. Without it
    // the player would not be signed in automatically.
    prefs.setString("GuestPlayerName", customId);
    // A new account is named after its custom id. An existing one keeps the
    // display name it has (a changed name must survive the next sign-in):
    // its "PlayerName" is read back with the rest of the player data.
    std::map<std::string, std::string> data{{"LoggedType", "Guest"}};
    if (newlyCreated) {
        backend.updateDisplayName(customId, [] {}, [](const services::BackendError&) {});
        data.emplace("PlayerName", customId);
    }
    backend.updatePlayerData(data, [] {}, [](const services::BackendError&) {});
    nameFromData_ = !newlyCreated;
    Profile& me = Profile::of(e);
    // For an existing account this is only a provisional name. nameFromData_ is set above, so
    // getPlayerDataRequest replaces it with the stored "PlayerName", or writes this one back if
    // none is stored.
    me.name = customId;
    me.signedIn = true;
    prefs.setString("LoggedType", "Guest");
    if (!prefs.save()) log::warn("sign-in not remembered", kObjectName);
    log::info("signed in", backendPlayerId);
    showSplash();
    if (onSignedIn) onSignedIn();
    GetRoomServiceToken();
}

std::string OnlineSessionManager::drawGuestName() {
    char buf[32];
    // The number is padded to six digits, so a draw of 42 gives "Guest000042". Names may repeat;
    // loginWithCustomId redraws when one belongs to another device.
    std::snprintf(buf, sizeof buf, "Guest%06d", engine().random().range(0, 1000000));
    return buf;
}

void OnlineSessionManager::loginAsGuest() {
    // A guest is a new player: a fresh name and, unless this device already
    // has one, a fresh device secret.
    loginWithCustomId(drawGuestName(), kGuestNameTries);
}

bool OnlineSessionManager::hasRememberedSignIn() {
    return !engine().keyValueStore().getString("GuestPlayerName", "").empty();
}

// True means only that an attempt is scheduled, not that it succeeded; a failure shows up later
// through signInFailed. False tells the caller that no name is remembered and the player has to
// choose a way to sign in.
bool OnlineSessionManager::startAutomaticSignIn() {
    if (!hasRememberedSignIn()) return false;
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    after(0.1f, [self] {
        if (OnlineSessionManager* m = self.get()) m->DelayLogin();
    });
    return true;
}

void OnlineSessionManager::DelayLogin() {
    // The name is read again here, as the stored values may have been cleared during the short
    // delay. In that case nothing is sent.
    const std::string name = engine().keyValueStore().getString("GuestPlayerName", "");
    if (name.empty()) return;
    // A web-wallet sign-in is remembered with its token: on a second device
    // the game account is bound to the first one's secret, not this one's.
    const std::string walletToken = engine().secureStore().get(ClearStoredPrefs::kWalletTokenKey).value_or("");
    if (!walletToken.empty()) LoginWithWallet(name, walletToken);
    else Login(name);
}

void OnlineSessionManager::LoginWithEmailAccount(const std::string& email, const std::string& password) {
    Engine& e = engine();
    if (StartScriptController* s = startScreen()) setActiveRef(s->loginInvalidEmailorPassword, false);
    // Remembered credentials win over the dialog's fields.
    std::string useEmail = email, usePassword = password;
    const std::string storedEmail = e.keyValueStore().getString("email_account", "");
    const std::optional<std::string> storedPassword = e.secureStore().get(ClearStoredPrefs::kPasswordKey);
    // Both halves must be present and not empty. A stored address without its password, or the
    // reverse, is ignored and the dialog's fields are used.
    const bool remembered = !storedEmail.empty() && storedPassword && !storedPassword->empty();
    if (remembered) {
        useEmail = storedEmail;
        usePassword = *storedPassword;
    }
    if (useEmail.empty() || usePassword.empty()) {
        if (StartScriptController* s = startScreen()) s->showLoginRefused();
        return;
    }
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(e).backend().loginWithEmail(
        useEmail, usePassword,
        [self, useEmail, usePassword](services::LoginResult r) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            // What is passed on is the pair that was actually sent, which may be the remembered
            // one and not what was typed, so signedInWithEmail stores credentials the backend has
            // just accepted.
            m->backendPlayerId = r.playerId;
            m->signedInWithEmail(useEmail, usePassword, r.newlyCreated, {});
        },
        [self, remembered](const services::BackendError& err) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            // Only remembered credentials are forgotten, and only when the backend refused them as
            // wrong. A mistyped entry has nothing stored to erase, and a server out of reach must
            // not cost the player a good password.
            if (err.error == "InvalidEmailOrPassword" && remembered) {
                // The password was changed elsewhere: forget the remembered
                // one, or no typed password could ever be tried again.
                m->engine().keyValueStore().deleteKey("email_account");
                m->engine().keyValueStore().save();
                m->engine().secureStore().erase(ClearStoredPrefs::kPasswordKey);
            }
            if (StartScriptController* s = m->startScreen()) s->showLoginRefused();
            m->signInFailed(err);
        });
}

void OnlineSessionManager::RegisterNewAccountWithID(const std::string& email, const std::string& password,
                                                    const std::string& nickname) {
    // Shows a text through the hook and on the start screen, whichever is there. It captures
    // `this`, so the backend callback below may call it only after its Ref has shown that the
    // manager still lives.
    auto message = [this](const std::string& text) {
        if (onRegisterMessage) onRegisterMessage(text);
        if (StartScriptController* s = startScreen()) s->showRegisterMessage(text);
    };
    if (StartScriptController* s = startScreen()) setActiveRef(s->registerInvalidInput, false);
    // Input that fails the local check is answered with a message at once, and no request goes to
    // the backend.
    if (!online::isValidRegistration(email, password, nickname)) {
        message(kInvalidInput);
        return;
    }
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().registerEmailAccount(
        email, password,
        [self, email, password, nickname](services::LoginResult r) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            m->backendPlayerId = r.playerId;
            m->signedInWithEmail(email, password, true, nickname);
        },
        [self, message](const services::BackendError& err) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            m->onBackendError(err);
            // A taken address belongs to the registration form, so it is shown there as a form
            // message and not through signInFailed.
            if (err.error == "EmailAddressNotAvailable") message(kEmailTaken);
            // No answer at all is a server out of reach, not a refusal.
            else if (err.httpStatus == 0) m->signInFailed(err);
        });
}

void OnlineSessionManager::signedInWithEmail(const std::string& email, const std::string& password,
                                             bool registered, const std::string& nickname) {
    Engine& e = engine();
    KeyValueStore& prefs = e.keyValueStore();
    // LoginWithEmailAccount reads this address together with the protected password. Both have to
    // be written for the next sign-in to use them instead of the dialog's fields.
    prefs.setString("email_account", email);
    // The password only ever goes to the protected store.
    if (!e.secureStore().put(ClearStoredPrefs::kPasswordKey, password))
        log::warn("password not remembered", kObjectName);
    prefs.setString("LoggedType", "EmailAccount");
    if (!prefs.save()) log::warn("sign-in not remembered", kObjectName);
    Profile& me = Profile::of(e);
    me.signedIn = true;
    services::BackendClient& backend = online::OnlineServices::of(e).backend();
    // A fresh registration knows its name already and publishes it. An ordinary sign-in has no
    // nickname to offer, so it leaves the name to the player data that is read after the token
    // arrives.
    if (registered) {
        me.name = nickname;
        nameFromData_ = false;
        backend.updateDisplayName(backendPlayerId, [] {}, [](const services::BackendError&) {});
        backend.updatePlayerData({{"LoggedType", "EmailAccount"}, {"PlayerName", nickname}}, [] {},
                                 [](const services::BackendError&) {});
    } else {
        nameFromData_ = true;
    }
    log::info(registered ? "registered" : "signed in", backendPlayerId);
    if (StartScriptController* s = startScreen()) setActiveRef(s->loginCanvas, false);
    showSplash();
    if (onSignedIn) onSignedIn();
    GetRoomServiceToken();
}

void OnlineSessionManager::resetPassword(const std::string& email) {
    // Captures `this` like the helper in the registration, so both answers below test the Ref
    // before they use it.
    auto message = [this](const std::string& text) {
        if (onResetMessage) onResetMessage(text);
        if (StartScriptController* s = startScreen()) s->showResetMessage(text);
    };
    if (StartScriptController* s = startScreen()) setActiveRef(s->resetPasswordInformationText, false);
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().sendAccountRecoveryEmail(
        email,
        [self, message] {
            if (self.get()) message(kResetSent);
        },
        [self, message](const services::BackendError& err) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            m->onBackendError(err);
            message(kResetUnknown);
        });
}

void OnlineSessionManager::signOut() {
    Engine& e = engine();
    online::OnlineServices& net = online::OnlineServices::of(e);
    if (net.isOpen()) {
        // Revoked at the backend, with the room and chat tokens issued under it.
        net.backend().signOut([] {}, [](const services::BackendError&) {});
        // This manager stops listening before the disconnect. Otherwise its own OnDisconnected
        // could take the wanted sign-out for a lost connection and report it or switch the user a
        // second time. Clearing listening_ keeps OnDestroy from removing the target again.
        if (listening_) net.rooms().removeCallbackTarget(this);
        listening_ = false;
        net.rooms().disconnect();
    }
    // Removes the remembered sign-in as well, so the start scene loaded below finds no name to
    // sign in with automatically. switchUser differs in this: it keeps the stored values.
    ClearStoredPrefs::clearAll(e);
    Profile::of(e) = Profile{};
    MatchState& gm = MatchState::of(e);
    gm.resetAllData();
    gm.eventSender.reset();
    // The object lives on until the end of the frame, so the identity is emptied by hand. A
    // player-data answer that still arrives finds an empty id and is dropped.
    backendPlayerId.clear();
    authToken.clear();
    log::info("signed out", kObjectName);
    if (e.hasScene("LoginSplash")) e.loadScene("LoginSplash");
    e.destroy(gameObject());
}

// The point where all kinds of sign-in meet. One token serves both the room service and the chat;
// if it can't be had, the whole sign-in counts as failed.
void OnlineSessionManager::GetRoomServiceToken() {
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().getServiceToken(
        roomServiceAppId,
        [self](std::string token) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            services::RoomClient& rooms = online::OnlineServices::of(m->engine()).rooms();
            // Identity and nickname must be in place before the connection is opened. The nickname
            // is the backend id, not the display name, because the other player uses it to look up
            // this player's data.
            rooms.setAuthValues(m->backendPlayerId, token);
            rooms.setNickName(m->backendPlayerId);
            rooms.connectUsingSettings(kAppVersion);
            // Moved only now, after the room client has received it, since the local token is
            // unusable afterwards. It must precede startChat, which copies authToken to the chat.
            m->authToken = std::move(token);
            m->getPlayerDataRequest();
            m->startChat();
        },
        [self](const services::BackendError& err) {
            if (OnlineSessionManager* m = self.get()) m->signInFailed(err);
        });
}

void OnlineSessionManager::getPlayerDataRequest() {
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().getPlayerData(
        "",
        [self](std::map<std::string, services::PlayerDataRecord> data) {
            OnlineSessionManager* m = self.get();
            // Signed out meanwhile (the manager goes at the frame's end): the
            // answer must not bring the old player's coins back.
            if (!m || m->backendPlayerId.empty()) return;
            Profile& me = Profile::of(m->engine());
            // A missing or unreadable entry counts as no coins: "250" gives 250, while "2.5" or an
            // empty text gives 0.
            int coins = 0;
            if (const std::string* v = valueOf(data, "Coins"); v && parseInt(*v, coins)) me.coinsCount = coins;
            else me.coinsCount = 0;
            int cue[4];
            // A text that doesn't parse leaves the cue in the profile as it was. The values go
            // through a local array, so a partly read cue never reaches the profile.
            if (const std::string* v = valueOf(data, "UsedCue"); v && parseUsedCue(*v, cue)) {
                me.cueIndex = cue[0];
                me.cuePower = cue[1];
                me.cueAim = cue[2];
                me.cueTime = cue[3];
            }
            // The two lists are treated differently: an empty "Chats" entry keeps the profile's
            // present value, while an empty "Cues" entry is copied. A missing entry changes
            // neither.
            if (const std::string* v = valueOf(data, "Chats"); v && !v->empty()) me.ownedChats = *v;
            if (const std::string* v = valueOf(data, "Cues")) me.ownedCues = *v;
            if (m->nameFromData_) {
                // A missing or empty entry leaves the name as it is, and the
                // name is written back: opponents refuse a player without one.
                if (const std::string* v = valueOf(data, "PlayerName"); v && !v->empty()) me.name = *v;
                else if (!me.name.empty())
                    online::OnlineServices::of(m->engine()).backend().updatePlayerData(
                        {{"PlayerName", me.name}}, [] {}, [](const services::BackendError&) {});
                // The name is taken once per sign-in. Later reads, such as the one after a chat
                // subscription, leave alone a name that was changed in the menu meanwhile.
                m->nameFromData_ = false;
            }
            // Only a request: Update opens the menu when the master connection and the lobby are
            // there too.
            m->menuRequested_ = true;
        },
        [self](const services::BackendError& err) {
            OnlineSessionManager* m = self.get();
            if (!m) return;
            // Still on the start screen, the sign-in has not finished: say so.
            if (m->startScreen()) m->signInFailed(err);
            else m->onBackendError(err);
        });
}

// ---- matchmaking ------------------------------------------------------------------

void OnlineSessionManager::JoinRoomAndStartGame() {
    // Everything left over from an earlier search is cleared before the new one begins. An old
    // ready flag could start a match with a player who isn't ready, and an old rejection would be
    // reported for the next opponent.
    foundPlayer = playerRejected = false;
    opponentReady = imReady = false;
    rematchAsked_ = opponentAskedRematch_ = false;
    waitingForStart_ = false;
    inMatch_ = false;
    MatchState& gm = MatchState::of(engine());
    // An old rack has to go as well: if receivedInitPositions stayed set, the joining side would
    // pass Update's test before this match's rack arrived.
    gm.receivedInitPositions = false;
    gm.initPositions.clear();
    services::RoomClient& rooms = online::OnlineServices::of(engine()).rooms();
    rooms.setBackgroundTimeout(kSearchBackgroundTimeout);
    // Asks for a room of the same table that still waits for a player. Keys and value types have
    // to match those that OnJoinRandomFailed gives to a new room.
    rooms.joinRandomRoom({{"tbl", EventContent(std::int32_t{gm.tableNumber})}, {"isAvailable", EventContent(true)}});
}

void OnlineSessionManager::OnJoinRandomFailed(protocol::RoomError, const std::string&) {
    // Nobody waits at this table: open a room and wait for someone.
    services::RoomOptions o;
    o.maxPlayers = 2;
    o.isVisible = true;
    o.customRoomProperties = {{"tbl", EventContent(std::int32_t{MatchState::of(engine()).tableNumber})},
                              {"isAvailable", EventContent(true)}};
    // Names the two properties that the random search filters on. A change of keys has to be made
    // here, in the properties above and in JoinRoomAndStartGame together.
    o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
    online::OnlineServices::of(engine()).rooms().createRoom("", o);
}

void OnlineSessionManager::OnConnectedToMaster() {
    // Master and lobby are recorded separately because Update waits for both. The lobby is joined
    // from here, so a new connection goes through the same two steps.
    isInMaster = true;
    online::OnlineServices::of(engine()).rooms().joinLobby();
}

void OnlineSessionManager::OnJoinedLobby() { isInLobby = true; }

void OnlineSessionManager::OnCreatedRoom() {
    log::info("room created", online::OnlineServices::of(engine()).rooms().roomName());
    // OnJoinedRoom tells the creator from a guest by this flag, so it has to be set before that
    // callback runs for the new room.
    roomOwner = true;
    MatchState::of(engine()).roomOwner = true;
}

void OnlineSessionManager::OnJoinedRoom() {
    log::info("room joined", online::OnlineServices::of(engine()).rooms().roomName());
    MatchState& gm = MatchState::of(engine());
    gm.avatarOpponent.reset();
    gm.offlineMode = false;
    if (roomOwner) return;  // the owner waits for the other player
    gm.roomOwner = false;
    // The guest comes into a room where the owner already waits, so it looks the owner up in the
    // player list. The owner learns of the guest in OnPlayerEnteredRoom instead. The nickname
    // passed on is the other player's backend id.
    for (const services::RoomPlayer& p : online::OnlineServices::of(engine()).rooms().playerList()) {
        if (!p.isLocal) requestOpponentData(p.nickName, false);
    }
}

void OnlineSessionManager::OnPlayerEnteredRoom(const services::RoomPlayer& player) {
    // Only the owner reacts: it closes the room to searches and looks up the newcomer. A guest has
    // requested its opponent's data in OnJoinedRoom.
    if (!roomOwner) return;
    // The room stops matching random searches as soon as it is full.
    online::OnlineServices::of(engine()).rooms().setRoomProperties({{"isAvailable", EventContent(false)}});
    requestOpponentData(player.nickName, true);
}

void OnlineSessionManager::requestOpponentData(const std::string& opponentId, bool owner) {
    const Ref<OnlineSessionManager> self = Ref<OnlineSessionManager>::from(this);
    online::OnlineServices::of(engine()).backend().getPlayerData(
        opponentId,
        [self, owner](std::map<std::string, services::PlayerDataRecord> data) {
            if (OnlineSessionManager* m = self.get()) m->applyOpponentData(data, owner);
        },
        [](const services::BackendError&) {});  // the waiting screen stays without an opponent
}

void OnlineSessionManager::applyOpponentData(const std::map<std::string, services::PlayerDataRecord>& data,
                                             bool owner) {
    MatchState& gm = MatchState::of(engine());
    // Decides name and acceptance. Without "LoggedType" the opponent is rejected even if a name is
    // stored. A social account without a name gets a placeholder and is accepted; another type
    // without a name gets a placeholder and is rejected. `owner` only selects which placeholder is
    // used.
    const std::string* type = valueOf(data, "LoggedType");
    const std::string* name = valueOf(data, "PlayerName");
    if (!type) {
        gm.nameOpponent = "Guest453678";
        playerRejected = true;
    } else if (*type == "Social") {
        gm.nameOpponent = name ? *name : "Guest857643";
        gm.avatarOpponent.reset();
    } else if (name) {
        gm.nameOpponent = *name;
    } else {
        gm.nameOpponent = owner ? "Guest675824" : "Guest568253";
        playerRejected = true;
    }
    foundPlayer = true;
    // Called for a rejected opponent too; listeners have to read playerRejected, which is set
    // above, to tell the two cases apart.
    if (onOpponentFound) onOpponentFound();
}

void OnlineSessionManager::startGame() {
    if (!online::OnlineServices::of(engine()).rooms().inRoom()) {
        log::warn("ready without a room", backendPlayerId);
        return;
    }
    const Profile& me = Profile::of(engine());
    imReady = true;
    waitingForStart_ = true;
    // Cue index and cue time travel as one text: index 3 and time 0 are sent as "3-0". OnEvent
    // splits it at the first dash on the other side.
    online::OnlineServices::of(engine()).rooms().raiseEvent(
        protocol::toByte(EventCode::ReadyWithCue),
        EventContent(std::to_string(me.cueIndex) + "-" + std::to_string(me.cueTime)));
}

void OnlineSessionManager::startGameScene() {
    // Events kept for an earlier match must not reach the new scene. Clearing comes before
    // inMatch_ is set, and from then on OnEvent collects again until the match scene has its own
    // listener.
    earlyMatchEvents_.clear();
    opponentReady = imReady = false;
    waitingForStart_ = false;
    waitingScreenShown = false;
    inMatch_ = true;
    MatchState& gm = MatchState::of(engine());
    gm.offlineMode = false;
    // The match scene takes the role from MatchState, so it is copied before the scene is loaded.
    gm.roomOwner = roomOwner;
    engine().loadScene("GameScene");
}

void OnlineSessionManager::leaveRoom() {
    services::RoomClient& rooms = online::OnlineServices::of(engine()).rooms();
    if (rooms.inRoom()) rooms.leaveRoom();
}

void OnlineSessionManager::OnLeftRoom() {
    earlyMatchEvents_.clear();
    // Ownership ends with the room. Left set, it would make the next OnJoinedRoom return early as
    // if this side had created the room, and the opponent would never be looked up.
    roomOwner = false;
    inMatch_ = false;
    waitingForStart_ = false;
    MatchState& gm = MatchState::of(engine());
    gm.roomOwner = false;
    gm.resetAllData();
    online::OnlineServices::of(engine()).rooms().setBackgroundTimeout(0);
}

void OnlineSessionManager::OnPlayerLeftRoom(const services::RoomPlayer&, protocol::LeaveReason) {
    MatchState::of(engine()).opponentDisconnected = true;
    // Stops Update from starting a match with nobody on the other side. The disconnect is noted in
    // MatchState before the listener is called, so the listener can already read it.
    waitingForStart_ = false;
    if (onOpponentLeft) onOpponentLeft();
}

void OnlineSessionManager::requestRematch() {
    services::RoomClient& rooms = online::OnlineServices::of(engine()).rooms();
    if (!rooms.inRoom()) return;
    // A rematch starts when both have asked, in either order. If A asks first, A waits; when B
    // asks, B begins at once and B's event makes A begin in OnEvent.
    rematchAsked_ = true;
    rooms.raiseEvent(protocol::toByte(EventCode::RematchRequest), EventContent(std::int32_t{1}));
    if (opponentAskedRematch_) beginRematch();
}

void OnlineSessionManager::beginRematch() {
    // Both requests are used up here, so the next rematch again needs a fresh yes from each side.
    rematchAsked_ = opponentAskedRematch_ = false;
    MatchState& gm = MatchState::of(engine());
    gm.resetAllData();
    gm.iWon = gm.iLost = false;
    // The owner racks again; the other side waits for the new rack.
    if (!roomOwner) {
        gm.initPositions.clear();
        gm.receivedInitPositions = false;
    }
    if (onRematchAgreed) onRematchAgreed();
    // Starts without the wait for the rack that Update applies to a first match. On the guest's
    // side the rack may therefore arrive after the scene is up, and OnEvent then hands it to the
    // scene's SpawnBallsScript.
    startGameScene();
}

void OnlineSessionManager::leaveGameOver() {
    services::RoomClient& rooms = online::OnlineServices::of(engine()).rooms();
    if (rooms.inRoom()) {
        // The notice has to go out before the room is left, since events are raised to the players
        // of the current room.
        rooms.raiseEvent(protocol::toByte(EventCode::LeftGameOver), EventContent(std::int32_t{1}));
        rooms.leaveRoom();
    }
}

void OnlineSessionManager::OnEvent(std::uint8_t code, const protocol::EventContent& content, int) {
    MatchState& gm = MatchState::of(engine());
    switch (static_cast<EventCode>(code)) {
    case EventCode::ReadyWithCue: {
        const std::string* text = content.asText();
        // A payload that is not text, has no dash or doesn't hold two whole numbers is dropped
        // entirely. Both values are parsed before MatchState is touched, so half a message changes
        // nothing.
        if (!text) return;
        const auto dash = text->find('-');
        int cue = 0, time = 0;
        if (dash == std::string::npos || !parseInt(text->substr(0, dash), cue) ||
            !parseInt(text->substr(dash + 1), time))
            return;
        gm.opponentCueIndex = cue;
        gm.opponentCueTime = time;
        opponentReady = true;
        // Set here as well as in startGame, so the match can start whichever player was ready
        // first.
        waitingForStart_ = true;
        break;
    }
    case EventCode::Rack: {
        if (roomOwner) return;  // only the owner racks
        const auto* rack = content.asVectorArray();
        // A vector array of the wrong length is ignored. A payload of another type is stored as an
        // empty rack and still counts as received.
        if (rack && rack->size() != static_cast<size_t>(protocol::kRackVectors)) return;
        gm.initPositions = rack ? *rack : std::vector<glm::vec3>{};
        gm.receivedInitPositions = true;
        // A rematch's rack arrives after the match scene came up.
        if (inMatch_) {
            if (SpawnBallsScript* spawn = engine().findObjectOfType<SpawnBallsScript>()) spawn->placeReceivedRack();
        }
        break;
    }
    case EventCode::OpponentPausedWaiting:
    case EventCode::OpponentResumedWaiting:
        // Matters only on the waiting screen: in a match these notices are ignored, as the match
        // scene has its own codes for pausing.
        if (waitingScreenShown && !inMatch_ && onOpponentPaused)
            onOpponentPaused(static_cast<EventCode>(code) == EventCode::OpponentPausedWaiting);
        break;
    case EventCode::RematchRequest:
        opponentAskedRematch_ = true;
        if (rematchAsked_) beginRematch();
        break;
    case EventCode::LeftGameOver:
        // An opponent who has left the result screen no longer wants a rematch. Without this, a
        // later requestRematch would start a match against nobody.
        opponentAskedRematch_ = false;
        if (onOpponentLeftGameOver) onOpponentLeftGameOver();
        break;
    default:
        // The match scene's; kept while that scene is still on its way.
        if (inMatch_ && code < protocol::kFirstReservedEventCode && !engine().findObjectOfType<MatchRoomLink>(true)) {
            // When the store is full, the oldest events stay and new ones are dropped, so what the
            // scene replays is an unbroken beginning of the stream.
            if (earlyMatchEvents_.size() < kMaxEarlyMatchEvents) earlyMatchEvents_.emplace_back(code, content);
            else log::warn("too many match events before the match scene, dropped", static_cast<int>(code));
        }
        break;
    }
}

std::vector<std::pair<std::uint8_t, protocol::EventContent>> OnlineSessionManager::takeEarlyMatchEvents() {
    // Hands over the kept events in order of arrival and leaves the store empty, so no event is
    // delivered twice.
    return std::exchange(earlyMatchEvents_, {});
}

void OnlineSessionManager::OnDisconnected(protocol::DisconnectCause, const std::string& message) {
    log::warn("room service gone", message);
    // Without these resets Update could open the menu on a connection that no longer exists. They
    // are set again by OnConnectedToMaster and OnJoinedLobby.
    isInMaster = isInLobby = false;
    inMatch_ = false;
    // An installed handler decides alone what happens. Without one, a loss during sign-in is
    // reported on the start screen, and at any other time the player is taken back to the start
    // scene.
    if (onDisconnected) {
        onDisconnected();
    } else if (startScreen()) {
        // Still signing in: reloading the start scene would sign in again at
        // once, for ever, while the room service stays out of reach.
        menuRequested_ = false;
        // Status 0 makes signInFailed show the text for an unreachable server, the same as for a
        // backend that gives no answer.
        signInFailed(services::BackendError{0, "RoomServiceUnreachable", message});
    } else {
        switchUser();
    }
}

void OnlineSessionManager::switchUser() {
    Engine& e = engine();
    // Resets the player and the match in memory but, unlike signOut, neither revokes the session
    // nor clears the stored sign-in, so the start scene can sign the same player in again.
    Profile::of(e) = Profile{};
    MatchState& gm = MatchState::of(e);
    gm.resetAllData();
    // MatchState belongs to the engine and outlives this manager, so the sender of the ended
    // session has to be dropped by hand.
    gm.eventSender.reset();
    if (e.hasScene("LoginSplash")) e.loadScene("LoginSplash");
    e.destroy(gameObject());
}

// ---- chat -----------------------------------------------------------------------------
// The chat side lives on this object beside the manager; it takes the
// backend id and the service token from here.

void OnlineSessionManager::startChat() {
    // A chat component from an earlier call is used again, so a second token doesn't put two of
    // them on the object. The identity is copied before connecting, because the connection is made
    // with it.
    auto* chat = gameObject().getComponent<online::OnlineChat>();
    if (!chat) chat = &gameObject().addComponent<online::OnlineChat>();
    chat->backendPlayerId = backendPlayerId;
    chat->authToken = authToken;
    chat->connectToChat();
}

void OnlineSessionManager::onChatSubscribed() {
    // A reconnection of the chat in the middle of a match does not take the
    // player out of it.
    if (inMatch_) return;
    // Reads the player's data again, which also refreshes coins and cues. The answer asks for the
    // menu once more, and Update loads it only if it isn't already up.
    getPlayerDataRequest();
}

bool OnlineSessionManager::menuIsUp() { return engine().activeScene().name() == "Menu"; }

}  // namespace bs
