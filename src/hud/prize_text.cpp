/*
 * Turns a stake into the prize label: prizeLabelText doubles it, shortCoinText picks the unit by
 * size and scaled prints the quotient.
 */
#include "hud/prize_text.h"

#include <cstdio>

namespace bs {

namespace {

std::string scaled(long long coins, long long divisor, const char* suffix) {
  const float q = static_cast<float>(coins) / static_cast<float>(divisor);
  char buf[48];
  // Tested on the integers, not the rounded quotient: 2000 gives "2k", 1999 gives "2.0k".
  if (coins % divisor == 0) {
    std::snprintf(buf, sizeof buf, "%.0f%s", static_cast<double>(q), suffix);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f%s", static_cast<double>(q), suffix);
  }
  return buf;
}

}  // namespace

std::string shortCoinText(long long coins) {
  if (coins < 1000) return std::to_string(coins);
  if (coins < 1000000) return scaled(coins, 1000, "k");
  return scaled(coins, 1000000, "M");
}

std::string prizeLabelText(int payoutCoins, bool offline) {
  if (offline) return "Practice";
  // 2LL widens before the product, so a large int stake cannot overflow.
  return shortCoinText(2LL * payoutCoins);
}

}  // namespace bs
