#pragma once
// The one typed value a match event carries (or none).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace bs::protocol {

/// The type tag written in front of every content on the wire.
enum class ContentType : std::uint8_t {
    None = 0,
    Integer = 1,      ///< 32-bit signed
    Boolean = 2,
    Text = 3,         ///< UTF-8 bytes
    Vector = 4,       ///< three 32-bit floats
    Rotation = 5,     ///< quaternion x, y, z, w as 32-bit floats
    VectorArray = 6,  ///< count, then that many vectors
};

/// A value of one of the content types. Small, copyable value type.
class EventContent {
public:
    using Value = std::variant<std::monostate, std::int32_t, bool, std::string, glm::vec3,
                               glm::quat, std::vector<glm::vec3>>;

    EventContent() = default;
    EventContent(std::int32_t v) : value_(v) {}
    EventContent(bool v) : value_(v) {}
    EventContent(std::string v) : value_(std::move(v)) {}
    EventContent(const char* v) : value_(std::string(v)) {}
    EventContent(glm::vec3 v) : value_(v) {}
    EventContent(glm::quat v) : value_(v) {}
    EventContent(std::vector<glm::vec3> v) : value_(std::move(v)) {}

    ContentType type() const { return static_cast<ContentType>(value_.index()); }
    bool isNone() const { return type() == ContentType::None; }

    /// The value when it has that type, else nullptr.
    const std::int32_t* asInteger() const { return std::get_if<std::int32_t>(&value_); }
    const bool* asBoolean() const { return std::get_if<bool>(&value_); }
    const std::string* asText() const { return std::get_if<std::string>(&value_); }
    const glm::vec3* asVector() const { return std::get_if<glm::vec3>(&value_); }
    const glm::quat* asRotation() const { return std::get_if<glm::quat>(&value_); }
    const std::vector<glm::vec3>* asVectorArray() const {
        return std::get_if<std::vector<glm::vec3>>(&value_);
    }

    const Value& value() const { return value_; }

    /// Exact equality (floats compared bit for bit by value).
    friend bool operator==(const EventContent& a, const EventContent& b) {
        return a.value_ == b.value_;
    }

private:
    Value value_;
};

}  // namespace bs::protocol
