#pragma once
// The wallet server's answer to the backend's question "does this wallet
// token belong to the web account named like this custom id, and which game
// account is that web account paired with?": a player who logged in to the
// web account reaches its game account on any device.

#include "server/backend/wallet_proof_verifier.h"
#include "server/store/store.h"

namespace bs::server::wallet {

class WalletTokenCheck : public WalletProofVerifier {
public:
    /// `store` must outlive the check.
    explicit WalletTokenCheck(Store& store) : store_(store) {}
    /// The web account when `walletToken` is a live wallet token and its
    /// account's user name is exactly `customId`.
    std::optional<WalletProof> verify(const std::string& customId, const std::string& walletToken) override;
    bool pair(const WalletProof& proof, const std::string& playerId) override;

private:
    Store& store_;
};

}  // namespace bs::server::wallet
