#pragma once
// The local social provider: a stand-in for the social network, served by
// breakshot-server under "/social/", so social sign-in, profile pictures,
// friends and invitations can be played and tested on one machine.
//
//   POST /social/api/CreateUser      {firstName, password, userId?}  → {userId}
//   POST /social/api/AddFriend       {userId}   (bearer)  → {friends}: both asked
//   POST /social/oauth/access_token  form or JSON user_id, password, scope
//                                    → {access_token, token_type, expires_in,
//                                       user_id, granted_scopes}
//   GET  /social/graph/me?fields=id,first_name,name,picture.width(W).height(H)
//   GET  /social/graph/{id}/picture?type=square&width=W&height=H   → image/png
//   GET  /social/graph/me/invitable_friends?limit=N&fields=id,name,picture...
//   POST /social/graph/me/apprequests {message, to: [ids] | "id,id"}
//                                    → {request, to}
//   GET  /social/picture/{id}?size=N  (public: what picture urls point at)
//
// Graph calls carry the access token as "Authorization: Bearer ..." (never in
// the address, which ends up in logs). Errors answer
// {"error": {"message", "type", "code"}} the way the network does.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/backend/social_request_verifier.h"
#include "server/backend/social_token_verifier.h"
#include "server/core/failure_backoff.h"
#include "server/core/window_counter.h"

namespace bs::server {
struct ServerContext;
}

namespace bs::server::social {

struct SocialReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    int retryAfterSeconds = 0;
};

/// The read permissions a client may ask for.
inline constexpr const char* kKnownPermissions[] = {"public_profile", "email", "user_friends"};

class SocialProvider final : public SocialTokenVerifier, public SocialRequestVerifier {
public:
    /// `ctx` must outlive the provider.
    explicit SocialProvider(ServerContext& ctx);

    /// One request under "/social/": `path` starts with "/social/", `query`
    /// is the raw text after "?" (may be empty). `origin` ("http://host:port")
    /// prefixes the picture addresses of the answers. Thread-safe; blocks on
    /// storage and password hashing, so call it from a worker thread.
    SocialReply handle(std::string_view method, std::string_view path, std::string_view query,
                       std::string_view authorization, std::string_view contentType,
                       std::string_view body, std::string_view origin, std::string_view peer);

    /// True for the requests that hash a password (they go on the hashing pool).
    static bool hashesPassword(std::string_view path);
    /// A fixed label for metrics: one of a few names, never client text.
    static std::string_view metricLabel(std::string_view path);

    /// Password hashing cost; tests may lower it.
    void setPasswordCost(unsigned long long opsLimit, std::size_t memLimit);
    /// Lifetime of the access tokens it issues.
    void setTokenLifetime(std::chrono::seconds ttl) { tokenTtl_ = ttl; }

    // SocialTokenVerifier: the user behind an access token, with its friends.
    std::optional<SocialIdentity> verify(const std::string& accessToken) override;
    // SocialRequestVerifier: a delivered app request.
    std::optional<SocialAppRequest> appRequest(const std::string& requestId) override;

private:
    struct Call;
    SocialReply createUser(Call& c);
    SocialReply addFriend(Call& c);
    SocialReply accessToken(Call& c);
    SocialReply graphMe(Call& c);
    SocialReply graphPicture(Call& c, const std::string& userId);
    SocialReply invitableFriends(Call& c);
    SocialReply appRequests(Call& c);
    SocialReply publicPicture(Call& c, const std::string& userId);
    std::optional<std::string> userOfToken(std::string_view authorization);

    ServerContext& ctx_;
    unsigned long long opsLimit_;
    std::size_t memLimit_;
    std::chrono::seconds tokenTtl_{std::chrono::hours(24)};
    FailureBackoff userFailures_;
    FailureBackoff addressFailures_;
    WindowCounter creations_;  ///< new users, by client address
};

}  // namespace bs::server::social
