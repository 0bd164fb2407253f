#pragma once
// One answer of Redis, copied out of hiredis's reply so it owns its memory.

#include <cstdint>
#include <string>
#include <vector>

namespace bs::server::cluster {

struct RedisReply {
    enum class Type { Nil, Integer, String, Status, Error, Array };
    Type type = Type::Nil;
    std::int64_t integer = 0;
    std::string str;  ///< String, Status and Error (for a lost connection: its reason)
    std::vector<RedisReply> elements;

    bool ok() const { return type != Type::Error; }
    bool isNil() const { return type == Type::Nil; }
    static RedisReply error(std::string why) {
        RedisReply r;
        r.type = Type::Error;
        r.str = std::move(why);
        return r;
    }
};

}  // namespace bs::server::cluster
