#pragma once
// The wallet reward of a won match, as the game-over screen of the winner
// runs it: asks the wallet to credit `kvbCoins` for the win (the wallet
// checks the win and the amount itself) and stores the new balance as
// "Meta". Whatever the outcome, `cancelGame` (the game-over screen's object,
// may be null) is shown at the end.
//
//   StartCoroutine(wallet::AddKvbCoins(engine(), wallet::matchReward(payoutCoins), "", cancelGame));

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/routine.h"

namespace bs {
class Engine;
}

namespace bs::wallet {

Routine AddKvbCoins(Engine& engine, float kvbCoins, std::string transaction_id,
                    Ref<GameObject> cancelGame);

}  // namespace bs::wallet
