// Sign-in on the start screen against a real breakshot-server: guest play,
// play with a name, the remembered sign-in, e-mail registration and login,
// the password reset, sign-out, an unreachable server, and where the
// credentials end up (the protected store, never the preferences or a log).

#include "tests/online/sign_in_fixture.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "menu/clear_stored_prefs.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"

namespace bs::test {
namespace {

using namespace std::chrono_literals;

/// Collects what the game logs while it lives.
class LogCapture {
public:
    // previous_ takes the current default logger before the body replaces it, so the destructor
    // has something to put back. The sink writes into out_ by reference, which is why the capture
    // object must outlive the logging it is meant to record.
    LogCapture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    }
    // Puts the old logger back before out_ is destroyed, so later log calls through the default
    // logger do not write into a dead stream.
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> previous_;
};

/// A loopback port nobody listens on.
std::string deadUrl() {
    // The socket is opened just to learn a port number. Port 0 lets the kernel pick a free one,
    // and getsockname writes the choice back into the same struct.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(fd);  // bound, never listened: connections are refused
    return "http://127.0.0.1:" + std::to_string(port);
}

TEST_F(SignInTest, FirstStartShowsTheLoginScreenAndGuestPlayReachesTheMenu) {
    // Declared before the device, so it is destroyed after it and also hears what the game logs
    // while shutting down.
    LogCapture log;
    auto d = device("guest");
    // Gives an unwanted automatic sign-in time to start. Without the wait, the checks below could
    // pass before it had a chance to show.
    d->runFor(300ms);
    EXPECT_TRUE(d->shown("ChoicePanel")) << "first start: the login screen";
    EXPECT_FALSE(d->shown("SplashCanvas"));
    EXPECT_EQ(d->session()->backendPlayerId, "") << "nobody is signed in by itself";

    d->click("ButtonGuest");
    // ASSERT rather than EXPECT, because the lines below read a profile and a session that mean
    // nothing until the menu is reached. The server's log is printed if the wait fails.
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    const Profile& me = Profile::of(*d->engine);
    EXPECT_TRUE(me.signedIn);
    // rfind with start position 0 is a prefix test: it gives 0 for "Guest123456" and npos for a
    // name that has "Guest" further in.
    EXPECT_EQ(me.name.rfind("Guest", 0), 0u) << me.name;
    // Five letters plus six digits make 11 characters.
    EXPECT_EQ(me.name.size(), 11u) << "Guest and six digits: " << me.name;
    EXPECT_EQ(me.coinsCount, 100) << "a new account starts with the server's coins";
    KeyValueStore& prefs = d->engine->keyValueStore();
    EXPECT_EQ(prefs.getString("GuestPlayerName"), me.name);
    EXPECT_EQ(prefs.getString("LoggedType"), "Guest");
    OnlineSessionManager* m = d->session();
    ASSERT_NE(m, nullptr) << "the session survives into the menu";
    EXPECT_FALSE(m->backendPlayerId.empty());
    EXPECT_TRUE(online::OnlineServices::of(*d->engine).rooms().inLobby());

    // The device secret lives in the protected store only: not in the
    // preferences, not in plain bytes anywhere in the data dir, not in a log.
    const std::optional<std::string> secret = d->engine->secureStore().get(ClearStoredPrefs::kDeviceSecretKey);
    // Stops the test when the secret is missing, since the searches below dereference it.
    ASSERT_TRUE(secret && secret->size() == 64);
    // Copied while the engine is still there, because the next line destroys the device that leads
    // to it.
    const std::filesystem::path dir = d->engine->dataDir();
    // The device is shut down before its directory is searched, so anything it writes while
    // closing is searched as well.
    d.reset();
    EXPECT_EQ(allBytes(dir).find(*secret), std::string::npos) << "the device secret is stored in the clear";
    EXPECT_EQ(log.text().find(*secret), std::string::npos);
    EXPECT_EQ(server_->log().find(*secret), std::string::npos);
}

TEST_F(SignInTest, ARememberedNameSignsInByItselfOnTheSameAccount) {
    std::string firstId;
    {
        // The inner block ends the first run of the game before the second begins. Both use the
        // device name "ann", and the second run relies on finding what the first one stored.
        auto d = device("ann");
        // Two spaces in front and one behind are dropped, while the one inside the name stays:
        // "Ann Lee".
        d->type("InputPlayerName", "  Ann Lee ");
        d->click("ButtonPlay");
        ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
        EXPECT_EQ(Profile::of(*d->engine).name, "Ann Lee") << "spaces around the name are dropped";
        firstId = d->session()->backendPlayerId;
        // The menu's name change writes the display name only.
        bool written = false;
        // The error callback is empty, so a refused update shows up as the wait below running out
        // with written still false.
        online::OnlineServices::of(*d->engine).backend().updatePlayerData(
            {{"PlayerName", "Annie"}}, [&] { written = true; }, [](const services::BackendError&) {});
        ASSERT_TRUE(d->runUntil([&] { return written; }));
    }
    // The next start: the splash while the remembered sign-in runs, then the menu.
    auto d = device("ann");
    // Checked before the wait for the menu, because the splash is a passing state that can no
    // longer be seen once the menu is open.
    EXPECT_TRUE(d->shown("SplashCanvas"));
    EXPECT_FALSE(d->shown("loginCanvas"));
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    // The same account id with a different display name shows that the account hangs on the
    // remembered name "Ann Lee" and not on the "Annie" written to the player data.
    EXPECT_EQ(d->session()->backendPlayerId, firstId);
    EXPECT_EQ(d->engine->keyValueStore().getString("GuestPlayerName"), "Ann Lee") << "the custom id stays";
    EXPECT_EQ(Profile::of(*d->engine).name, "Annie") << "a changed name survives the next sign-in";
}

TEST_F(SignInTest, ANameAnotherDevicePlaysIsRefusedWithTheDialog) {
    auto first = device("first");
    first->type("InputPlayerName", "Bo");
    first->click("ButtonPlay");
    // The first device must be signed in before the second tries. Otherwise it would be open which
    // of them gets the name.
    ASSERT_TRUE(first->runUntil([&] { return first->inMenu(); }));

    auto other = device("other");
    other->type("InputPlayerName", "Bo");
    other->click("ButtonPlay");
    // The refusal comes from the server, so the test has to wait for the dialog instead of
    // checking straight after the click.
    ASSERT_TRUE(other->runUntil([&] { return other->shown("ConnectionLostDialog"); }));
    EXPECT_EQ(other->connectionLostMessage(), OnlineSessionManager::kNameTaken);
    EXPECT_TRUE(other->shown("ChoicePanel")) << "back on the login screen under the dialog";
    EXPECT_FALSE(Profile::of(*other->engine).signedIn);
    EXPECT_EQ(other->engine->keyValueStore().getString("GuestPlayerName"), "") << "a refused name is not remembered";
    other->click("ButtonOk");
    EXPECT_FALSE(other->shown("ConnectionLostDialog"));
    EXPECT_TRUE(other->shown("ChoicePanel"));
}

TEST_F(SignInTest, AnEmptyNameAsksForOneAndSendsNothing) {
    auto d = device("blank");
    // Three spaces trim down to nothing, so this counts as an empty name although the field holds
    // text.
    d->type("InputPlayerName", "   ");
    d->click("ButtonPlay");
    EXPECT_TRUE(d->shown("ChoicePanel/PlayerNameMissing"));
    // Leaves time for a wrongly sent request to be answered, which would then show as a splash or
    // a signed-in profile.
    d->runFor(300ms);
    EXPECT_FALSE(d->shown("SplashCanvas"));
    EXPECT_FALSE(Profile::of(*d->engine).signedIn);
}

TEST_F(SignInTest, AnUnreachableServerShowsTheDialogOnEveryWayIn) {
    const std::string url = deadUrl();
    {
        // The second argument points this device at the dead address in place of the test's
        // running server.
        auto d = device("dead", url);
        d->click("ButtonGuest");
        ASSERT_TRUE(d->runUntil([&] { return d->shown("ConnectionLostDialog"); }));
        EXPECT_EQ(d->connectionLostMessage(), OnlineSessionManager::kServerUnreachable);
        EXPECT_TRUE(d->shown("loginCanvas"));
        EXPECT_FALSE(d->shown("SplashCanvas"));
        // The dialog has to be closed before the next attempt. The wait after the registration
        // looks for the same dialog and would otherwise succeed on the old one.
        d->click("ButtonOk");

        d->click("ButtonRegister");
        d->type("InputRegisterEmail", "ann@example.org");
        d->type("InputRegisterPassword", "secret1");
        d->type("InputRegisterNickname", "Ann");
        d->click("ButtonCreateAccount");
        ASSERT_TRUE(d->runUntil([&] { return d->shown("ConnectionLostDialog"); }))
            << "a registration that reaches nobody says so";
        d->click("ButtonOk");
    }
    // A remembered sign-in against the dead server: splash, then the dialog
    // on the login screen (not a splash for ever).
    auto d = device("dead-remembered", url);
    // Plants the two preferences a guest sign-in leaves behind. The start screen was already
    // opened without them, so the scene is loaded again to make it read them.
    d->engine->keyValueStore().setString("GuestPlayerName", "Cy");
    d->engine->keyValueStore().setString("LoggedType", "Guest");
    d->engine->loadScene("LoginSplash");
    d->frame();
    d->frame();
    // The splash has to be seen before the wait below, since the failed sign-in takes it away
    // again.
    EXPECT_TRUE(d->shown("SplashCanvas"));
    ASSERT_TRUE(d->runUntil([&] { return d->shown("ConnectionLostDialog"); }));
    EXPECT_TRUE(d->shown("loginCanvas"));
    EXPECT_FALSE(d->shown("SplashCanvas"));
    EXPECT_EQ(d->sceneName(), "LoginSplash");
}

TEST_F(SignInTest, RegistrationChecksItsInputThenSignsInAndTheAddressIsTakenAfterwards) {
    LogCapture log;
    const std::string password = "pa55-word-of-ann";
    auto d = device("reg");
    d->click("ButtonRegister");
    // One row of form input that must be turned down before it reaches the server.
    struct Bad {
        const char* email;
        const char* password;
        const char* nickname;
    };
    // Each row spoils one field: a password of five characters, an empty nickname, an address with
    // a capital letter. The nickname "A" further down shows that a single character is enough.
    for (const Bad& b : {Bad{"ann@example.org", "12345", "Ann"}, Bad{"ann@example.org", "123456", ""},
                         Bad{"Ann@example.org", "123456", "Ann"}}) {
        // setText replaces the whole content, so nothing from the previous row is left in the
        // field.
        d->engine->find("InputRegisterEmail")->getComponent<InputField>()->setText(b.email);
        d->engine->find("InputRegisterPassword")->getComponent<InputField>()->setText(b.password);
        d->engine->find("InputRegisterNickname")->getComponent<InputField>()->setText(b.nickname);
        d->click("ButtonCreateAccount");
        EXPECT_EQ(d->textOf("RegisterPanel/RegisterInvalidInput"), OnlineSessionManager::kInvalidInput)
            << b.email << " / " << b.password << " / " << b.nickname;
    }
    // The message alone does not prove that nothing was sent. This wait gives a stray registration
    // time to sign the player in.
    d->runFor(200ms);
    EXPECT_FALSE(Profile::of(*d->engine).signedIn) << "invalid input is never sent";

    // The fields still hold the last bad row and are emptied so that the typing below starts from
    // nothing.
    d->engine->find("InputRegisterEmail")->getComponent<InputField>()->setText("");
    d->engine->find("InputRegisterPassword")->getComponent<InputField>()->setText("");
    d->engine->find("InputRegisterNickname")->getComponent<InputField>()->setText("");
    d->type("InputRegisterEmail", "ann@example.org");
    d->type("InputRegisterPassword", password);
    d->type("InputRegisterNickname", "A");
    d->click("ButtonCreateAccount");
    EXPECT_FALSE(d->shown("RegisterPanel/RegisterInvalidInput")) << "the old line goes when the input is good";
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    EXPECT_EQ(Profile::of(*d->engine).name, "A");
    EXPECT_EQ(Profile::of(*d->engine).coinsCount, 100);
    KeyValueStore& prefs = d->engine->keyValueStore();
    EXPECT_EQ(prefs.getString("email_account"), "ann@example.org");
    EXPECT_EQ(prefs.getString("LoggedType"), "EmailAccount");
    // value_or turns a missing password into an ordinary mismatch instead of reading an empty
    // optional.
    EXPECT_EQ(d->engine->secureStore().get(ClearStoredPrefs::kPasswordKey).value_or(""), password);
    const std::filesystem::path dir = d->engine->dataDir();
    // As with the guest's secret, the device is closed first so that the search covers its final
    // files.
    d.reset();
    EXPECT_EQ(allBytes(dir).find(password), std::string::npos) << "the password is stored in the clear";
    EXPECT_EQ(log.text().find(password), std::string::npos) << "the password is in the log";
    EXPECT_EQ(server_->log().find(password), std::string::npos);

    // A different device with another password and nickname, so the address is the one thing the
    // two registrations share.
    auto again = device("reg-again");
    again->click("ButtonRegister");
    again->type("InputRegisterEmail", "ann@example.org");
    again->type("InputRegisterPassword", "another-one");
    again->type("InputRegisterNickname", "B");
    again->click("ButtonCreateAccount");
    // The input check answered right after the click, but that an address is taken is known to the
    // server alone, so here the test waits. The answer uses the same line of the panel.
    ASSERT_TRUE(again->runUntil([&] { return again->shown("RegisterPanel/RegisterInvalidInput"); }));
    EXPECT_EQ(again->textOf("RegisterPanel/RegisterInvalidInput"), OnlineSessionManager::kEmailTaken);
    EXPECT_FALSE(again->shown("ConnectionLostDialog"));
}

TEST_F(SignInTest, EmailLoginRefusesAWrongPasswordThenSignsInWithTheRightOne) {
    {
        auto d = device("owner");
        d->click("ButtonRegister");
        d->type("InputRegisterEmail", "cy@example.org");
        d->type("InputRegisterPassword", "right-password");
        d->type("InputRegisterNickname", "Cy");
        d->click("ButtonCreateAccount");
        ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    }
    // This device has never stored credentials, so the login has to use what is typed.
    auto d = device("phone");
    d->click("ButtonEmailLogin");
    d->type("InputLoginEmail", "cy@example.org");
    d->type("InputLoginPassword", "wrong-password");
    d->click("ButtonLogin");
    ASSERT_TRUE(d->runUntil([&] { return d->shown("ConnectionLostDialog"); }));
    // A wrong password shows twice: as the dialog and as a line on the login panel behind it.
    EXPECT_TRUE(d->shown("EmailLoginPanel/LoginInvalidEmailOrPassword"));
    EXPECT_FALSE(d->engine->keyValueStore().hasKey("email_account")) << "refused credentials are not remembered";
    d->click("ButtonOk");

    // Just the password is emptied and typed again. The address stays in its field from the first
    // try.
    d->engine->find("InputLoginPassword")->getComponent<InputField>()->setText("");
    d->type("InputLoginPassword", "right-password");
    d->click("ButtonLogin");
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    EXPECT_EQ(Profile::of(*d->engine).name, "Cy") << "the name comes with the player data";
    EXPECT_EQ(d->engine->keyValueStore().getString("email_account"), "cy@example.org");
}

TEST_F(SignInTest, RememberedEmailCredentialsWinOverTheFieldsAndAreForgottenWhenRefused) {
    // This device never registers. It gets its credentials by hand below, while a second device
    // creates the account they belong to.
    auto d = device("stored");
    {
        auto owner = device("owner");
        owner->click("ButtonRegister");
        owner->type("InputRegisterEmail", "di@example.org");
        owner->type("InputRegisterPassword", "first-password");
        owner->type("InputRegisterNickname", "Di");
        owner->click("ButtonCreateAccount");
        ASSERT_TRUE(owner->runUntil([&] { return owner->inMenu(); })) << server_->log();
    }
    // The address goes into the preferences and the password into the protected store, the same
    // split that a registration makes. Loading the scene again lets the login screen pick them up.
    d->engine->keyValueStore().setString("email_account", "di@example.org");
    d->engine->secureStore().put(ClearStoredPrefs::kPasswordKey, "first-password");
    d->engine->loadScene("LoginSplash");
    d->frame();
    d->frame();
    d->click("ButtonEmailLogin");
    EXPECT_EQ(d->engine->find("InputLoginEmail")->getComponent<InputField>()->text(), "di@example.org")
        << "the remembered address waits in its field";
    EXPECT_EQ(d->engine->find("InputLoginPassword")->getComponent<InputField>()->text(), "")
        << "the remembered password never goes into a field";
    // This is not the account's password, so reaching the menu proves that the stored one was
    // sent.
    d->type("InputLoginPassword", "typed-but-not-used");
    d->click("ButtonLogin");
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    EXPECT_EQ(Profile::of(*d->engine).name, "Di");

    // Stored credentials the server refuses are dropped, so typed ones can be
    // tried. A later start of the game: a device with no session yet (a
    // signed-in one may still be carried back to the menu by its chat).
    auto later = device("later");
    later->engine->keyValueStore().setString("email_account", "di@example.org");
    // Stands for a password changed on another device: the address is right, but the server no
    // longer accepts what is stored.
    later->engine->secureStore().put(ClearStoredPrefs::kPasswordKey, "changed-elsewhere");
    later->engine->loadScene("LoginSplash");
    later->frame();
    later->frame();
    later->click("ButtonEmailLogin");
    // Nothing is typed before this click, so the refused attempt can come from the stored
    // credentials alone.
    later->click("ButtonLogin");
    ASSERT_TRUE(later->runUntil([&] { return later->shown("ConnectionLostDialog"); }));
    // Both halves must go together, the password here and the address below.
    EXPECT_FALSE(later->engine->secureStore().get(ClearStoredPrefs::kPasswordKey));
    EXPECT_FALSE(later->engine->keyValueStore().hasKey("email_account"));
}

TEST_F(SignInTest, PasswordResetAnswersForKnownAndUnknownAddresses) {
    {
        auto owner = device("owner");
        owner->click("ButtonRegister");
        owner->type("InputRegisterEmail", "ed@example.org");
        owner->type("InputRegisterPassword", "ed-password");
        owner->type("InputRegisterNickname", "Ed");
        owner->click("ButtonCreateAccount");
        ASSERT_TRUE(owner->runUntil([&] { return owner->inMenu(); })) << server_->log();
    }
    auto d = device("forgot");
    d->click("ButtonEmailLogin");
    d->click("ButtonForgotPassword");
    struct Case {
        const char* email;
        const char* answer;
    };
    // Unknown and known addresses are answered in the same text line with different wording, so
    // the test compares the text and not just whether it is shown.
    for (const Case& c : {Case{"nobody@example.org", OnlineSessionManager::kResetUnknown},
                          Case{"ed@example.org", OnlineSessionManager::kResetSent}}) {
        d->engine->find("InputResetEmail")->getComponent<InputField>()->setText(c.email);
        d->click("ButtonSendReset");
        ASSERT_TRUE(d->runUntil([&] { return d->shown("ResetPasswordPanel/ResetPasswordInformationText"); }));
        EXPECT_EQ(d->textOf("ResetPasswordPanel/ResetPasswordInformationText"), c.answer) << c.email;
    }
}

TEST_F(SignInTest, SignOutRevokesTheSessionAndForgetsEveryStoredKey) {
    auto d = device("leaving");
    d->click("ButtonRegister");
    d->type("InputRegisterEmail", "fay@example.org");
    d->type("InputRegisterPassword", "fay-password");
    d->type("InputRegisterNickname", "Fay");
    d->click("ButtonCreateAccount");
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    services::BackendClient& backend = online::OnlineServices::of(*d->engine).backend();
    // Proves that the client was signed in beforehand, so that the opposite check after the
    // sign-out shows a real change.
    ASSERT_TRUE(backend.signedIn());

    SignInPort::of(*d->engine)->signOut();
    // Waits for the scene and the panel together, since the same scene can also show the splash
    // instead of the choices.
    ASSERT_TRUE(d->runUntil([&] { return d->sceneName() == "LoginSplash" && d->shown("ChoicePanel"); }));
    EXPECT_FALSE(backend.signedIn());
    EXPECT_FALSE(online::OnlineServices::of(*d->engine).rooms().isConnected());
    KeyValueStore& prefs = d->engine->keyValueStore();
    // The preferences and the protected store are separate, so both are checked: three keys here,
    // the password and the device secret below.
    for (const char* key : {"LoggedType", "GuestPlayerName", "email_account"}) EXPECT_FALSE(prefs.hasKey(key)) << key;
    EXPECT_FALSE(d->engine->secureStore().get(ClearStoredPrefs::kPasswordKey));
    EXPECT_FALSE(d->engine->secureStore().get(ClearStoredPrefs::kDeviceSecretKey));
    EXPECT_FALSE(Profile::of(*d->engine).signedIn);
    d->runFor(300ms);
    EXPECT_FALSE(d->shown("SplashCanvas")) << "nothing is signed in by itself after a sign-out";

    // The e-mail account is still there for the next sign-in.
    d->click("ButtonEmailLogin");
    // Both fields are typed in full, because the sign-out has also removed the remembered address.
    d->type("InputLoginEmail", "fay@example.org");
    d->type("InputLoginPassword", "fay-password");
    d->click("ButtonLogin");
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << server_->log();
    EXPECT_EQ(Profile::of(*d->engine).name, "Fay");
}

}  // namespace
}  // namespace bs::test
