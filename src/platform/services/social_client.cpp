/*
 * Turns logins, graph queries and app requests into HTTP calls below root_ and reduces each answer
 * to a result struct that carries either an error text or data. A successful login stores token_,
 * which graph and appRequest then send as their bearer header, so the working order is init,
 * login, then queries. Callbacks handed to the HTTP client or to a dialog hold a weak reference to
 * alive_ and test it first, because they can run after the client is destroyed. While a dialog is
 * open the overlay callback has been told false, and it is told true once the dialog answers.
 */
#include "platform/services/social_client.h"

#include <spdlog/spdlog.h>

namespace bs::services {

namespace {

/// The network's error text of a failed answer ("" when it succeeded).
std::string errorOf(const net::HttpResponseData& r) {
    // Callers take an empty string for success, so a transport failure that brings no text of its
    // own still has to yield one.
    if (!r.transportOk()) return r.error.empty() ? std::string("no answer") : r.error;
    if (r.ok()) return {};
    // A refusal is expected as {"error": {"message": "..."}}. With any other body the status
    // stands in, so a 404 without that object gives "HTTP 404".
    auto j = net::parseJson(r.body);
    if (j && j->is_object() && j->contains("error") && (*j)["error"].is_object()) {
        if (auto m = net::jsonString((*j)["error"], "message"); m && !m->empty()) return *m;
    }
    return "HTTP " + std::to_string(r.status);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        // The comma depends on what has been written so far: {"a", "b"} gives "a,b", while an
        // empty first item leaves no leading comma.
        if (!out.empty()) out += ',';
        out += i;
    }
    return out;
}

}  // namespace

// Trailing slashes are dropped because the request paths are appended with a leading one: a root
// ending in "/social//" is kept as "/social".
SocialClient::SocialClient(net::HttpClient& http, std::string providerUrl)
    : http_(http), root_(std::move(providerUrl)), alive_(std::make_shared<bool>(true)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

// Clearing the flag covers a callback that is running right now and holds a strong reference,
// where the weak pointer alone would not have expired. The flag is a plain bool, so the client
// must be destroyed on the thread that runs the completions.
SocialClient::~SocialClient() { *alive_ = false; }

void SocialClient::init(std::function<void()> done, OverlayCallback overlay) {
    // A repeated call keeps the first overlay callback, and the second `done` is never run.
    if (initialized_) {
        spdlog::warn("social client: already initialised");
        return;
    }
    // Set at once rather than when `done` runs, so a login is already accepted between the two.
    initialized_ = true;
    overlay_ = std::move(overlay);
    // Like the network's own client, the end of initialisation is reported later, never inside init.
    if (done)
        http_.mainQueue().post([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (auto a = alive.lock(); a && *a) done();
        });
}

void SocialClient::activateApp() {
    if (!initialized_) {
        spdlog::warn("social client: activation before initialisation");
        return;
    }
    ++activations_;
}

void SocialClient::setOverlay(bool gameShown) {
    if (overlay_) overlay_(gameShown);
}

void SocialClient::logInWithReadPermissions(const std::vector<std::string>& permissions,
                                            std::function<void(SocialLoginResult)> done) {
    auto finish = [done](SocialLoginResult r) {
        if (done) done(std::move(r));
    };
    // This refusal runs `done` before the method returns, unlike the "not logged in" refusals of
    // graph and appRequest, which are posted to the main queue.
    if (!initialized_ || !loginDialog_) {
        spdlog::warn("social client: login before initialisation or without a login dialog");
        SocialLoginResult r;
        r.error = "the social client is not ready";
        finish(std::move(r));
        return;
    }
    setOverlay(false);
    std::weak_ptr<bool> alive = alive_;
    loginDialog_([this, alive, permissions, finish](std::optional<SocialCredentials> creds) {
        // Must stay ahead of every use of `this`: the dialog may answer long after the client has
        // gone.
        if (auto a = alive.lock(); !a || !*a) return;
        setOverlay(true);
        if (!creds) {
            SocialLoginResult r;
            r.cancelled = true;
            finish(std::move(r));
            return;
        }
        http_.postForm(root_ + "/oauth/access_token",
                       {{"user_id", creds->userId}, {"password", creds->password}, {"scope", joined(permissions)}},
                       [this, alive, finish](net::HttpResponseData res) {
                           if (auto a = alive.lock(); !a || !*a) return;
                           SocialLoginResult r;
                           r.error = errorOf(res);
                           // The body is parsed only after a successful answer. If parsing fails,
                           // both fields below stay empty and the check after them turns that into
                           // an error.
                           auto j = r.error.empty() ? net::parseJson(res.body) : std::nullopt;
                           auto token = j ? net::jsonString(*j, "access_token") : std::nullopt;
                           auto user = j ? net::jsonString(*j, "user_id") : std::nullopt;
                           if (r.error.empty() && (!token || !user || token->empty() || user->empty()))
                               r.error = "malformed token answer";
                           if (r.error.empty()) {
                               // The only place that sets token_, so a cancelled or failed login
                               // leaves an earlier token in force.
                               token_ = SocialAccessToken{*user, *token};
                               // `j` holds a value here, since a token can only have come from a
                               // parsed body. A missing list of scopes is no error: the login
                               // succeeds with grantedPermissions empty.
                               if (j->contains("granted_scopes") && (*j)["granted_scopes"].is_array())
                                   for (const auto& s : (*j)["granted_scopes"])
                                       if (s.is_string()) r.grantedPermissions.push_back(s.get<std::string>());
                           }
                           // Runs last, so `done` already sees isLoggedIn() as true, and nothing
                           // after it touches the client.
                           finish(std::move(r));
                       });
    });
}

void SocialClient::graph(const std::string& query, std::function<void(SocialGraphResult)> done) {
    auto finish = [done](SocialGraphResult r) {
        if (done) done(std::move(r));
    };
    if (!token_) {
        SocialGraphResult r;
        r.error = "not logged in";
        // Posted so that `done` never runs inside graph itself. The task captures no `this` and
        // therefore needs no alive check.
        http_.mainQueue().post([finish, r] { finish(r); });
        return;
    }
    // With leading slashes removed, "/me?fields=x" and "me?fields=x" both end up as
    // "/graph/me?fields=x" below the root.
    std::string node = query;
    while (!node.empty() && node.front() == '/') node.erase(node.begin());
    net::HttpRequestOptions o;
    o.method = "GET";
    o.url = root_ + "/graph/" + node;
    // The token is copied into the request here, so a later logOut does not affect a query already
    // on its way.
    o.headers.push_back({"Authorization", "Bearer " + token_->token});
    std::weak_ptr<bool> alive = alive_;
    http_.request(std::move(o), [alive, finish](net::HttpResponseData res) {
        if (auto a = alive.lock(); !a || !*a) return;
        SocialGraphResult r;
        r.error = errorOf(res);
        if (r.error.empty()) {
            // rfind with position 0 is a prefix test: "image/png" matches, a type that merely
            // contains "image/" further on does not.
            if (res.contentType.rfind("image/", 0) == 0) {
                r.image = std::move(res.body);
                r.imageType = res.contentType;
            } else {
                r.rawResult = std::move(res.body);
                // Parses rawResult because the body has just been moved there. If the text is not
                // a JSON object, `result` stays unset while `error` is still empty, so callers
                // must test `result` before using it.
                auto j = net::parseJson(r.rawResult);
                if (j && j->is_object()) r.result = std::move(*j);
            }
        }
        finish(std::move(r));
    });
}

void SocialClient::appRequest(const std::string& message, const std::vector<std::string>& to,
                              std::function<void(SocialAppRequestResult)> done) {
    auto finish = [done](SocialAppRequestResult r) {
        if (done) done(std::move(r));
    };
    if (!token_) {
        SocialAppRequestResult r;
        r.error = "not logged in";
        http_.mainQueue().post([finish, r] { finish(r); });
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Shared by both ways of sending, with and without a dialog. It takes copies of the message
    // and the recipients because the dialog may answer after appRequest has returned.
    auto send = [this, alive, message, to, finish](bool go) {
        if (auto a = alive.lock(); !a || !*a) return;
        if (!go) {
            SocialAppRequestResult r;
            r.cancelled = true;
            finish(std::move(r));
            return;
        }
        // Tested a second time because logOut may have run while the dialog was open, and the
        // header below dereferences token_.
        if (!token_) {
            SocialAppRequestResult r;
            r.error = "not logged in";
            finish(std::move(r));
            return;
        }
        // Becomes one JSON object, for example {"message":"hi","to":["7","9"]}.
        net::Json body = {{"message", message}, {"to", to}};
        http_.postJson(root_ + "/graph/me/apprequests", body.dump(),
                       {{"Authorization", "Bearer " + token_->token}},
                       [alive, finish](net::HttpResponseData res) {
                           if (auto a = alive.lock(); !a || !*a) return;
                           SocialAppRequestResult r;
                           r.error = errorOf(res);
                           auto j = r.error.empty() ? net::parseJson(res.body) : std::nullopt;
                           auto id = j ? net::jsonString(*j, "request") : std::nullopt;
                           // A success status without a request id counts as a failure, so a
                           // result with neither error nor cancel has a non-empty requestId.
                           if (r.error.empty() && (!id || id->empty())) r.error = "malformed request answer";
                           if (r.error.empty()) {
                               r.requestId = *id;
                               // The recipients reported are those the network lists in its
                               // answer, not the ones asked for, so the two lists may differ.
                               if (j->contains("to") && (*j)["to"].is_array())
                                   for (const auto& t : (*j)["to"])
                                       if (t.is_string()) r.to.push_back(t.get<std::string>());
                           }
                           finish(std::move(r));
                       });
    };
    // Without a dialog nothing covers the game, so the overlay callback is left alone.
    if (!requestDialog_) {
        send(true);
        return;
    }
    setOverlay(false);
    requestDialog_(message, to, [this, alive, send](bool go) {
        if (auto a = alive.lock(); !a || !*a) return;
        // Restored before the choice is looked at, so dropping the invitation also brings the game
        // back.
        setOverlay(true);
        send(go);
    });
}

// Needs neither init nor a login: the address is used as given, without root_ or the token, and
// failed answers reach `done` as well.
void SocialClient::download(const std::string& url, net::HttpClient::Done done) {
    std::weak_ptr<bool> alive = alive_;
    http_.get(url, [alive, done = std::move(done)](net::HttpResponseData res) {
        if (auto a = alive.lock(); !a || !*a) return;
        if (done) done(std::move(res));
    });
}

}  // namespace bs::services
