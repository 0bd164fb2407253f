/*
 * Converts wallet amounts between request text and integer hundredths without floating point, so
 * nothing is lost to rounding. Formatting drops trailing zeros, so "12.50" comes back as "12.5".
 */
#include "server/wallet/wallet_amount.h"

#include <cassert>

namespace bs::server::wallet {

std::optional<std::int64_t> parseAmount(std::string_view text) {
    auto dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view cents = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // 12 digits before the point already pass the cap; more could overflow.
    if (whole.empty() || whole.size() > 12 || cents.size() > 2) return std::nullopt;
    std::int64_t value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    std::int64_t hundredths = value * 100;
    std::int64_t scale = 10;
    // The first digit weighs 10 and the second 1: "12.5" gives 1200 + 5 * 10 = 1250, "0.04" gives
    // 4.
    for (char c : cents) {
        if (c < '0' || c > '9') return std::nullopt;
        hundredths += (c - '0') * scale;
        scale /= 10;
    }
    if (hundredths > kMaxAmount) return std::nullopt;
    return hundredths;
}

std::string formatAmount(std::int64_t hundredths) {
    assert(hundredths >= 0 && "wallet balances are never negative");
    std::string out = std::to_string(hundredths / 100);
    int cents = static_cast<int>(hundredths % 100);
    if (cents == 0) return out;
    out += '.';
    // The tens digit is written even when it is 0; without it 1205 would read "12.5" instead of
    // "12.05".
    out += static_cast<char>('0' + cents / 10);
    if (cents % 10) out += static_cast<char>('0' + cents % 10);
    return out;
}

}  // namespace bs::server::wallet
