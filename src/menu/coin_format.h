#pragma once
// How coin amounts read on the menu: the balance with its thousands apart
// ("15 000"), and the short form of stakes and prizes ("1.5k", "2M").

#include <cstdint>
#include <string>

namespace bs::coins {

/// A balance for the coin labels and the chat-pack prices: "0" for zero,
/// otherwise at least two digits in groups of three parted by spaces
/// (5 → "05", 15000 → "15 000", 1234567 → "1 234 567"). Negative amounts
/// keep their sign in front ("-1 500").
std::string balanceText(std::int64_t coins);

/// The short form of a stake or a prize: below 1000 the number; then
/// thousands with "k" and millions with "M", whole when exact, otherwise
/// with one decimal (1500 → "1.5k", 2000 → "2k", 2500000 → "2.5M").
std::string shortText(std::int64_t coins);

/// The running texts of the waiting screen's countdown, where stakes and pot
/// always show one decimal once they are past a thousand.
std::string countdownStakeText(std::int64_t running, std::int64_t stake);
std::string countdownPotText(std::int64_t running, std::int64_t stake);

}  // namespace bs::coins
