#pragma once
// Checks that the caller of a custom-id sign-in owns the paired web-wallet
// account (the wallet server vouches for its token), and pairs a web account
// with the game account it signs in to.
//
// A wallet token proves a web account, not a game account: it opens only the
// game account its web account is paired with. A game account made by a
// wallet sign-in is paired with it at once; one made earlier on a device (by
// its device secret) is paired only when that device shows both.

#include <cstdint>
#include <optional>
#include <string>

namespace bs::server {

/// What a wallet token proved.
struct WalletProof {
    std::int64_t walletAccountId = 0;
    std::string pairedPlayerId;  ///< the game account it is paired with, or empty
};

class WalletProofVerifier {
public:
    virtual ~WalletProofVerifier() = default;
    /// The web account of `walletToken` when it is a live wallet session of
    /// the web account named exactly `customId`; nullopt otherwise. Called on
    /// a worker thread; may block.
    virtual std::optional<WalletProof> verify(const std::string& customId, const std::string& walletToken) = 0;
    /// Pairs the proved web account with the game account `playerId`: true
    /// when they are paired (now or before), false when either is paired with
    /// another or the pairing could not be stored.
    virtual bool pair(const WalletProof& proof, const std::string& playerId) = 0;
};

}  // namespace bs::server
