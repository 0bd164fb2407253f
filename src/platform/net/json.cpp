/*
 * Turns JSON text into values and reads single typed fields, giving nullopt for malformed text and
 * mismatched fields alike; the typed readers share one lookup and differ in their type test.
 */
#include "platform/net/json.h"

namespace bs::net {

std::optional<Json> parseJson(std::string_view text) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

namespace {
// The pointer refers into `object`, so it is valid only while that value lives unchanged.
const Json* field(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> jsonString(const Json& object, std::string_view key) {
    auto f = field(object, key);
    if (!f || !f->is_string()) return std::nullopt;
    return f->get<std::string>();
}

std::optional<std::int64_t> jsonInt(const Json& object, std::string_view key) {
    auto f = field(object, key);
    // A float such as 3.0 fails this test and reads as nullopt.
    if (!f || !f->is_number_integer()) return std::nullopt;
    return f->get<std::int64_t>();
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
    auto f = field(object, key);
    if (!f || !f->is_boolean()) return std::nullopt;
    return f->get<bool>();
}

}  // namespace bs::net
