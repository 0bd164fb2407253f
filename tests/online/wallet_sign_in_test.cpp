// The web wallet on the real start screen and menu against a real
// breakshot-server: the wallet buttons open their panels, a web account made
// or logged in to on the device signs in to the game account of the same
// user name, on a second device too, and the menu shows the wallet balance.
// A remembered wallet token that the server no longer takes is forgotten and
// the device's own sign-in used instead.

#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "match/match_state.h"
#include "menu/clear_stored_prefs.h"
#include "platform/engine/log.h"
#include "online/online_chat.h"
#include "online/online_menu_port.h"
#include "platform/net/http_client.h"
#include "tests/online/sign_in_fixture.h"
#include "tests/support/main_loop_pump.h"
#include "wallet/wallet_connection.h"

namespace bs::test {
namespace {

using namespace std::chrono_literals;

class WalletSignInTest : public SignInTest {
protected:
    /// A device whose wallet is the test server's, with the menu's port as the window installs it.
    std::unique_ptr<Device> walletDevice(const std::string& name) {
        auto d = device(name);
        wallet::WalletConnection::of(*d->engine).setOrigin(server_->url() + "/wallet");
        online::installMenuPort(*d->engine);
        return d;
    }

    /// Fills and sends the device's registration panel for `user`.
    static void submitRegistration(Device& d, const std::string& user) {
        d.click("ButtonWalletRegister");
        ASSERT_TRUE(d.shown("WalletRegisterPanel"));
        const std::string panel = "loginCanvas/WalletRegisterPanel/";
        d.type((panel + "FullName").c_str(), "Full " + user);
        d.type((panel + "UserName").c_str(), user);
        d.type((panel + "Email").c_str(), user + "@example.org");
        d.type((panel + "Password").c_str(), "secret-pass");
        d.type((panel + "ConfirmPassword").c_str(), "secret-pass");
        d.click((panel + "Submit").c_str());
    }

    /// Plays under `name` from the start screen (a game account bound to the
    /// device's secret) and waits for the menu.
    static void playWithName(Device& d, const std::string& name) {
        d.type("InputPlayerName", name);
        d.click("ButtonPlay");
        ASSERT_TRUE(d.runUntil([&] { return d.inMenu(); })) << d.connectionLostMessage();
    }

    /// Makes the web account `user` on the device's registration panel and
    /// waits for the menu.
    void registerOnDevice(Device& d, const std::string& user) {
        d.click("ButtonWalletRegister");
        ASSERT_TRUE(d.shown("WalletRegisterPanel"));
        EXPECT_FALSE(d.shown("WalletLoginPanel"));
        const std::string panel = "loginCanvas/WalletRegisterPanel/";
        d.type((panel + "FullName").c_str(), "Full " + user);
        d.type((panel + "UserName").c_str(), user);
        d.type((panel + "Email").c_str(), user + "@example.org");
        d.type((panel + "Password").c_str(), "secret-pass");
        d.type((panel + "ConfirmPassword").c_str(), "secret-pass");
        d.click((panel + "Submit").c_str());
        ASSERT_TRUE(d.runUntil([&] { return d.inMenu(); }))
            << d.textOf((panel + "Result").c_str()) << "\n" << server_->log();
    }

    /// Waits for the start screen's wallet login button, which shows itself
    /// five seconds after the screen opens.
    static void waitForWalletLogin(Device& d) {
        ASSERT_TRUE(d.runUntil([&] { return d.shown("ButtonWalletLogin"); }));
        EXPECT_GE(d.engine->time().time, 5.f);
    }

    /// Logs in to the web account `user` on the device's wallet login panel
    /// and waits for the menu.
    void logInOnDevice(Device& d, const std::string& user) {
        logInOnDeviceUntil(d, user, [&] { return d.inMenu(); });
    }
    void logInOnDeviceUntil(Device& d, const std::string& user, const std::function<bool()>& done) {
        ASSERT_NO_FATAL_FAILURE(waitForWalletLogin(d));
        d.click("ButtonWalletLogin");
        const std::string panel = "loginCanvas/WalletLoginPanel/";
        d.type((panel + "UserName").c_str(), user);
        d.type((panel + "Password").c_str(), "secret-pass");
        d.click((panel + "Submit").c_str());
        ASSERT_TRUE(d.runUntil(done)) << d.textOf((panel + "Result").c_str()) << "\n" << server_->log();
    }

    /// Every wallet token the server has issued ends now, as if its lifetime
    /// had run out (the server's own database, written as an operator would).
    void expireWalletTokens() {
        sqlite3* db = nullptr;
        const std::string path = (server_->dataDir() / "breakshot.db").string();
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << path;
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, "UPDATE wallet_tokens SET expires_at=1", nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        const int changed = sqlite3_changes(db);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
        ASSERT_GT(changed, 0) << "no wallet token to expire";
    }

    static std::string storedWalletToken(Device& d) {
        return d.engine->secureStore().get(ClearStoredPrefs::kWalletTokenKey).value_or("");
    }
};

TEST_F(WalletSignInTest, TheWalletButtonsOpenTheirPanels) {
    auto d = walletDevice("buttons");
    d->runFor(200ms);
    ASSERT_TRUE(d->shown("ChoicePanel"));
    EXPECT_FALSE(d->shown("WalletLoginPanel"));
    EXPECT_FALSE(d->shown("WalletRegisterPanel"));

    // The login button comes five seconds (of the game's time) after the
    // screen opened; the registration button is there from the start.
    EXPECT_TRUE(d->shown("ButtonWalletRegister"));
    while (d->engine->time().time < 4.9f) {
        ASSERT_FALSE(d->shown("ButtonWalletLogin")) << "at " << d->engine->time().time << " s";
        d->frame();
    }
    ASSERT_NO_FATAL_FAILURE(waitForWalletLogin(*d));
    EXPECT_LT(d->engine->time().time, 5.2f);

    struct Case {
        const char* button;
        const char* opens;
        const char* closes;
    };
    for (const Case& c : {Case{"ButtonWalletLogin", "WalletLoginPanel", "WalletRegisterPanel"},
                          Case{"ButtonWalletRegister", "WalletRegisterPanel", "WalletLoginPanel"},
                          Case{"ButtonWalletLogin", "WalletLoginPanel", "WalletRegisterPanel"}}) {
        d->click(c.button);
        EXPECT_TRUE(d->shown(c.opens)) << c.button;
        EXPECT_FALSE(d->shown(c.closes)) << c.button << ": one wallet panel at a time";
    }
    d->click("loginCanvas/WalletLoginPanel/Close");
    EXPECT_FALSE(d->shown("WalletLoginPanel"));
    EXPECT_TRUE(d->shown("ChoicePanel"));
}

TEST_F(WalletSignInTest, RegisteringSignsInUnderTheWalletNameAndTheMenuOpensTheWalletPanels) {
    auto d = walletDevice("register");
    d->runFor(200ms);
    ASSERT_NO_FATAL_FAILURE(registerOnDevice(*d, "wallet_reg1"));

    const Profile& me = Profile::of(*d->engine);
    EXPECT_TRUE(me.signedIn);
    EXPECT_EQ(me.name, "wallet_reg1");
    ASSERT_NE(d->session(), nullptr);
    EXPECT_FALSE(d->session()->backendPlayerId.empty());
    EXPECT_FALSE(wallet::WalletConnection::token(*d->engine).empty()) << "the token is kept for the wallet's requests";

    // The menu: the balance and the wallet's button, which opens the chooser
    // and from there each panel.
    ASSERT_TRUE(d->runUntil([&] { return d->shown("ButtonWallet"); }));
    EXPECT_EQ(d->textOf("PlayerBar/WalletBox/MetaText"), "0") << "a new web account holds nothing";
    struct Case {
        const char* button;
        const char* panel;
    };
    for (const Case& c : {Case{"ButtonWalletDeposit", "WalletDepositPanel"},
                          Case{"ButtonWalletAttach", "WalletAttachPanel"},
                          Case{"ButtonWalletWithdraw", "WalletWithdrawPanel"},
                          Case{"ButtonWalletCoins", "WalletCoinStatusPanel"}}) {
        EXPECT_FALSE(d->shown(c.panel));
        d->click("ButtonWallet");
        ASSERT_TRUE(d->shown("WalletMenuPanel")) << c.button;
        d->click((std::string("WalletMenuPanel/") + c.button).c_str());
        EXPECT_FALSE(d->shown("WalletMenuPanel")) << c.button;
        EXPECT_TRUE(d->shown(c.panel)) << c.button;
        d->click((std::string("Canvas/") + c.panel + "/Close").c_str());
        EXPECT_FALSE(d->shown(c.panel)) << c.button;
    }
}

TEST_F(WalletSignInTest, LoggingInOnASecondDeviceReachesTheSameGameAccount) {
    std::string playerId;
    {
        auto first = walletDevice("first");
        first->runFor(200ms);
        ASSERT_NO_FATAL_FAILURE(registerOnDevice(*first, "wallet_two"));
        playerId = first->session()->backendPlayerId;
        ASSERT_FALSE(playerId.empty());
    }

    // The second device has a device secret of its own: only the wallet
    // token can prove the name there.
    auto second = walletDevice("second");
    second->runFor(200ms);
    ASSERT_NO_FATAL_FAILURE(waitForWalletLogin(*second));
    second->click("ButtonWalletLogin");
    const std::string panel = "loginCanvas/WalletLoginPanel/";
    second->type((panel + "UserName").c_str(), "wallet_two");
    second->type((panel + "Password").c_str(), "wrong-pass");
    second->click((panel + "Submit").c_str());
    ASSERT_TRUE(second->runUntil([&] { return second->textOf((panel + "Result").c_str()).rfind("Login Failed ", 0) == 0; }));
    EXPECT_FALSE(second->inMenu());

    second->engine->find(panel + "Password")->getComponent<InputField>()->setText("");
    second->type((panel + "Password").c_str(), "secret-pass");
    second->click((panel + "Submit").c_str());
    ASSERT_TRUE(second->runUntil([&] { return second->inMenu(); }))
        << second->textOf((panel + "Result").c_str()) << "\n" << server_->log();
    EXPECT_EQ(second->session()->backendPlayerId, playerId);
    EXPECT_EQ(Profile::of(*second->engine).name, "wallet_two");

    // Started again, the second device signs in by itself with its wallet
    // token (its own device secret does not open the account).
    second.reset();
    auto again = walletDevice("second");
    ASSERT_TRUE(again->runUntil([&] { return again->inMenu(); })) << again->connectionLostMessage();
    EXPECT_EQ(again->session()->backendPlayerId, playerId);
}

TEST_F(WalletSignInTest, GameCoinsTheWalletHandsOutShowInTheMenusBalance) {
    auto d = walletDevice("coins");
    d->runFor(200ms);
    ASSERT_NO_FATAL_FAILURE(registerOnDevice(*d, "wallet_coins"));
    ASSERT_TRUE(d->runUntil([&] { return d->textOf("CoinsBox/CoinsText") == "100"; }))
        << d->textOf("CoinsBox/CoinsText");

    // The operator owes the player 25 game coins.
    char exe[PATH_MAX] = {};
    const std::string link = "/proc/" + std::to_string(server_->pid()) + "/exe";
    ASSERT_GT(::readlink(link.c_str(), exe, sizeof exe - 1), 0);
    const std::string cmd = std::string(exe) + " wallet credit-game-coins wallet_coins 25 --data-dir '" +
                            server_->dataDir().string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    d->click("ButtonWallet");
    d->click("WalletMenuPanel/ButtonWalletCoins");
    d->click("Canvas/WalletCoinStatusPanel/Submit");
    ASSERT_TRUE(d->runUntil([&] { return d->textOf("CoinsBox/CoinsText") == "125"; }))
        << d->textOf("CoinsBox/CoinsText") << " / " << d->textOf("Canvas/WalletCoinStatusPanel/Info");
    EXPECT_EQ(Profile::of(*d->engine).coinsCount, 125);
}

TEST_F(WalletSignInTest, TheWinnersScreenAsksTheWalletForTheMatchRewardWithTheStoredToken) {
    log::ScopedCapture log;
    auto d = walletDevice("winner");
    d->runFor(200ms);
    ASSERT_NO_FATAL_FAILURE(registerOnDevice(*d, "wallet_win"));
    // The sign-in is over once the chat is subscribed and its menu step is
    // done; a later one would bring the menu over the game-over screen this
    // test opens by hand (a real match ends long after the sign-in).
    ASSERT_TRUE(d->runUntil([&] {
        auto* chat = d->session()->gameObject().getComponent<online::OnlineChat>();
        return chat && chat->online();
    }));
    d->session()->onMenuReady = [] {};

    // A won online match at a stake of 500 that the room service never
    // recorded: the wallet is asked for 0.2 and refuses; the balance stays.
    MatchState& gm = MatchState::of(*d->engine);
    gm.offlineMode = false;
    gm.iWon = true;
    gm.iLost = false;
    gm.payoutCoins = 500;
    gm.nameOpponent = "Bob";
    d->engine->loadScene("WinnerScene");
    const auto answered = [&] {
        for (const log::Line& l : log.lines())
            if (l.label.rfind("RESSSS", 0) == 0) return l.value;
        return std::string();
    };
    ASSERT_TRUE(d->runUntil([&] { return !answered().empty(); })) << server_->log();
    const std::string answer = answered();
    EXPECT_NE(answer.find("false"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("login token is not valid"), std::string::npos) << "sent with the stored token: " << answer;
    EXPECT_EQ(wallet::WalletConnection::meta(*d->engine), 0.f);
}


TEST_F(WalletSignInTest, AnExpiredRememberedWalletTokenIsForgottenAndTheDeviceSignsInByItsOwnSecret) {
    std::string playerId;
    {
        auto first = walletDevice("first");
        first->runFor(200ms);
        ASSERT_NO_FATAL_FAILURE(registerOnDevice(*first, "wallet_old"));
        playerId = first->session()->backendPlayerId;
        ASSERT_FALSE(storedWalletToken(*first).empty());
    }
    ASSERT_NO_FATAL_FAILURE(expireWalletTokens());

    // The device that made the game account: its secret opens it.
    auto again = walletDevice("first");
    ASSERT_TRUE(again->runUntil([&] { return again->inMenu(); }))
        << again->connectionLostMessage() << "\n" << server_->log();
    EXPECT_EQ(again->session()->backendPlayerId, playerId);
    EXPECT_EQ(Profile::of(*again->engine).name, "wallet_old");
    EXPECT_EQ(storedWalletToken(*again), "") << "the dead token is forgotten";
    EXPECT_FALSE(again->shown("ConnectionLostDialog"));
}

TEST_F(WalletSignInTest, AnExpiredWalletTokenOnASecondDeviceOpensNothingThere) {
    std::string playerId;
    {
        auto first = walletDevice("first");
        first->runFor(200ms);
        ASSERT_NO_FATAL_FAILURE(registerOnDevice(*first, "wallet_far"));
        playerId = first->session()->backendPlayerId;
    }
    {
        auto second = walletDevice("second");
        second->runFor(200ms);
        ASSERT_NO_FATAL_FAILURE(logInOnDevice(*second, "wallet_far"));
        ASSERT_EQ(second->session()->backendPlayerId, playerId);
    }
    ASSERT_NO_FATAL_FAILURE(expireWalletTokens());

    // The second device's own secret was never bound to the account: the
    // sign-in is refused, said so, and the dead token is not kept for the
    // next start.
    auto again = walletDevice("second");
    ASSERT_TRUE(again->runUntil([&] { return again->shown("ConnectionLostDialog"); })) << server_->log();
    EXPECT_EQ(again->connectionLostMessage(), OnlineSessionManager::kNameTaken);
    EXPECT_FALSE(again->inMenu());
    EXPECT_FALSE(Profile::of(*again->engine).signedIn);
    EXPECT_EQ(storedWalletToken(*again), "");

    // A fresh wallet login there reaches the account again.
    again->click("ConnectionLostDialog/Dialog/ButtonOk");
    ASSERT_NO_FATAL_FAILURE(logInOnDevice(*again, "wallet_far"));
    EXPECT_EQ(again->session()->backendPlayerId, playerId);
    EXPECT_FALSE(storedWalletToken(*again).empty());
}


TEST_F(WalletSignInTest, AWebAccountOfANameAnotherDevicePlaysReachesNothingOfIt) {
    std::string playerId;
    {
        auto player = walletDevice("player");
        player->runFor(200ms);
        ASSERT_NO_FATAL_FAILURE(playWithName(*player, "wallet_sq"));
        playerId = player->session()->backendPlayerId;
    }

    // Another device cannot make the web account of that name.
    auto squatter = walletDevice("squatter");
    squatter->runFor(200ms);
    ASSERT_NO_FATAL_FAILURE(submitRegistration(*squatter, "wallet_sq"));
    const char* result = "loginCanvas/WalletRegisterPanel/Result";
    ASSERT_TRUE(squatter->runUntil([&] { return squatter->textOf(result).rfind("Error ", 0) == 0; }))
        << squatter->textOf(result);
    EXPECT_NE(squatter->textOf(result).find("already plays under this user name"), std::string::npos)
        << squatter->textOf(result);
    squatter->runFor(300ms);
    EXPECT_FALSE(squatter->inMenu());
    EXPECT_EQ(storedWalletToken(*squatter), "");

    // A web account made (elsewhere) before a device played its name: the
    // wallet login signs in to nothing, and says why.
    {
        MainThreadQueue queue;
        net::HttpClient http(queue);
        std::optional<net::HttpResponseData> answer;
        http.postForm(server_->url() + "/wallet/register",
                      {{"type", "api"}, {"full_name", "R"}, {"sponsor_username", ""}, {"username", "wallet_rv"},
                       {"email", "rv@example.org"}, {"password", "secret-pass"},
                       {"confirm_password", "secret-pass"}},
                      [&](net::HttpResponseData r) { answer = std::move(r); });
        ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return answer.has_value(); }));
        ASSERT_NE(answer->body.find("success"), std::string::npos) << answer->body;
    }
    {
        auto player = walletDevice("player2");
        player->runFor(200ms);
        ASSERT_NO_FATAL_FAILURE(playWithName(*player, "wallet_rv"));
    }
    ASSERT_NO_FATAL_FAILURE(logInOnDeviceUntil(*squatter, "wallet_rv",
                                               [&] { return squatter->shown("ConnectionLostDialog"); }));
    EXPECT_EQ(squatter->connectionLostMessage(), OnlineSessionManager::kWalletNotPaired);
    EXPECT_FALSE(Profile::of(*squatter->engine).signedIn);
}

}  // namespace
}  // namespace bs::test
