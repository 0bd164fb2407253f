#include "server/wallet/wallet_token_check.h"
#include "server/core/wall_clock.h"

#include <chrono>

#include "server/core/token.h"

namespace bs::server::wallet {

bool WalletTokenCheck::verify(const std::string& customId, const std::string& walletToken) {
    if (customId.empty() || walletToken.empty()) return false;
    auto accountId = store_.walletLookupToken(hashToken(walletToken), unixSeconds());
    if (!accountId) return false;
    auto account = store_.walletAccountById(*accountId);
    // Exact spelling: "Ann" and "ann" are one web account but would be two
    // game accounts, and only the one the wallet names is its pair.
    return account && account->userName == customId;
}

}  // namespace bs::server::wallet
