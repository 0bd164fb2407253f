#pragma once
// Wall-clock time as the store and the services write it: Unix seconds (token
// expiries) and Unix milliseconds (rows' times).

#include <chrono>
#include <cstdint>

namespace bs::server {

inline std::int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline std::int64_t unixMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace bs::server
