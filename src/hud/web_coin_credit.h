#pragma once
// The web-coin credit of a won online match. The game-over screen sits below
// the wallet, so the online layer sets `start` per engine
// (engine.state<WebCoinCredit>()) and the winner's screen calls it once with
// the table's stake; unset, nothing is credited.

#include <functional>

namespace bs {

class WinnerControllerScript;

struct WebCoinCredit {
    std::function<void(WinnerControllerScript& screen, int payoutCoins)> start;
};

}  // namespace bs
