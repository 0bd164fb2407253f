/*
 * Keeps the claimed instance and an authorised flag in a record owned by the engine, and builds a
 * deposit text from the wallet's API base. Awake claims the record and OnDestroy gives it back.
 */
#include "wallet/meta_mass_demo.h"

#include "platform/engine/engine.h"
#include "wallet/wallet_connection.h"

namespace bs::wallet {

namespace {
struct MetaMassState {
    Ref<MetaMassDemo> live;
    bool authorized = false;
};
}  // namespace

MetaMassDemo* MetaMassDemo::instance(Engine& engine) { return engine.state<MetaMassState>().live.get(); }

bool MetaMassDemo::isAuthorizedUser(Engine& engine) { return engine.state<MetaMassState>().authorized; }

void MetaMassDemo::Awake() {
    auto& s = engine().state<MetaMassState>();
    // Cleared ahead of the duplicate test, so a second instance resets the flag even though it
    // then destroys itself.
    s.authorized = false;
    if (s.live && s.live.get() != this) {
        Destroy(&gameObject());
        return;
    }
    s.live = Ref<MetaMassDemo>::from(this);
    engine().DontDestroyOnLoad(gameObject());
}

void MetaMassDemo::OnDestroy() {
    auto& s = engine().state<MetaMassState>();
    // A duplicate gets here too; the comparison keeps it from clearing the survivor's reference.
    if (s.live.get() == this) s.live = {};
}

std::string MetaMassDemo::DepositTransection(float coins, const std::string& transactionId) const {
    // The token stays out of this text: it is not sent anywhere yet.
    return WalletConnection::of(engine()).urls().apiBase() + "/insert-rewards/token/" +
           formatAmount(coins) + "/DD/" + transactionId;
}

}  // namespace bs::wallet
