#include "server/core/server_context.h"

#include <chrono>

#include "server/core/token.h"

namespace bs::server {

std::optional<std::string> ServerContext::verifyServiceToken(std::string_view token) const {
    // A service token is 64 hex digits; anything else cannot be one of ours.
    if (token.size() != 64) return std::nullopt;
    for (char c : token) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!hex) return std::nullopt;
    }
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    return store.lookupToken(hashToken(token), TokenKind::Service, now);
}

}  // namespace bs::server
