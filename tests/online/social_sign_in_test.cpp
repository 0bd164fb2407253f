// Social sign-in from the real start screen, through its SignInPort, against
// the social network and backend of a real breakshot-server: the social
// login button opens the network's login dialog; a good answer brings the
// splash and then the menu, with the account made from the network's first
// name and picture; a refused or cancelled login leaves the login screen; a
// profile the network does not answer, or a token the backend does not take,
// ends on the connection-lost dialog.

#include "tests/online/sign_in_fixture.h"

#include <nlohmann/json.hpp>

#include "online/social_manager.h"
#include "platform/services/backend_client.h"
#include "tests/server/http_probe.h"

namespace bs::test {
namespace {

class SocialSignInTest : public SignInTest {
protected:
    /// A user of the server's social network (password "secret-1").
    static void createUser(ServerProcess& on, const std::string& id, const std::string& firstName) {
        auto r = httpRequest(on.port(), boost::beast::http::verb::post, "/social/api/CreateUser",
                             nlohmann::json{{"userId", id}, {"firstName", firstName}, {"password", "secret-1"}}.dump());
        ASSERT_EQ(r.status, 200) << r.body;
    }
    /// Opens the network's dialog from the login screen and answers it.
    static void logInThroughTheDialog(Device& d, const std::string& user, const std::string& password) {
        // The social client is initialised with the start screen; a press
        // before that would be refused.
        ASSERT_TRUE(d.runUntil([&] { return online::SocialSession::of(*d.engine).logged; }));
        d.runFor(std::chrono::milliseconds(100));
        d.click("ButtonSocialLogin");
        ASSERT_TRUE(d.runUntil([&] { return d.shown("SocialLoginPanel"); })) << "the network's login dialog";
        EXPECT_FALSE(d.shown("ChoicePanel"));
        d.type("InputSocialUser", user);
        d.type("InputSocialPassword", password);
        d.click("ButtonSocialSignIn");
    }
    static std::map<std::string, services::PlayerDataRecord> ownData(Device& d) {
        std::map<std::string, services::PlayerDataRecord> data;
        bool done = false;
        online::OnlineServices::of(*d.engine).backend().getPlayerData(
            "", [&](auto got) { data = got, done = true; }, [&](const services::BackendError&) { done = true; });
        EXPECT_TRUE(d.runUntil([&] { return done; }));
        return data;
    }
};

TEST_F(SocialSignInTest, TheSocialButtonSignsANewPlayerInWithTheFirstNameAndPicture) {
    createUser(*server_, "7101", "Daniel");
    auto d = device("dan");
    ASSERT_TRUE(d->shown("ChoicePanel"));
    ASSERT_NO_FATAL_FAILURE(logInThroughTheDialog(*d, "7101", "secret-1"));
    // The password leaves its field once sent.
    EXPECT_TRUE(d->engine->find("InputSocialPassword") == nullptr ||
                d->engine->find("InputSocialPassword")->getComponent<InputField>()->text().empty());
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << d->connectionLostMessage();
    EXPECT_EQ(Profile::of(*d->engine).name, "Daniel");
    EXPECT_EQ(Profile::of(*d->engine).socialId, "7101");
    EXPECT_EQ(d->engine->keyValueStore().getString("LoggedType"), "Social");

    // The backend made the account with the network's name and picture.
    std::map<std::string, services::PlayerDataRecord> data;
    ASSERT_TRUE(d->runUntil([&] {
        data = ownData(*d);
        return data.count("PlayerAvatarUrl") > 0;
    }));
    EXPECT_EQ(data["PlayerName"].value, "Daniel");
    EXPECT_EQ(data["SocialID"].value, "7101");
    EXPECT_EQ(data["LoggedType"].value, "Social");
    EXPECT_EQ(data["PlayerAvatarUrl"].value, Profile::of(*d->engine).avatarUrl);
    EXPECT_FALSE(Profile::of(*d->engine).avatarUrl.empty());

    // Signed out, the network's login goes too: the next start asks again,
    // and the same account comes back with its name.
    SignInPort::of(*d->engine)->signOut();
    ASSERT_TRUE(d->runUntil([&] { return d->sceneName() == "LoginSplash" && d->shown("ChoicePanel"); }));
    EXPECT_FALSE(online::SocialServices::of(*d->engine).social().isLoggedIn());
    EXPECT_FALSE(d->engine->keyValueStore().hasKey("LoggedType"));
    d->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(d->engine->findObjectsOfType<online::SocialManager>(true).size(), 1u) << "one manager per sign-in";
    ASSERT_NO_FATAL_FAILURE(logInThroughTheDialog(*d, "7101", "secret-1"));
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << d->connectionLostMessage();
    EXPECT_EQ(ownData(*d)["SocialID"].value, "7101");
    EXPECT_TRUE(d->runUntil([&] { return Profile::of(*d->engine).name == "Daniel"; }));
}

TEST_F(SocialSignInTest, ARefusedOrCancelledLoginLeavesTheLoginScreenAndAnotherTryWorks) {
    createUser(*server_, "7201", "Ann");
    auto d = device("ann");
    ASSERT_NO_FATAL_FAILURE(logInThroughTheDialog(*d, "7201", "not-the-password"));
    d->runFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(d->shown("ChoicePanel")) << "back on the login screen";
    EXPECT_FALSE(d->shown("SplashCanvas"));
    EXPECT_FALSE(d->shown("ConnectionLostDialog")) << "a refused login says nothing";
    EXPECT_FALSE(d->engine->keyValueStore().hasKey("LoggedType"));

    d->click("ButtonSocialLogin");
    ASSERT_TRUE(d->runUntil([&] { return d->shown("SocialLoginPanel"); }));
    d->click("ButtonSocialCancel");
    d->runFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(d->shown("ChoicePanel"));
    EXPECT_FALSE(d->engine->keyValueStore().hasKey("LoggedType"));

    // The dialog asks again each time, and the right password gets in.
    ASSERT_NO_FATAL_FAILURE(logInThroughTheDialog(*d, "7201", "secret-1"));
    ASSERT_TRUE(d->runUntil([&] { return d->inMenu(); })) << d->connectionLostMessage();
    EXPECT_EQ(Profile::of(*d->engine).name, "Ann");
}

TEST_F(SocialSignInTest, AProfileTheNetworkDoesNotAnswerEndsOnTheDialogNotOnTheSplash) {
    auto d = device("eve");
    ASSERT_TRUE(d->runUntil([&] { return online::SocialSession::of(*d->engine).logged; }));
    auto* sm = d->engine->findObjectOfType<online::SocialManager>(true);
    ASSERT_TRUE(sm) << "the start screen made the social manager";
    d->screen()->showSplash();
    // What follows a login, with no login behind it: the network refuses the
    // name (and so there is no picture and no sign-in to wait for).
    sm->fetchProfileThenSignIn();
    ASSERT_TRUE(d->runUntil([&] { return !d->connectionLostMessage().empty(); }));
    EXPECT_EQ(d->connectionLostMessage(), OnlineSessionManager::kSignInFailed);
    EXPECT_FALSE(d->shown("SplashCanvas"));
    EXPECT_TRUE(d->shown("ChoicePanel"));
    EXPECT_TRUE(d->session()->backendPlayerId.empty());
}

TEST_F(SocialSignInTest, ATokenTheBackendDoesNotTakeEndsOnTheConnectionLostDialog) {
    // The network of another server issues the token; this backend's own
    // network never did, so the backend refuses it.
    ServerProcess other;
    ASSERT_TRUE(other.start()) << other.log();
    createUser(other, "7301", "Bob");
    auto d = std::make_unique<Device>(root_ / "bob", server_->url(), other.url());
    ASSERT_NO_FATAL_FAILURE(logInThroughTheDialog(*d, "7301", "secret-1"));
    ASSERT_TRUE(d->runUntil([&] { return !d->connectionLostMessage().empty(); })) << server_->log();
    EXPECT_EQ(d->connectionLostMessage(), OnlineSessionManager::kSignInFailed);
    // The network answered every step: the refusal is the backend's.
    EXPECT_EQ(Profile::of(*d->engine).name, "Bob");
    EXPECT_FALSE(Profile::of(*d->engine).avatarUrl.empty());
    EXPECT_TRUE(d->shown("ChoicePanel")) << "the login screen under the dialog";
    EXPECT_FALSE(d->shown("SplashCanvas"));
    EXPECT_EQ(d->sceneName(), "LoginSplash");
    EXPECT_TRUE(d->session()->backendPlayerId.empty()) << "nobody signed in";
}

}  // namespace
}  // namespace bs::test
