#pragma once
// Wallet amounts on the wire: decimal text such as "0", "0.04", "25" or
// "12.5". Inside the server they are exact integer hundredths of a coin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bs::server::wallet {

/// The largest amount a request may name, in hundredths (a billion coins).
constexpr std::int64_t kMaxAmount = 100'000'000'000;

/// "12.5" → 1250. Digits, then optionally "." and at most two digits; no
/// sign, exponent, blank or other character, and at most kMaxAmount.
/// nullopt for anything else.
std::optional<std::int64_t> parseAmount(std::string_view text);

/// 1250 → "12.5", 4 → "0.04", 2500 → "25", 0 → "0". `hundredths` >= 0.
std::string formatAmount(std::int64_t hundredths);

}  // namespace bs::server::wallet
