#pragma once
// Appends little-endian values to a byte string.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bs::protocol {

/// Writes into a caller-owned string (appending). Not thread-safe.
class WireWriter {
public:
    explicit WireWriter(std::string& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { raw(v); }
    void u32(std::uint32_t v) { raw(v); }
    void i32(std::int32_t v) { raw(static_cast<std::uint32_t>(v)); }
    void f32(float v) { raw(std::bit_cast<std::uint32_t>(v)); }
    /// Length-prefixed (u16) bytes; the caller keeps them under 65 536.
    void str(std::string_view s) {
        u16(static_cast<std::uint16_t>(s.size()));
        out_.append(s.data(), s.size());
    }
    void bytes(std::string_view s) { out_.append(s.data(), s.size()); }
    std::size_t size() const { return out_.size(); }

private:
    template <class T>
    void raw(T v) {
        static_assert(std::endian::native == std::endian::little, "wire format is little-endian");
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out_.append(b, sizeof(T));
    }
    std::string& out_;
};

}  // namespace bs::protocol
