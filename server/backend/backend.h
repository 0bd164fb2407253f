#pragma once
// The game backend: account sign-in and registration, player data, friends
// and service tokens, as JSON operations `POST /api/<Operation>`.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/backend/social_request_verifier.h"
#include "server/backend/social_token_verifier.h"
#include "server/core/failure_backoff.h"
#include "server/core/window_counter.h"
#include "server/backend/wallet_proof_verifier.h"

namespace bs::server {

struct ServerContext;

/// One answer: HTTP status and JSON body.
struct BackendReply {
    int status = 200;
    std::string body;
    int retryAfterSeconds = 0;  ///< for 429: sent as Retry-After
};

class Backend {
public:
    /// `ctx` must outlive the backend. Verifiers may be null (not configured).
    explicit Backend(ServerContext& ctx);

    /// Installs the social provider check. Thread-safe.
    void setSocialVerifier(std::shared_ptr<SocialTokenVerifier> verifier);
    /// Installs the look-up of delivered app requests (invitation rewards). Thread-safe.
    void setSocialRequestVerifier(std::shared_ptr<SocialRequestVerifier> verifier);
    /// Installs the wallet-account check for custom-id sign-in. Thread-safe.
    void setWalletVerifier(std::shared_ptr<WalletProofVerifier> verifier);

    /// Runs operation `op` with the raw `Authorization` header and JSON `body`
    /// for a client at address `peer` (the key of the per-address limits).
    /// Thread-safe; blocks on storage and password hashing, so call it from a
    /// worker thread, not from the I/O loop.
    BackendReply handle(std::string_view op, std::string_view authorization,
                        std::string_view body, std::string_view peer = {});

    /// True for the names of the operations above: the only names that may
    /// become metric labels.
    static bool isOperation(std::string_view op);
    /// True for the operations that hash a password (they run on their own
    /// bounded queue, so a flood of them cannot hold up anything else).
    static bool hashesPassword(std::string_view op);

    /// Password hashing cost; tests and benchmarks may lower it. Defaults to
    /// libsodium's interactive limits.
    void setPasswordCost(unsigned long long opsLimit, std::size_t memLimit);

private:
    struct Call;
    BackendReply signInWithCustomId(Call& c);
    BackendReply signInWithEmail(Call& c);
    BackendReply signInWithSocialToken(Call& c);
    BackendReply registerEmailAccount(Call& c);
    BackendReply sendRecoveryEmail(Call& c);
    BackendReply setDisplayName(Call& c);
    BackendReply getAccountInfo(Call& c);
    BackendReply updatePlayerData(Call& c);
    BackendReply getPlayerData(Call& c);
    BackendReply getFriendsList(Call& c);
    BackendReply addFriend(Call& c);
    BackendReply removeFriend(Call& c);
    BackendReply getServiceToken(Call& c);
    BackendReply signOut(Call& c);
    BackendReply getCatalogue(Call& c);
    BackendReply getInventory(Call& c);
    BackendReply purchaseItem(Call& c);
    BackendReply useCue(Call& c);
    BackendReply getLedger(Call& c);
    BackendReply claimInviteReward(Call& c);
    /// Gives a player the initial coins, cue and chat data unless it has had
    /// them; false when the store failed.
    bool grantInitial(const std::string& playerId);
    /// A new account for `peer` may be made now (counts it if so).
    bool takeCreation(const std::string& peer);

    BackendReply issueSession(const std::string& playerId, bool created);

    ServerContext& ctx_;
    std::shared_ptr<SocialTokenVerifier> socialVerifier() const;
    std::shared_ptr<WalletProofVerifier> walletVerifier() const;
    std::shared_ptr<SocialRequestVerifier> socialRequests() const;

    mutable std::mutex verifierMutex_;  // the checks may be installed while serving
    std::shared_ptr<SocialTokenVerifier> social_;
    std::shared_ptr<WalletProofVerifier> wallet_;
    std::shared_ptr<SocialRequestVerifier> socialRequests_;
    unsigned long long opsLimit_;
    std::size_t memLimit_;

    FailureBackoff accountFailures_;  ///< failed e-mail sign-ins, by player id
    FailureBackoff addressFailures_;  ///< failed e-mail sign-ins, by client address
    WindowCounter creations_;         ///< new accounts, by client address
    WindowCounter emailLookups_;      ///< recovery and registration requests, by client address
};

}  // namespace bs::server
