/*
 * Splits a Redis URL into its fields and masks the password for logging. parse() cuts the text
 * from the outside in: scheme, credentials, database, then host and port, with each step working
 * on what the last one left. A part that is left out keeps the default of the struct, except the
 * host, which is required.
 */
#include "server/cluster/redis_url.h"

#include <charconv>

namespace bs::server::cluster {
namespace {

// The whole string must be digits in range, so "63x" and "" both fail. `out` may already hold the
// number when the range check fails.
bool toNumber(const std::string& s, long long lo, long long hi, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out >= lo && out <= hi;
}

}  // namespace

std::optional<RedisUrl> RedisUrl::parse(const std::string& text) {
    const std::string scheme = "redis://";
    if (text.rfind(scheme, 0) != 0) return std::nullopt;
    std::string rest = text.substr(scheme.size());
    RedisUrl u;
    // The credentials end at the last '@': a password may carry one itself.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = cred.find(':');
        if (colon == std::string::npos) {
            u.user = cred;
        } else {
            u.user = cred.substr(0, colon);
            u.password = cred.substr(colon + 1);
        }
    }
    std::string hostPort = rest;
    // Looked for after the credentials are gone, so a '/' in a password does not start the
    // database part. A bare trailing '/' keeps database 0.
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        hostPort = rest.substr(0, slash);
        std::string db = rest.substr(slash + 1);
        long long n = 0;
        if (!db.empty()) {
            if (!toNumber(db, 0, 1000, n)) return std::nullopt;
            u.db = static_cast<int>(n);
        }
    }
    // Brackets keep the colons of an IPv6 host apart from the port's: "[::1]:6380" gives host
    // "::1" and leaves ":6380".
    if (!hostPort.empty() && hostPort.front() == '[') {
        auto close = hostPort.find(']');
        if (close == std::string::npos) return std::nullopt;
        u.host = hostPort.substr(1, close - 1);
        hostPort = hostPort.substr(close + 1);
        if (!hostPort.empty() && hostPort.front() != ':') return std::nullopt;
    } else {
        auto colon = hostPort.find(':');
        u.host = hostPort.substr(0, colon);
        hostPort = colon == std::string::npos ? "" : hostPort.substr(colon);
    }
    // Both branches leave either nothing or a colon and the port. "host:" is refused, since no
    // digits follow the colon.
    if (!hostPort.empty()) {
        long long n = 0;
        if (!toNumber(hostPort.substr(1), 1, 65535, n)) return std::nullopt;
        u.port = static_cast<std::uint16_t>(n);
    }
    if (u.host.empty()) return std::nullopt;
    return u;
}

std::string RedisUrl::redact(const std::string& text) {
    const std::string scheme = "redis://";
    if (text.rfind(scheme, 0) != 0) return text;
    auto at = text.rfind('@');
    if (at == std::string::npos || at < scheme.size()) return text;
    auto colon = text.find(':', scheme.size());
    if (colon == std::string::npos || colon > at) return text;
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

}  // namespace bs::server::cluster
