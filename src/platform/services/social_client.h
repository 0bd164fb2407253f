#pragma once
// The game's client of the social network (the provider served by
// breakshot-server under "/social/"): initialisation, app activation, login
// with read permissions through a login dialog the game supplies, the current
// access token, graph queries answering JSON or a picture, and app requests
// (invitations). Every completion runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/json.h"

namespace bs::services {

/// The access token of the logged-in user. `token` is a secret: never logged.
struct SocialAccessToken {
    std::string userId;
    std::string token;
};

/// What a login dialog hands back: the user's id and password, or nothing
/// when the player closed it.
struct SocialCredentials {
    std::string userId;
    std::string password;
};

/// End of a login: exactly one of cancelled, error or success.
struct SocialLoginResult {
    bool cancelled = false;
    std::string error;  ///< empty on success and on cancel
    std::vector<std::string> grantedPermissions;
};

/// Answer of a graph query. `error` is non-empty when the network refused
/// it or no answer came; otherwise `rawResult` holds the JSON text (or is
/// empty for a picture) and `image` the picture file's bytes (PNG).
struct SocialGraphResult {
    std::string error;
    std::string rawResult;
    std::optional<net::Json> result;  ///< `rawResult` parsed, when it is a JSON object
    std::string image;
    std::string imageType;  ///< content type of `image`
};

/// End of an app request: cancelled by the player, refused (`error`), or sent.
struct SocialAppRequestResult {
    bool cancelled = false;
    std::string error;
    std::string requestId;
    std::vector<std::string> to;
};

class SocialClient {
public:
    /// The dialog that asks the player for the credentials; it calls `answer`
    /// once (with nullopt when the player cancels).
    using LoginDialog =
        std::function<void(std::function<void(std::optional<SocialCredentials>)> answer)>;
    /// The dialog that lets the player send or drop an invitation; it calls
    /// `answer(true)` to send.
    using RequestDialog = std::function<void(const std::string& message,
                                             const std::vector<std::string>& to,
                                             std::function<void(bool send)> answer)>;
    /// Told false when an overlay of the network covers the game, true when it goes.
    using OverlayCallback = std::function<void(bool gameShown)>;

    /// `providerUrl` is the provider's root ("http://127.0.0.1:7350/social").
    /// `http` must outlive the client.
    SocialClient(net::HttpClient& http, std::string providerUrl);
    ~SocialClient();
    SocialClient(const SocialClient&) = delete;
    SocialClient& operator=(const SocialClient&) = delete;

    /// Initialises the client; `done` runs on a later main-thread drain. A
    /// second call is logged and ignored.
    void init(std::function<void()> done, OverlayCallback overlay);
    bool isInitialized() const { return initialized_; }
    /// Counts an activation of the app (the network's usage statistics).
    void activateApp();
    int activations() const { return activations_; }

    void setLoginDialog(LoginDialog dialog) { loginDialog_ = std::move(dialog); }
    void setRequestDialog(RequestDialog dialog) { requestDialog_ = std::move(dialog); }

    /// Shows the login dialog, then asks the network for a token with those
    /// permissions. Refused (error) before init or without a dialog.
    void logInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(SocialLoginResult)> done);
    bool isLoggedIn() const { return token_.has_value(); }
    const std::optional<SocialAccessToken>& currentAccessToken() const { return token_; }
    void logOut() { token_.reset(); }

    /// A graph query in the network's syntax: "/me?fields=first_name",
    /// "me?fields=...", "/{id}/picture?type=square&width=92&height=92".
    void graph(const std::string& query, std::function<void(SocialGraphResult)> done);

    /// Sends `message` to the listed friends (through the request dialog
    /// when one is set).
    void appRequest(const std::string& message, const std::vector<std::string>& to,
                    std::function<void(SocialAppRequestResult)> done);

    /// Downloads any address (avatar pictures); `done` gets the HTTP answer.
    void download(const std::string& url, net::HttpClient::Done done);

private:
    void setOverlay(bool gameShown);

    net::HttpClient& http_;
    std::string root_;
    std::shared_ptr<bool> alive_;
    bool initialized_ = false;
    int activations_ = 0;
    OverlayCallback overlay_;
    LoginDialog loginDialog_;
    RequestDialog requestDialog_;
    std::optional<SocialAccessToken> token_;
};

}  // namespace bs::services
