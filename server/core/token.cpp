/*
 * Makes random tokens and ids and the hashed form of a token. Each public function first makes
 * sure libsodium is initialised, then fills or computes a fixed-size byte array and returns it
 * through toHex. No state is kept here between calls.
 */
#include "server/core/token.h"

#include <array>
#include <cassert>

#include <sodium.h>

namespace bs::server {
namespace {

void ensureSodium() {
    // sodium_init is idempotent and thread-safe; it returns 1 when already done.
    [[maybe_unused]] int rc = sodium_init();
    assert(rc >= 0 && "libsodium failed to initialise");
}

std::string toHex(const unsigned char* data, std::size_t size, bool upper) {
    static constexpr char lower[] = "0123456789abcdef";
    static constexpr char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lower;
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so the byte 0xAF becomes "af", or "AF" with upper set.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xf]);
    }
    return out;
}

}  // namespace

std::string generateToken() {
    ensureSodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return toHex(bytes.data(), bytes.size(), false);
}

std::string generatePlayerId() {
    ensureSodium();
    std::array<unsigned char, 8> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return toHex(bytes.data(), bytes.size(), true);
}

// Hashes the token's text as given, not the bytes its hex digits stand for. No salt is mixed in,
// so equal tokens give equal hashes.
std::string hashToken(std::string_view token) {
    ensureSodium();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size());
    return toHex(digest.data(), digest.size(), false);
}

}  // namespace bs::server
