// The wallet panels in a headless engine against a real breakshot-server:
// registration and login with the game sign-in that follows, the balance as
// "Meta", attach, withdraw (exactly the balance, 0.01 more refused on the
// device), deposit reports, coin status crediting game coins once, the
// reward of a match that was never won, and the wallet over TLS with a
// self-signed certificate given as the CA (directly, and through the
// settings file's wallet_ca).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/settings_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/secure_store.h"
#include "platform/net/headless_toast.h"
#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"
#include "tests/server/wallet_fixture.h"
#include "tests/support/main_loop_pump.h"
#include "wallet/add_kvb_coins.h"
#include "wallet/attach_walletscript.h"
#include "wallet/check_coins_status.h"
#include "wallet/deposit_in_wallet.h"
#include "wallet/login_user.h"
#include "wallet/register_user.h"
#include "wallet/wallet_colors.h"
#include "wallet/wallet_connection.h"
#include "wallet/withdrawscript.h"

namespace bs::test {
namespace {

using wallet::WalletConnection;

// Drives the wallet panels as a player would, by filling fields and calling their submit methods,
// against a real server. startEngine gives each test an engine with its own data directory and
// connects the wallet to a toast, a game sign-in and a credit callback whose results land in the
// fixture's members. Requests finish in real time, so tests submit, run frames until a visible
// effect appears, and then compare panel texts, stored values and the server's database. The TLS
// fixture reuses all this with a certificate made before the server starts.
class WalletPanelsTest : public WalletServerFixture {
protected:
    // The server has to run first, because its address becomes the wallet's origin.
    void SetUp() override {
        WalletServerFixture::SetUp();
        startEngine(server->url() + "/wallet");
    }

    // The TLS fixture calls this with an https origin and its certificate; the default empty path
    // means no CA file of one's own.
    void startEngine(const std::string& origin, const std::string& caFile = {}) {
        engine_.reset();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/bs-wallet-client-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        dataDir_ = dir;
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 7;
        s.dataDir = dataDir_;
        engine_ = std::make_unique<Engine>(s);
        auto& w = WalletConnection::of(*engine_);
        w.setOrigin(origin);
        w.setCaFile(caFile);
        // The wallet gets a pointer only; the toast belongs to the fixture and outlives the
        // engine, which TearDown destroys.
        w.setToast(&toast);
        // The game's sign-in as the session does it: the custom id is the
        // wallet user name, the wallet token its proof.
        backendHttp_ = std::make_unique<net::HttpClient>(engine_->mainThreadQueue());
        backend_ = std::make_unique<services::BackendClient>(*backendHttp_, server->url());
        backend_->setTitleId("BREAKSHOT");
        // The name is recorded at once, while playerId or signInError is filled when the answer
        // arrives. Tests that need the outcome must wait for either of the two.
        w.signIn = [this](const std::string& name, const std::string& token) {
            signedInAs = name;
            backend_->loginWithCustomId(
                name, true, {}, [this](services::LoginResult r) { playerId = r.playerId; },
                [this](const services::BackendError& e) { signInError = e.error; }, token);
        };
        // Every call is kept, so coins handed out twice would show as a second entry and not just
        // as a changed total.
        w.gameCoinsCredited = [this](int coins) { credited.push_back(coins); };
        engine_->runFrames(1);
    }

    // Order matters: the backend client works through the HTTP client, which was built on the
    // engine's queue, so they go in that order. The directory is removed last, when the engine no
    // longer uses it.
    void TearDown() override {
        backend_.reset();
        backendHttp_.reset();
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    /// Runs frames until `done` (10 s of real time at most).
    bool frames(const std::function<bool()>& done) {
        // The limit is wall-clock time because the server answers in real time. Game time advances
        // by 1/30 s per round with a pause of only about a millisecond, so waits inside the engine
        // can pass much faster than real ones. A condition that already holds returns without
        // running a frame.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine_->runFrames(1, 1.f / 30.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// Lets every pending request and wait finish.
    void settle() {
        // Used where a test shows that something does not happen: there is no condition to wait
        // for, so a fixed 1.5 s gives a stray request or a late step time to have its effect.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < until) {
            engine_->runFrames(1, 1.f / 30.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The component lives on an object of the engine, so the returned reference is good only until
    // that object or the engine is destroyed.
    template <class T>
    T& panel(const char* name) {
        auto& o = engine_->createObject(name);
        return o.addComponent<T>();
    }
    // Each call makes a separate object, so no two panel fields share an input; without an
    // argument the field is empty.
    Ref<InputField> field(const std::string& text = {}) {
        auto& f = engine_->createObject("field").addComponent<InputField>();
        f.setText(text);
        return Ref<InputField>::from(&f);
    }
    Ref<Text> label() { return Ref<Text>::from(&engine_->createObject("label").addComponent<Text>("")); }

    /// Registers `user` through the panel; returns the panel's object.
    GameObject& registerThroughPanel(const std::string& user) {
        // Success is recognised by the panel hiding itself. The game sign-in may still be under
        // way on return, so callers that need playerId wait for it themselves.
        auto& reg = panel<wallet::RegisterUser>("RegisterPanel");
        reg.fullNameField = field("Full Name");
        reg.usernameField = field(user);
        reg.emailField = field(user + "@example.org");
        reg.passwordField = field("secret-pass");
        reg.confirmPasswordField = field("secret-pass");
        reg.referralCodeField = field();
        reg.Result = label();
        // One frame lets the new components start before the form is submitted.
        engine_->runFrames(1);
        reg.Register();
        EXPECT_TRUE(frames([&] { return !reg.gameObject().activeSelf(); })) << reg.Result->text;
        EXPECT_EQ(reg.Result->text, "Registeration Completed! ");
        return reg.gameObject();
    }

    // Waits first for the panel to hide and then for the sign-in's outcome. A playerId left from a
    // registration ends the second wait at once, so a test that wants to see the new sign-in must
    // clear it beforehand.
    void loginThroughPanel(const std::string& user, const std::string& password = "secret-pass") {
        auto& login = panel<wallet::LoginUser>("LoginPanel");
        login.usernameField = field(user);
        login.passwordField = field(password);
        login.Result = label();
        engine_->runFrames(1);
        login.LoginServer();
        EXPECT_TRUE(frames([&] { return !login.gameObject().activeSelf(); })) << login.Result->text;
        EXPECT_EQ(login.Result->text, "Login Successfully!");
        EXPECT_TRUE(frames([&] { return !playerId.empty() || !signInError.empty(); }));
    }

    float meta() { return WalletConnection::meta(*engine_); }

    std::unique_ptr<Engine> engine_;
    std::filesystem::path dataDir_;
    net::HeadlessToast toast;
    std::unique_ptr<net::HttpClient> backendHttp_;
    std::unique_ptr<services::BackendClient> backend_;
    std::string signedInAs, playerId, signInError;
    std::vector<int> credited;
};

TEST_F(WalletPanelsTest, RegisterThenLoginStoresTheKeysAndSignsInUnderTheServersSpelling) {
    log::ScopedCapture quiet;
    registerThroughPanel("Zoe_1");
    EXPECT_EQ(signedInAs, "Zoe_1") << "after a registration: the typed name";
    EXPECT_EQ(WalletConnection::accountNo(*engine_), kDepositAddress);
    std::string token = WalletConnection::token(*engine_);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_FALSE(engine_->keyValueStore().hasKey("Token")) << "the token is kept in the protected store";

    // The amount is in hundredths: 1250 on the server is the 12.5 expected on the device.
    giveBalance("Zoe_1", 1250);
    // Both still hold the registration's results; without clearing them the checks after the login
    // could pass on old values.
    signedInAs.clear();
    playerId.clear();
    // Typed in lower case on purpose, to tell the typed name from the stored spelling.
    loginThroughPanel("zoe_1");
    EXPECT_EQ(signedInAs, "Zoe_1") << "after a login: the server's spelling";
    EXPECT_FALSE(playerId.empty()) << signInError;
    EXPECT_FLOAT_EQ(meta(), 12.5f) << "the menu's balance is the answer's coins";
    // A login has to replace the registration's token with a new one.
    EXPECT_NE(WalletConnection::token(*engine_), token);
    EXPECT_EQ(toast.lastText(), "Proccessing ...");
    // Neither the password nor either token, the old or the current, may appear in a captured log
    // value.
    for (auto& line : quiet.lines()) {
        EXPECT_EQ(line.value.find("secret-pass"), std::string::npos) << line.label;
        EXPECT_EQ(line.value.find(WalletConnection::token(*engine_)), std::string::npos) << line.label;
        EXPECT_EQ(line.value.find(token), std::string::npos) << line.label;
    }
}

// The game sign-in after a registration ends in the menu scene, which takes
// the login scene's panel with it: the deposit address must be stored by then.
TEST_F(WalletPanelsTest, TheDepositAddressIsStoredBeforeTheSignInTakesThePanelAway) {
    log::ScopedCapture quiet;
    auto& w = WalletConnection::of(*engine_);
    GameObject* panelObject = nullptr;
    // Replaces the fixture's callback, so no backend sign-in takes place. It destroys the panel
    // while the registration is still handling its answer, and clears the pointer so that a
    // repeated call would not destroy it again.
    w.signIn = [&](const std::string& name, const std::string&) {
        signedInAs = name;
        // As the menu's load does, at once.
        if (panelObject) engine_->destroy(*panelObject);
        panelObject = nullptr;
    };
    auto& reg = panel<wallet::RegisterUser>("RegisterPanel");
    panelObject = &reg.gameObject();
    reg.fullNameField = field("Full Name");
    reg.usernameField = field("vera");
    reg.emailField = field("vera@example.org");
    reg.passwordField = field("secret-pass");
    reg.confirmPasswordField = field("secret-pass");
    reg.referralCodeField = field();
    reg.Result = label();
    engine_->runFrames(1);
    reg.Register();
    // From here on reg may refer to a destroyed component, so the test looks only at the recorded
    // name and the stored values.
    ASSERT_TRUE(frames([&] { return signedInAs == "vera"; }));
    // Lets anything the registration still had pending run out after its panel is gone.
    settle();
    EXPECT_EQ(WalletConnection::accountNo(*engine_), kDepositAddress);
    EXPECT_EQ(WalletConnection::token(*engine_).size(), 64u);
}

TEST_F(WalletPanelsTest, PanelMessagesForEmptyInputsRefusalsAndTransportFailures) {
    log::ScopedCapture quiet;
    auto& login = panel<wallet::LoginUser>("LoginPanel");
    login.usernameField = field("ghost");
    // The name is filled and the password is not: one empty field is enough for the message, which
    // must be there without running a frame.
    login.passwordField = field();
    login.Result = label();
    engine_->runFrames(1);
    login.LoginServer();
    EXPECT_EQ(login.Result->text, "All fields must be filled. Please enter data.");
    login.passwordField->setText("whatever1");
    login.LoginServer();
    // The earlier message was still in Result at the submit, so this wait for text relies on
    // LoginServer having emptied it.
    ASSERT_TRUE(frames([&] { return !login.Result->text.empty(); }));
    EXPECT_EQ(login.Result->text, "Login Failed wrong user name or password");
    EXPECT_TRUE(signedInAs.empty());

    auto& reg = panel<wallet::RegisterUser>("RegisterPanel");
    // The remaining fields are left as unset references, which the check for empty input has to
    // treat like empty ones.
    reg.usernameField = field("x");
    reg.Result = label();
    engine_->runFrames(1);
    reg.Register();
    EXPECT_EQ(reg.Result->text, "All fields must be filled. Please enter data.");

    // Nobody listens there: the client's error text follows the prefix.
    WalletConnection::of(*engine_).setOrigin("http://127.0.0.1:1/wallet");
    // The old message is cleared here so that the wait below can only end on a new one.
    login.Result->text.clear();
    login.LoginServer();
    ASSERT_TRUE(frames([&] { return !login.Result->text.empty(); }));
    // rfind with position 0 matches only at the start, so this tests the prefix; the next check
    // requires some error text after it.
    EXPECT_EQ(login.Result->text.rfind("Login Error ", 0), 0u);
    EXPECT_GT(login.Result->text.size(), std::string("Login Error ").size());
    // No login succeeded in this test, so there must be no token at all.
    EXPECT_EQ(WalletConnection::token(*engine_), "");
}

TEST_F(WalletPanelsTest, AttachWithdrawExactlyTheBalanceAndNeverMore) {
    log::ScopedCapture quiet;
    registerThroughPanel("yann");
    giveBalance("yann", 1250);
    loginThroughPanel("yann");
    ASSERT_FLOAT_EQ(meta(), 12.5f);

    auto& withdrawObj = engine_->createObject("WithdrawPanel");
    // Hidden before the component is added, so its becoming visible later can only come from the
    // attach panel.
    withdrawObj.setActive(false);
    auto& withdraw = withdrawObj.addComponent<wallet::Withdrawscript>();
    withdraw.amount = field();
    withdraw.infotext = label();
    auto& attach = panel<wallet::AttachWalletscript>("AttachPanel");
    attach.walletAddress = field();
    attach.infotext = label();
    attach.withdrawPanel = withdrawObj.ref();
    engine_->runFrames(1);

    attach.submitRequest();
    EXPECT_EQ(attach.infotext->text, "Please Enter Vaild Wallet Address");
    EXPECT_EQ(attach.infotext->color, wallet::kPromptYellow);
    // The two lengths sit on either side of the lower limit: 35 characters are refused with a
    // toast, 36 go through.
    attach.walletAddress->setText(hexOfLength(35));
    attach.submitRequest();
    EXPECT_EQ(toast.lastText(), "Input is not in the correct format or length.");
    attach.walletAddress->setText(hexOfLength(36));
    attach.submitRequest();
    ASSERT_TRUE(frames([&] { return withdrawObj.activeSelf(); }));
    EXPECT_EQ(attach.infotext->text, "You have to Succefull Attached Wallet...");
    EXPECT_FALSE(attach.gameObject().activeSelf());
    // The withdraw panel must know the balance by the time it is shown, since it judges the amount
    // on the device.
    EXPECT_FLOAT_EQ(withdraw.metacoin, 12.5f);

    // A lone point is made of characters a number may contain but is not a number, so it must be
    // caught when the text is converted.
    withdraw.amount->setText(".");
    withdraw.submitRequest();
    EXPECT_EQ(withdraw.infotext->text, "Invalid input. Please enter a valid number.");
    // 12.51 is 1251 hundredths against a balance of 1250, the smallest amount that is too much.
    withdraw.amount->setText("12.51");
    withdraw.submitRequest();
    EXPECT_EQ(withdraw.infotext->text, "Win More Game For Withdraw, Your Balance is Low");
    EXPECT_EQ(withdraw.infotext->color, wallet::kPromptYellow);
    // Had a request gone out in spite of the message, it would have time to change the server's
    // balance before the next check.
    settle();
    EXPECT_EQ(balance("yann"), 1250) << "0.01 more is refused on the device";

    // The leading zero must not matter: this is 1250 hundredths, exactly the balance, and an equal
    // amount is allowed.
    withdraw.amount->setText("012.50");
    withdraw.submitRequest();
    ASSERT_TRUE(frames([&] { return !withdrawObj.activeSelf(); })) << withdraw.infotext->text;
    EXPECT_EQ(withdraw.infotext->text, "You have to Succefull Withdraw, Please Check Your Wallet...");
    EXPECT_EQ(toast.lastText(), "WithDraw Successfully.");
    EXPECT_FLOAT_EQ(meta(), 0.f);
    EXPECT_EQ(balance("yann"), 0);
    // One row only: the refused attempts must not have left a payout behind.
    EXPECT_EQ(sql("SELECT amount FROM wallet_payouts"), std::vector<std::string>{"1250"});
}

TEST_F(WalletPanelsTest, DepositReportsAndCoinStatusCreditGameCoinsOnce) {
    log::ScopedCapture quiet;
    registerThroughPanel("xena");
    // The ledger query near the end needs the player id, and registerThroughPanel does not wait
    // for it.
    ASSERT_TRUE(frames([&] { return !playerId.empty() || !signInError.empty(); }));
    ASSERT_FALSE(playerId.empty()) << signInError;

    auto& deposit = panel<wallet::DepositInWallet>("DepositPanel");
    deposit.adminAccountTxt = label();
    deposit.transactionIdField = field();
    deposit.infotext = label();
    engine_->runFrames(1);
    // The panel shows the address that the registration stored on the device.
    EXPECT_EQ(deposit.adminAccountTxt->text, kDepositAddress);
    deposit.CopyText();
    EXPECT_EQ(WalletConnection::of(*engine_).clipboard().text(), kDepositAddress);
    EXPECT_EQ(toast.lastText(), "Text copied to clipboard: " + kDepositAddress);
    deposit.transactionIdField->setText(hexOfLength(60, 'e'));
    deposit.submitRequest();
    ASSERT_TRUE(frames([&] { return !deposit.gameObject().activeSelf(); }));
    EXPECT_EQ(deposit.infotext->text, "Transection Status is in :pending ...");
    // The accepted report hid the panel, so it is shown again to send the very same transaction id
    // a second time.
    deposit.gameObject().setActive(true);
    engine_->runFrames(1);
    deposit.transactionIdField->setText(hexOfLength(60, 'e'));
    deposit.submitRequest();
    ASSERT_TRUE(frames([&] { return !deposit.infotext->text.empty(); }));
    EXPECT_EQ(deposit.infotext->text, "Error : this transaction has already been reported");
    EXPECT_EQ(deposit.infotext->color, wallet::kErrorRed);

    // Credits 7 game coins on the server's side, so that the status request has something to
    // collect.
    ASSERT_EQ(walletCommand({"credit-game-coins", "xena", "7"}), 0);
    auto& status = panel<wallet::CheckCoinsStatus>("CoinStatusPanel");
    status.infotext = label();
    status.coinstext = label();
    engine_->runFrames(1);
    status.submitRequest();
    ASSERT_TRUE(frames([&] { return !status.infotext->text.empty(); }));
    EXPECT_EQ(status.coinstext->text, "7");
    EXPECT_EQ(toast.lastText(), "7 Coin Successfully have been Added !");
    EXPECT_EQ(credited, std::vector<int>{7});
    // Emptied so that the second wait ends on the new answer and not on the text of the first.
    status.infotext->text.clear();
    status.submitRequest();
    ASSERT_TRUE(frames([&] { return !status.infotext->text.empty(); }));
    EXPECT_EQ(toast.lastText(), "Message :no game coins are due to you");
    EXPECT_EQ(credited, std::vector<int>{7}) << "handed out once";
    // The ledger agrees with the device: 7 in total for this player, where a second credit would
    // have made it 14.
    EXPECT_EQ(sql("SELECT sum(delta) FROM ledger WHERE reason='wallet' AND player_id='" + playerId + "'"),
              std::vector<std::string>{"7"});

    // A reward for a match never won: refused by the server, the game-over
    // screen's object is shown all the same and "Meta" stays.
    auto& cancelGame = engine_->createObject("cancelGame");
    cancelGame.setActive(false);
    // The component serves only as a host to run the coroutine on; its own fields stay unset.
    auto& host = panel<wallet::CheckCoinsStatus>("WinnerScreen");
    engine_->runFrames(1);
    host.StartCoroutine(wallet::AddKvbCoins(*engine_, wallet::matchReward(500), "", cancelGame.ref()));
    ASSERT_TRUE(frames([&] { return cancelGame.activeSelf(); }));
    EXPECT_FLOAT_EQ(meta(), 0.f);
    EXPECT_EQ(sql("SELECT count(*) FROM wallet_rewards"), std::vector<std::string>{"0"});
}

class WalletPanelsTlsTest : public WalletPanelsTest {
protected:
    // Goes straight to the server fixture's SetUp, since the one of WalletPanelsTest would start
    // the engine with its own origin and no CA. The certificate and tlsArgs_ must be ready before
    // that call, because the server is started with them.
    void SetUp() override {
        // The skip leaves SetUp before any directory, server or engine exists. TearDown still
        // runs, with empty paths and null pointers.
        if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
        char dir[] = "/tmp/bs-wallet-tls-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        certDir_ = dir;
        cert_ = (certDir_ / "cert.pem").string();
        std::string key = (certDir_ / "key.pem").string();
        // The client connects to an IP address, which is checked against the certificate's
        // alternative names, hence the IP entry. With -nodes the key has no passphrase, so the
        // server can load it without a prompt.
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert_ +
                          " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        tlsArgs_ = {"--tls-cert", cert_, "--tls-key", key};
        WalletServerFixture::SetUp();
        startEngine(origin(), cert_);
    }
    // The server and engine settings point at files in certDir_, so the directory is removed after
    // the base class has cleaned up.
    void TearDown() override {
        WalletPanelsTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(certDir_, ec);
    }
    // Adds the TLS options to the usual ones; tlsArgs_ is empty until SetUp has made the
    // certificate.
    std::vector<std::string> serverArgs() const override {
        auto a = WalletServerFixture::serverArgs();
        a.insert(a.end(), tlsArgs_.begin(), tlsArgs_.end());
        return a;
    }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(server->port()) + "/wallet"; }

    std::filesystem::path certDir_;
    std::string cert_;
    std::vector<std::string> tlsArgs_;
};

TEST_F(WalletPanelsTlsTest, TheWalletOverTlsWithTheSelfSignedCertificateAsCa) {
    log::ScopedCapture quiet;
    // The backend sign-in goes over TLS as well.
    backendHttp_ = std::make_unique<net::HttpClient>(engine_->mainThreadQueue(), cert_);
    backend_ = std::make_unique<services::BackendClient>(
        *backendHttp_, "https://127.0.0.1:" + std::to_string(server->port()));
    backend_->setTitleId("BREAKSHOT");
    registerThroughPanel("wren");
    EXPECT_EQ(WalletConnection::token(*engine_).size(), 64u);

    // Without the CA the certificate is not trusted: a transport failure.
    WalletConnection::of(*engine_).setCaFile("");
    auto& login = panel<wallet::LoginUser>("LoginPanel");
    login.usernameField = field("wren");
    login.passwordField = field("secret-pass");
    login.Result = label();
    engine_->runFrames(1);
    login.LoginServer();
    ASSERT_TRUE(frames([&] { return !login.Result->text.empty(); }));
    EXPECT_EQ(login.Result->text.rfind("Login Error ", 0), 0u) << login.Result->text;
}


// The settings file as the window reads it: the wallet's origin and its CA
// file, handed to the wallet as openOnline does.
TEST_F(WalletPanelsTlsTest, TheSettingsFilesWalletCaDecidesWhetherTheWalletIsTrusted) {
    log::ScopedCapture quiet;
    // A failed ASSERT leaves only this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    const auto configure = [&](const std::string& text) {
        const std::filesystem::path file = certDir_ / "settings.ini";
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before loadSettings reads it.
        std::ofstream(file) << text;
        const app::SettingsResult r = app::loadSettings(file.string());
        ASSERT_TRUE(r.settings) << r.error;
        auto& w = WalletConnection::of(*engine_);
        w.setOrigin(app::walletOrigin(*r.settings, server->url()));
        w.setCaFile(r.settings->walletCa);
    };
    // The account is made over TLS with the certificate given directly.
    registerThroughPanel("tove");
    auto& login = panel<wallet::LoginUser>("LoginPanel");
    login.usernameField = field("tove");
    login.passwordField = field("secret-pass");
    login.Result = label();
    engine_->runFrames(1);
    giveBalance("tove", 300);

    // The certificate named relative to the settings file: reached.
    ASSERT_NO_FATAL_FAILURE(configure("wallet = " + origin() + "\nwallet_ca = cert.pem\n"));
    login.LoginServer();
    ASSERT_TRUE(frames([&] { return !login.Result->text.empty(); }));
    EXPECT_EQ(login.Result->text, "Login Successfully!");
    ASSERT_TRUE(frames([&] { return !login.gameObject().activeSelf(); }));
    // Kept as the reference value: the failed logins below must leave this token in place.
    const std::string token = WalletConnection::token(*engine_);
    ASSERT_EQ(token.size(), 64u);
    EXPECT_FLOAT_EQ(meta(), 3.f);

    // No CA key: the system's roots do not know the certificate. The
    // client's TLS complaint follows the prefix and nothing stored changes.
    giveBalance("tove", 500);
    // A missing key and a key with an empty value must behave alike.
    for (const char* text : {"", "wallet_ca =\n"}) {
        ASSERT_NO_FATAL_FAILURE(configure("wallet = " + origin() + "\n" + text));
        // The successful login hid the panel; it is shown again so that its staying visible after
        // the failure can be checked.
        login.gameObject().setActive(true);
        login.Result->text.clear();
        login.LoginServer();
        ASSERT_TRUE(frames([&] { return !login.Result->text.empty(); })) << text;
        EXPECT_EQ(login.Result->text.rfind("Login Error ", 0), 0u) << login.Result->text;
        EXPECT_NE(login.Result->text.find("certificate"), std::string::npos) << login.Result->text;
        settle();
        EXPECT_EQ(WalletConnection::token(*engine_), token) << text;
        EXPECT_FLOAT_EQ(meta(), 3.f) << text;
        // The balance is read on the server's side: 300 and 500 are both there, so the unchanged 3
        // on the device is not due to a missing credit.
        EXPECT_EQ(balance("tove"), 800) << text;
        EXPECT_TRUE(login.gameObject().activeSelf()) << text;
    }
}

}  // namespace
}  // namespace bs::test
