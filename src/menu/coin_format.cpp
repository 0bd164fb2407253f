#include "menu/coin_format.h"

#include <cmath>
#include <cstdio>

namespace bs::coins {

namespace {

/// `value` / `divisor` with one decimal, halves rounded up (1250 / 1000 is
/// "1.3"); worked in whole tenths so no binary fraction tips a half down.
std::string oneDecimal(std::int64_t value, std::int64_t divisor, const char* suffix) {
    const bool negative = value < 0;
    const std::int64_t magnitude = negative ? -value : value;
    const std::int64_t tenths = (magnitude * 10 + divisor / 2) / divisor;
    return std::string(negative ? "-" : "") + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + suffix;
}

std::string divided(std::int64_t value, std::int64_t divisor, const char* suffix) {
    if (value % divisor == 0) return std::to_string(value / divisor) + suffix;
    return oneDecimal(value, divisor, suffix);
}

}  // namespace

std::string balanceText(std::int64_t coins) {
    if (coins == 0) return "0";
    const bool negative = coins < 0;
    // Digits of the magnitude, without overflow at the lowest value.
    std::string digits;
    std::uint64_t m = negative ? 0u - static_cast<std::uint64_t>(coins) : static_cast<std::uint64_t>(coins);
    while (m > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + m % 10));
        m /= 10;
    }
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    std::string out;
    const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out += ' ';
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

std::string shortText(std::int64_t coins) {
    if (coins < 1000) return std::to_string(coins);
    if (coins < 1000000) return divided(coins, 1000, "k");
    return divided(coins, 1000000, "M");
}

std::string countdownStakeText(std::int64_t running, std::int64_t stake) {
    if (stake < 1000) return std::to_string(running);
    if (stake < 1000000) return oneDecimal(running, 1000, "k");
    return oneDecimal(running, 1000000, "M");
}

std::string countdownPotText(std::int64_t running, std::int64_t stake) {
    if (stake < 1000) return running <= 999 ? std::to_string(running) : oneDecimal(running, 1000, "k");
    if (stake < 1000000) return running <= 999999 ? oneDecimal(running, 1000, "k") : oneDecimal(running, 1000000, "M");
    return oneDecimal(running, 1000000, "M");
}

}  // namespace bs::coins
