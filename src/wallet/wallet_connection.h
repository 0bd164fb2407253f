#pragma once
// The game's side of the wallet server, one per engine: where the wallet is,
// the HTTP client its requests go out on, the stored keys ("Token" in the
// protected store; "Account_No" and "Meta" in the preferences), the toast and
// the clipboard, and the two hand-overs to the game's session (sign-in under
// the wallet user name, and the game coins to credit). Main thread only.
//
//   auto& w = WalletConnection::of(engine);
//   w.setOrigin("https://wallet.example:7350/wallet");   // a deployment setting
//   w.signIn = [&](const std::string& name, const std::string& token) { ... };

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/main_thread_queue.h"
#include "platform/net/clipboard.h"
#include "platform/net/toast.h"
#include "wallet/wallet_protocol.h"

namespace bs {
class Engine;
namespace net {
class HttpClient;
}
}  // namespace bs

namespace bs::wallet {

class WalletConnection {
public:
    /// The embedded server's wallet.
    static constexpr const char* kDefaultOrigin = "http://127.0.0.1:7350/wallet";
    static constexpr const char* kTokenKey = "Token";          ///< protected store
    static constexpr const char* kAccountNoKey = "Account_No";  ///< preferences
    static constexpr const char* kMetaKey = "Meta";             ///< preferences, float

    WalletConnection();
    ~WalletConnection();
    WalletConnection(const WalletConnection&) = delete;
    WalletConnection& operator=(const WalletConnection&) = delete;

    static WalletConnection& of(Engine& engine);

    /// The wallet's origin; the API base is origin + "/api".
    void setOrigin(std::string origin) { urls_.origin = std::move(origin); }
    const WalletUrls& urls() const { return urls_; }
    /// PEM roots an https origin's certificate is checked against, in place
    /// of the system's (empty: the system's). Takes effect for requests made
    /// after it (the client is made again).
    void setCaFile(std::string caFile);

    /// The HTTP client of the wallet requests (made on first use).
    net::HttpClient& http(Engine& engine);

    /// Where toasts and copied text go; headless ones (that remember the last
    /// text) until a frontend installs its own (not owned; must outlive this).
    net::Toast& toast() { return toast_ ? *toast_ : *headlessToast_; }
    net::Clipboard& clipboard() { return clipboard_ ? *clipboard_ : *headlessClipboard_; }
    void setToast(net::Toast* toast) { toast_ = toast; }
    void setClipboard(net::Clipboard* clipboard) { clipboard_ = clipboard; }

    // ---- stored keys ----
    /// The web account's login token ("" when none is stored).
    static std::string token(Engine& engine);
    static void setToken(Engine& engine, const std::string& token);
    /// Clears the token too: the sign-out that deletes every preference calls it.
    static void forgetToken(Engine& engine);
    static std::string accountNo(Engine& engine);
    static void setAccountNo(Engine& engine, const std::string& accountNo);
    /// The balance the server last reported (0 when never stored).
    static float meta(Engine& engine);
    static void setMeta(Engine& engine, float coins);

    // ---- hand-overs to the game's session (set by the scene flow) ----
    /// Signs in to the game backend with `userName` as the custom id, showing
    /// the wallet `token` as the proof. Unset: nothing happens (logged).
    std::function<void(const std::string& userName, const std::string& token)> signIn;
    /// Game coins the wallet has credited to the game account: the session
    /// reads its balance again. Unset: nothing happens.
    std::function<void(int coins)> gameCoinsCredited;

private:
    WalletUrls urls_;
    std::string caFile_;
    std::unique_ptr<net::HttpClient> http_;
    net::Toast* toast_ = nullptr;
    net::Clipboard* clipboard_ = nullptr;
    std::unique_ptr<net::Toast> headlessToast_;
    std::unique_ptr<net::Clipboard> headlessClipboard_;
};

}  // namespace bs::wallet
