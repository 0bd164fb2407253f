#pragma once
// Checks that the caller of a custom-id sign-in owns the paired web-wallet
// account (the wallet server vouches for its token). The wallet server plugs
// in here; until then custom-id accounts are bound to a device secret only.

#include <string>

namespace bs::server {

class WalletProofVerifier {
public:
    virtual ~WalletProofVerifier() = default;
    /// True when `walletToken` is a live wallet session of the web account
    /// named `customId`. Called on a worker thread; may block.
    virtual bool verify(const std::string& customId, const std::string& walletToken) = 0;
};

}  // namespace bs::server
