#pragma once
// The social network for the rest of the game: initialises its client once
// per process, logs in with the read permissions, fetches the player's first
// name and picture, hands over to the backend's social sign-in, fills the
// friends list with the invitable friends, and shows and hides the login
// screen's e-mail dialogs. Lives on the survivor object "SocialManager".

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {
class GameObject;
class InputField;
class OnlineSessionManager;
namespace services {
class SocialClient;
struct SocialLoginResult;
}  // namespace services
}  // namespace bs

namespace bs::online {

/// One invitable friend of the network's answer.
struct InvitableFriend {
    std::string name, id, pictureUrl;
};
/// The invitable friends of a raw graph answer, in order, up to (not
/// including) the first entry that is not an object or lacks the
/// `picture.data` objects; empty for an answer that is not such a list.
std::vector<InvitableFriend> invitableFriendsOf(const std::string& rawAnswer);

/// What the social side keeps per engine beyond the profile.
struct SocialSession {
    static SocialSession& of(Engine& engine);
    /// The social client has been initialised in this process (outlives the manager).
    bool logged = false;
};

class SocialManager : public Component {
public:
    /// Read permissions asked for at login, in this order.
    static constexpr const char* kReadPermissions[] = {"public_profile", "email", "user_friends"};

    // ---- scene references ----------------------------------------------------------
    bool LoggedIn = false;           ///< set in the scene: the login entry points play instead
    bool alreadyGotFriends = false;  ///< set in the scene: skip the invitable friends
    Ref<GameObject> splashCanvas;
    Ref<GameObject> loginCanvas;
    Ref<GameObject> idLoginDialog;
    Ref<GameObject> idRegisterDialog;
    Ref<GameObject> forgetPasswordDialog;
    Ref<GameObject> loginEmail, loginPassword;  ///< objects carrying an InputField
    Ref<GameObject> loginInvalidEmailorPassword;
    Ref<GameObject> regiterEmail, registerPassword, registerNickname;
    Ref<GameObject> registerInvalidInput;
    Ref<GameObject> resetPasswordEmail;
    Ref<GameObject> resetPasswordInformationText;

    /// The backend's social sign-in. Unset, the manager hands the network's
    /// token to the session's LoginWithSocial.
    std::function<void()> loginWithSocial;
    /// The network's login went through (the splash is up): what comes next,
    /// normally fetchProfileThenSignIn; may be unset.
    std::function<void()> onLoggedIn;
    /// A step after the login failed (no name or no picture address): no
    /// backend sign-in follows; may be unset.
    std::function<void()> onSignInStepFailed;
    /// Opens the waiting screen for a random match (the waiting screen's
    /// MatchPlayer and its back button); may be unset.
    std::function<void()> showWaitingScreen;

    // ---- operations ------------------------------------------------------------------
    void SocialLogin();
    void IDLogin();
    void GuestLogin() {}
    void initSession() {}
    void AuthCallback(const services::SocialLoginResult& result);
    /// Own picture address, then the backend sign-in; the argument is not
    /// used. `done` (may be unset) is told whether the address came.
    void getMyProfilePicture(const std::string& userID = {}, std::function<void(bool)> done = {});
    /// Own first name into the profile; `done` (may be unset) is told whether it came.
    void callApiToGetName(std::function<void(bool)> done = {});
    /// What the splash runs after a social login: the first name first (a
    /// new account is named with it), then the picture address and the
    /// backend sign-in. A failed step calls onSignInStepFailed.
    void fetchProfileThenSignIn();
    void getOpponentProfilePicture(const std::string& userID);
    void loadImageMy(const std::string& url);
    void getSocialInvitableFriends();
    void startRandomGame();
    void showLoadingCanvas();
    void destroy();
    void IDLoginButtonPressed();
    void showRegisterDialog();
    void showForgetPasswordDialog();
    void CloseLoginDialog();
    void CloseRegisterDialog();
    void CloseForgetPasswordDialog();

    /// The overlay of the social client covers (false) or uncovers (true) the
    /// game: time stops while it is covered and returns to the engine's
    /// configured time scale after.
    void onOverlay(bool gameShown);

    void Awake() override;
    void Start() override;

private:
    services::SocialClient* client();
    void signInWithSocial();
    /// The session of this engine (it may go before this manager does).
    OnlineSessionManager* session();
    bool foundSessionObject_ = false;
};

}  // namespace bs::online
