#pragma once
// The prize label of the match HUD: twice the table's stake in its short form
// ("500", "1.5k", "2k", "30M"); an offline match plays for nothing and reads
// "Practice".
#include <string>

namespace bs {

/// Short form of a coin amount: below 1000 in decimal; up to 999 999 in
/// thousands followed by "k"; from 1 000 000 in millions followed by "M".
/// Exact multiples print without decimals, others with one decimal, rounded
/// (999 998 reads "1000.0k").
std::string shortCoinText(long long coins);

/// The text of the match HUD's prize label for a table whose stake is
/// `payoutCoins` per player: "Practice" offline, else shortCoinText(2 × stake).
std::string prizeLabelText(int payoutCoins, bool offline);

}  // namespace bs
