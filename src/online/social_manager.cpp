/*
 * Carries a social login through to the backend sign-in. IDLogin asks the network, AuthCallback
 * records the user and raises the splash, the onLoggedIn hook normally starts
 * fetchProfileThenSignIn, and the name and then the picture address are fetched before
 * signInWithSocial hands the token to the session. The answers gathered on the way are kept in the
 * engine's Profile. Callbacks hold a ref() to the manager, so an answer that comes after it is
 * gone is dropped. The remaining methods switch canvases and dialogs and fill the friends list.
 */
#include "online/social_manager.h"

#include <spdlog/spdlog.h>

#include "match/match_state.h"
#include "menu/friends_menu.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/social_services.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/text.h"
#include "platform/frontend/picture_decoder.h"
#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"
#include "platform/services/social_client.h"

namespace bs::online {

namespace {

// An unset reference is skipped. The start screen's flow fills only splashCanvas and loginCanvas,
// so the dialog methods must cope with the others being empty.
void setActive(const Ref<GameObject>& obj, bool on) {
    if (obj) obj->setActive(on);
}

void clearInput(const Ref<GameObject>& obj) {
    if (!obj) return;
    if (auto* f = obj->getComponent<InputField>()) f->setText("");
}

/// `picture.data.url` of a graph answer: each step must be an object; a url
/// that is not text reads as empty. nullopt when a step is missing.
std::optional<std::string> pictureUrl(const net::Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto p = j.find("picture");
    if (p == j.end() || !p->is_object()) return std::nullopt;
    auto d = p->find("data");
    if (d == p->end() || !d->is_object()) return std::nullopt;
    // An empty address is still an answer: callers treat only nullopt as failure, so a player
    // whose url is missing goes on without a picture.
    return net::jsonString(*d, "url").value_or("");
}

}  // namespace

std::vector<InvitableFriend> invitableFriendsOf(const std::string& rawAnswer) {
    std::vector<InvitableFriend> out;
    auto j = net::parseJson(rawAnswer);
    if (!j || !j->is_object()) return out;
    auto data = j->find("data");
    if (data == j->end() || !data->is_array()) return out;
    for (const auto& e : *data) {
        auto url = pictureUrl(e);
        // The first malformed entry ends the list. With three entries of which the second has no
        // picture, only the first is returned. A missing name or id does not stop it and reads as
        // empty text.
        if (!url) break;
        out.push_back({net::jsonString(e, "name").value_or(""), net::jsonString(e, "id").value_or(""), *url});
    }
    return out;
}

SocialSession& SocialSession::of(Engine& engine) { return engine.state<SocialSession>(); }

OnlineSessionManager* SocialManager::session() { return OnlineSessionManager::find(engine()); }

// Null while the social services are closed, so callers test the result before each use.
services::SocialClient* SocialManager::client() {
    auto& s = SocialServices::of(engine());
    return s.isOpen() ? &s.social() : nullptr;
}

void SocialManager::Awake() {
    // Done before the session check, so the object survives scene loads even when the method
    // returns early below.
    engine().DontDestroyOnLoad(gameObject());
    GameObject* session = engine().find(OnlineSessionManager::kObjectName);
    if (!session) {
        spdlog::warn("social manager: no \"{}\" object; the social client stays off", OnlineSessionManager::kObjectName);
        return;
    }
    foundSessionObject_ = true;
    auto& state = SocialSession::of(engine());
    auto* c = client();
    // The flag belongs to the engine, not to this manager: one made after a sign-out finds it set
    // and does not initialise the client again. Without an open client it stays false, which
    // leaves the work to a later manager.
    if (!state.logged && c) {
        if (!c->isInitialized()) {
            c->init(
                [this, alive = ref()] {
                    if (!alive) return;
                    // The client is looked up again because the services may have been closed or
                    // reopened while initialisation was running.
                    if (auto* cl = client(); cl && cl->isInitialized()) cl->activateApp();
                },
                [this, alive = ref()](bool shown) {
                    if (alive) onOverlay(shown);
                });
        } else {
            c->activateApp();
        }
        // Set once initialisation has been requested, without waiting for its answer.
        state.logged = true;
    }
}

void SocialManager::Start() {
    // The friends menu is found through the scene when it is needed.
}

void SocialManager::onOverlay(bool gameShown) {
    // Goes back to the configured scale rather than to 1, so a game set to run at another speed
    // keeps it.
    engine().setTimeScale(gameShown ? engine().settings().timeScale : 0.f);
}

void SocialManager::SocialLogin() {
    if (LoggedIn) {
        if (OnlineSessionManager* m = session()) m->JoinRoomAndStartGame();
        return;
    }
    IDLogin();
}

void SocialManager::IDLogin() {
    if (LoggedIn) return;
    auto* c = client();
    if (!c) return;
    std::vector<std::string> perms(std::begin(kReadPermissions), std::end(kReadPermissions));
    c->logInWithReadPermissions(perms, [this, alive = ref()](services::SocialLoginResult r) {
        if (alive) AuthCallback(r);
    });
}

// The result passed in is ignored. The client's own login state decides, and the user id is taken
// from its access token.
void SocialManager::AuthCallback(const services::SocialLoginResult&) {
    auto* c = client();
    if (!c || !c->isLoggedIn()) return;  // cancelled or refused: the login screen stays
    Profile::of(engine()).socialId = c->currentAccessToken()->userId;
    auto& prefs = engine().keyValueStore();
    prefs.setString("LoggedType", "Social");
    prefs.save();
    // The canvases change before the hook runs, because the hook can report a failure at once, for
    // instance when the client is gone, and the splash must not come up after that.
    setActive(loginCanvas, false);
    setActive(splashCanvas, true);
    if (onLoggedIn) onLoggedIn();
}

void SocialManager::fetchProfileThenSignIn() {
    callApiToGetName([this, alive = ref()](bool named) {
        if (!alive) return;
        if (!named) {
            if (onSignInStepFailed) onSignInStepFailed();
            return;
        }
        // Only failure is handled here: on success getMyProfilePicture starts the backend sign-in
        // itself, so doing it here too would sign in twice.
        getMyProfilePicture({}, [this, alive](bool pictured) {
            if (alive && !pictured && onSignInStepFailed) onSignInStepFailed();
        });
    });
}

void SocialManager::getMyProfilePicture(const std::string&, std::function<void(bool)> done) {
    auto tell = [done](bool ok) {
        if (done) done(ok);
    };
    auto* c = client();
    if (!c) return tell(false);
    c->graph("/me?fields=picture.width(200).height(200)", [this, alive = ref(), tell](services::SocialGraphResult r) {
        if (!alive) return;
        if (!r.error.empty()) return tell(false);
        auto j = net::parseJson(r.rawResult);
        if (!j) return tell(false);
        auto url = pictureUrl(*j);
        if (!url) return tell(false);
        // The caller is told before the profile is filled, so `done` must not count on avatarUrl
        // being set yet.
        tell(true);
        Profile::of(engine()).avatarUrl = *url;
        spdlog::info("My avatar {}", *url);
        // Only starts the download. If it fails or the picture cannot be decoded, the avatar is
        // left as it was and the sign-in goes on.
        loadImageMy(*url);
        // The backend sign-in does not wait for the picture.
        if (loginWithSocial) loginWithSocial();
        else signInWithSocial();
    });
}

void SocialManager::callApiToGetName(std::function<void(bool)> done) {
    auto tell = [done](bool ok) {
        if (done) done(ok);
    };
    auto* c = client();
    if (!c) return tell(false);
    c->graph("me?fields=first_name", [this, alive = ref(), tell](services::SocialGraphResult r) {
        if (!alive) return;
        if (!r.error.empty() || !r.result) return tell(false);
        auto name = net::jsonString(*r.result, "first_name");
        // A missing first name counts as failure, which keeps fetchProfileThenSignIn from reaching
        // the picture and the sign-in.
        if (!name) return tell(false);
        Profile::of(engine()).name = *name;
        spdlog::info("My name {}", *name);
        tell(true);
    });
}

void SocialManager::getOpponentProfilePicture(const std::string& userID) {
    auto* c = client();
    if (!c) return;
    c->graph("/" + userID + "/picture?type=square&height=92&width=92",
             [this, alive = ref()](services::SocialGraphResult r) {
                 if (!alive || r.image.empty()) return;
                 auto tex = frontend::decodePicture(r.image);
                 if (!tex) return;
                 Profile::of(engine()).avatar = tex;
                 if (loginWithSocial) loginWithSocial();
                 else signInWithSocial();
             });
}

void SocialManager::loadImageMy(const std::string& url) {
    auto* c = client();
    if (!c || url.empty()) return;
    c->download(url, [this, alive = ref()](net::HttpResponseData res) {
        if (!alive || !res.ok()) return;
        if (auto tex = frontend::decodePicture(res.body)) Profile::of(engine()).avatar = tex;
    });
}

void SocialManager::getSocialInvitableFriends() {
    if (alreadyGotFriends) return;
    auto* c = client();
    if (!c) return;
    c->graph("/me/invitable_friends?limit=5000&fields=id,name,picture.width(100).height(100)",
             [this, alive = ref()](services::SocialGraphResult r) {
                 if (!alive || !r.error.empty()) return;
                 // Looked up when the answer arrives, not when it was asked for, since the menu
                 // may have come or gone in between. Without one the answer is dropped.
                 auto* menu = engine().findObjectOfType<FriendsMenu>(true);
                 if (!menu) return;
                 for (const auto& f : invitableFriendsOf(r.rawResult)) menu->AddSocialFriend(f.name, f.id, f.pictureUrl);
             });
}

void SocialManager::startRandomGame() {
    if (showWaitingScreen) showWaitingScreen();
    if (OnlineSessionManager* m = session()) m->JoinRoomAndStartGame();
}

void SocialManager::showLoadingCanvas() {
    setActive(loginCanvas, false);
    setActive(splashCanvas, true);
}

// Awake keeps the object across scene loads, so it has to be removed explicitly, as the sign-out
// does.
void SocialManager::destroy() { engine().destroy(gameObject()); }

void SocialManager::IDLoginButtonPressed() {
    setActive(loginCanvas, false);
    setActive(idLoginDialog, true);
}

void SocialManager::showRegisterDialog() {
    setActive(idLoginDialog, false);
    setActive(idRegisterDialog, true);
}

void SocialManager::showForgetPasswordDialog() {
    setActive(forgetPasswordDialog, true);
    setActive(idLoginDialog, false);
}

void SocialManager::CloseLoginDialog() {
    // The error line and both fields are reset on closing, so the dialog opens blank next time and
    // the typed password does not linger.
    setActive(loginInvalidEmailorPassword, false);
    clearInput(loginEmail);
    clearInput(loginPassword);
    setActive(loginCanvas, true);
    setActive(idLoginDialog, false);
}

void SocialManager::CloseRegisterDialog() {
    clearInput(regiterEmail);
    clearInput(registerPassword);
    clearInput(registerNickname);
    setActive(registerInvalidInput, false);
    setActive(loginCanvas, true);
    setActive(idRegisterDialog, false);
}

void SocialManager::CloseForgetPasswordDialog() {
    clearInput(resetPasswordEmail);
    setActive(resetPasswordInformationText, false);
    setActive(forgetPasswordDialog, false);
    setActive(loginCanvas, true);
}

// The backend's social sign-in goes through the session, like every other
// way in: the account is made on first sign-in with the social first name
// and picture, then the room service, the chat and the menu follow.
void SocialManager::signInWithSocial() {
    auto* c = client();
    OnlineSessionManager* m = session();
    if (!c || !c->isLoggedIn() || !m) {
        spdlog::warn("social sign-in: no social login or no session to sign in with");
        return;
    }
    // The token goes first and the user id second, both from the client's current login.
    m->LoginWithSocial(c->currentAccessToken()->token, c->currentAccessToken()->userId);
}

}  // namespace bs::online
