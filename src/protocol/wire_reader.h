#pragma once
// Reads little-endian values from a byte range, refusing to run past its end.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bs::protocol {

/// Bounds-checked reader over bytes the caller keeps alive. Every read
/// returns false (and leaves the reader failed) when the data is too short.
class WireReader {
public:
    explicit WireReader(std::string_view data) : data_(data) {}

    bool u8(std::uint8_t& v) { return raw(v); }
    bool u16(std::uint16_t& v) { return raw(v); }
    bool u32(std::uint32_t& v) { return raw(v); }
    bool i32(std::int32_t& v) {
        std::uint32_t u;
        if (!raw(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        std::uint32_t u;
        if (!raw(u)) return false;
        v = std::bit_cast<float>(u);
        return true;
    }
    /// A u16-length-prefixed string of at most `maxBytes`.
    bool str(std::string_view& s, std::size_t maxBytes) {
        std::uint16_t n;
        if (!u16(n)) return false;
        if (n > maxBytes || n > remaining()) return fail();
        s = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    /// The rest of the data.
    std::string_view rest() {
        auto r = data_.substr(pos_);
        pos_ = data_.size();
        return r;
    }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    bool failed() const { return failed_; }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    template <class T>
    bool raw(T& v) {
        if (failed_ || remaining() < sizeof(T)) return fail();
        std::memcpy(&v, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace bs::protocol
