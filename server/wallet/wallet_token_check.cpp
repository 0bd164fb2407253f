#include "server/wallet/wallet_token_check.h"

#include <chrono>

#include "server/core/token.h"

namespace bs::server::wallet {

bool WalletTokenCheck::verify(const std::string& customId, const std::string& walletToken) {
    if (customId.empty() || walletToken.empty()) return false;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    auto accountId = store_.walletLookupToken(hashToken(walletToken), now);
    if (!accountId) return false;
    auto account = store_.walletAccountById(*accountId);
    // Exact spelling: "Ann" and "ann" are one web account but would be two
    // game accounts, and only the one the wallet names is its pair.
    return account && account->userName == customId;
}

}  // namespace bs::server::wallet
