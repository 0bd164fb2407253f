#pragma once
// CheckCoinsStatus: asks the wallet for the game coins due to the player. The
// wallet credits them to the game account itself, once; the panel shows how
// many and lets the session read the new balance.

#include "platform/engine/component.h"
#include "platform/engine/text.h"

namespace bs::wallet {

class CheckCoinsStatus : public Component {
public:
    Ref<Text> infotext;
    Ref<Text> coinstext;

    void OnEnable() override;
    void submitRequest();
    Routine CoinStatusRequest(std::string url);
};

}  // namespace bs::wallet
