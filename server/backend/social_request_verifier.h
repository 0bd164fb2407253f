#pragma once
// Looks up an app request (invitation) the social provider has delivered, so
// the backend can credit its reward once and only for a request that exists.

#include <optional>
#include <string>
#include <vector>

namespace bs::server {

struct SocialAppRequest {
    std::string requestId;
    std::string senderUserId;             ///< social user id of the sender
    std::vector<std::string> recipients;  ///< social user ids
};

class SocialRequestVerifier {
public:
    virtual ~SocialRequestVerifier() = default;
    /// The delivered request of that id, or nullopt. Called on a worker thread.
    virtual std::optional<SocialAppRequest> appRequest(const std::string& requestId) = 0;
};

}  // namespace bs::server
