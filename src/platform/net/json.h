#pragma once
// JSON helpers over nlohmann::json for reading answers defensively: a
// malformed document or a field of the wrong type reads as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bs::net {

using Json = nlohmann::json;

/// Parses `text`; nullopt when it is not JSON.
std::optional<Json> parseJson(std::string_view text);

/// The string at `key` of an object, or nullopt (missing, not an object, not a string).
std::optional<std::string> jsonString(const Json& object, std::string_view key);
/// The integer at `key`, or nullopt.
std::optional<std::int64_t> jsonInt(const Json& object, std::string_view key);
/// The boolean at `key`, or nullopt.
std::optional<bool> jsonBool(const Json& object, std::string_view key);

}  // namespace bs::net
