#pragma once
// Checks a social-network access token with the social provider. The local
// provider plugs in here; until one is configured every social sign-in is
// refused.

#include <optional>
#include <string>
#include <vector>

namespace bs::server {

/// Who a valid social token belongs to.
struct SocialIdentity {
    std::string userId;                    ///< the social network's user id
    std::string name;                      ///< first name, may be empty
    std::vector<std::string> friendUserIds;///< the user's social friends (their social ids)
};

class SocialTokenVerifier {
public:
    virtual ~SocialTokenVerifier() = default;
    /// The identity behind `accessToken`, or nullopt when the provider rejects
    /// it. Called on a worker thread; may block on the provider.
    virtual std::optional<SocialIdentity> verify(const std::string& accessToken) = 0;
};

}  // namespace bs::server
