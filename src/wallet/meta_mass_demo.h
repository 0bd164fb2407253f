#pragma once
// MetaMassDemo: the holder of the external-wallet hand-over. One live
// instance per engine; a second one destroys itself at once. The survivor
// outlives scene loads.

#include <string>

#include "platform/engine/component.h"

namespace bs::wallet {

class MetaMassDemo : public Component {
public:
    /// The live instance of `engine`, or null.
    static MetaMassDemo* instance(Engine& engine);
    /// Whether the external wallet has authorised this player; false on every creation.
    static bool isAuthorizedUser(Engine& engine);

    void Awake() override;
    void OnDestroy() override;

    /// The deposit-transaction text for `coins` and `transactionId`; nothing
    /// is sent (the external-wallet hand-over is not built yet).
    std::string DepositTransection(float coins, const std::string& transactionId) const;
};

}  // namespace bs::wallet
