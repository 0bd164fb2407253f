#pragma once
// The address of the Redis server the nodes share: redis://[user:password@]host[:port][/db].

#include <cstdint>
#include <optional>
#include <string>

namespace bs::server::cluster {

struct RedisUrl {
    std::string host;
    std::uint16_t port = 6379;
    int db = 0;
    std::string user;      ///< empty: the default user
    std::string password;  ///< empty: no AUTH

    /// Parses the URL; nullopt when malformed (no host, a port or db that is
    /// not a number, anything but redis://).
    static std::optional<RedisUrl> parse(const std::string& text);
    /// The URL as it may be logged: a password in it shows as "***".
    static std::string redact(const std::string& text);
};

}  // namespace bs::server::cluster
