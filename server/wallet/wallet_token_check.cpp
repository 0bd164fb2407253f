#include "server/wallet/wallet_token_check.h"
#include "server/core/wall_clock.h"

#include <chrono>

#include "server/core/token.h"

namespace bs::server::wallet {

std::optional<WalletProof> WalletTokenCheck::verify(const std::string& customId, const std::string& walletToken) {
    if (customId.empty() || walletToken.empty()) return std::nullopt;
    auto accountId = store_.walletLookupToken(hashToken(walletToken), unixSeconds());
    if (!accountId) return std::nullopt;
    auto account = store_.walletAccountById(*accountId);
    // Exact spelling: "Ann" and "ann" are one web account but would be two
    // game accounts, and only the one the wallet names is its pair.
    if (!account || account->userName != customId) return std::nullopt;
    return WalletProof{account->id, account->playerId};
}

bool WalletTokenCheck::pair(const WalletProof& proof, const std::string& playerId) {
    return store_.walletPairPlayer(proof.walletAccountId, playerId) == StoreStatus::Ok;
}

}  // namespace bs::server::wallet
