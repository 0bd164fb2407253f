// The game's social client and SocialManager against the social provider of
// a real breakshot-server: login through the game's dialog, graph queries,
// pictures decoded headless, invitations and their reward, and the sign-in
// of a new player with the first name and picture.

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/social_manager.h"
#include "online/social_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/frontend/picture_decoder.h"
#include "platform/services/backend_client.h"
#include "platform/services/social_client.h"
#include "tests/online/social_fixture.h"

namespace bs::test {
namespace {

using services::SocialClient;
using services::SocialCredentials;

// Gives the tests blocking versions of the client's callback calls. login() and graph() start a
// request, let runUntil drive the game until the callback has filled a local optional, and then
// return its value.
class SocialClientTest : public SocialFixture {
protected:
    SocialClient& openClient() {
        auto& e = makeEngine();
        online::SocialServices::of(e).open(e, server->url());
        return online::SocialServices::of(e).social();
    }
    /// The login dialog answers with these credentials (nullopt: the player closes it).
    static SocialClient::LoginDialog answering(std::optional<SocialCredentials> creds) {
        // Holds its own copy of the credentials and answers as soon as it is called, so one dialog
        // can serve several logins without any user interface.
        return [creds](auto answer) { answer(creds); };
    }
    services::SocialLoginResult login(SocialClient& c) {
        std::optional<services::SocialLoginResult> out;
        c.logInWithReadPermissions({"public_profile", "email", "user_friends"}, [&](auto r) { out = r; });
        // The callback writes into a local variable, so the function must not return before the
        // answer is in. If it never comes, this check fails and the caller gets an empty result,
        // whose empty error does not mean success.
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(services::SocialLoginResult{});
    }
    services::SocialGraphResult graph(SocialClient& c, const std::string& q) {
        std::optional<services::SocialGraphResult> out;
        c.graph(q, [&](auto r) { out = r; });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(services::SocialGraphResult{});
    }
};

TEST_F(SocialClientTest, LoginThroughTheDialogThenGraphQueriesAndPictures) {
    createUser("5001", "Ann");
    auto& c = openClient();
    // Records every overlay call in order, so the test can check how many there were as well as
    // their values.
    std::vector<bool> overlay;
    bool initialised = false;
    c.init([&] { initialised = true; }, [&](bool shown) { overlay.push_back(shown); });
    // Callers may rely on init returning before its callback runs, so the flag must still be false
    // here.
    EXPECT_FALSE(initialised) << "the end of initialisation is reported later";
    ASSERT_TRUE(runUntil([&] { return initialised; }));

    // No dialog: the login fails at once. A closed dialog cancels.
    EXPECT_FALSE(login(c).error.empty());
    c.setLoginDialog(answering(std::nullopt));
    auto cancelled = login(c);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(c.isLoggedIn());
    // Two logins have run by now, yet there is one pair of calls: the login without a dialog never
    // covered the game. False means covered, true means visible again.
    EXPECT_EQ(overlay, (std::vector<bool>{false, true})) << "the dialog covers the game, then uncovers it";

    c.setLoginDialog(answering(SocialCredentials{"5001", "wrong-one"}));
    auto refused = login(c);
    // A wrong password is an error and not a cancellation. Callers need to tell the two apart,
    // because a closed dialog is no failure.
    EXPECT_FALSE(refused.cancelled);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_FALSE(c.isLoggedIn());

    c.setLoginDialog(answering(SocialCredentials{"5001", "secret-1"}));
    auto ok = login(c);
    ASSERT_TRUE(ok.error.empty()) << ok.error;
    ASSERT_TRUE(c.isLoggedIn());
    EXPECT_EQ(c.currentAccessToken()->userId, "5001");
    EXPECT_EQ(ok.grantedPermissions, (std::vector<std::string>{"public_profile", "email", "user_friends"}));

    // This query has no leading slash and the next one has. Both forms must work.
    auto name = graph(c, "me?fields=first_name");
    ASSERT_TRUE(name.error.empty()) << name.error;
    ASSERT_TRUE(name.result);
    EXPECT_EQ((*name.result)["first_name"], "Ann");

    auto me = graph(c, "/me?fields=picture.width(200).height(200)");
    ASSERT_TRUE(me.result);
    const std::string url = (*me.result)["picture"]["data"]["url"];
    // The graph answer holds just the picture's address, so the image itself takes a second
    // request.
    std::optional<net::HttpResponseData> download;
    c.download(url, [&](net::HttpResponseData r) { download = std::move(r); });
    ASSERT_TRUE(runUntil([&] { return download.has_value(); }));
    auto avatar = frontend::decodePicture(download->body);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->width(), 200);
    EXPECT_EQ(avatar->height(), 200);

    auto square = graph(c, "/5001/picture?type=square&height=92&width=92");
    ASSERT_TRUE(square.error.empty()) << square.error;
    // This query answers with the picture itself instead of JSON, so the bytes arrive in image and
    // rawResult stays empty.
    EXPECT_TRUE(square.rawResult.empty());
    auto small = frontend::decodePicture(square.image);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 92);

    // A field the provider does not know must come back as an error, not as an answer with the
    // field left out.
    EXPECT_FALSE(graph(c, "me?fields=shoe_size").error.empty());
    EXPECT_FALSE(frontend::decodePicture("not a picture at all"));
}

TEST_F(SocialClientTest, InvitationsCancelledOrSentAndTheServerRewardsEachOnce) {
    createUser("6001", "Ann");
    createUser("6002", "Bob");
    befriend("6001", "6002");
    auto& c = openClient();
    // Both callbacks may be empty when the caller needs neither the end of initialisation nor the
    // overlay.
    c.init({}, {});
    c.setLoginDialog(answering(SocialCredentials{"6001", "secret-1"}));
    ASSERT_TRUE(login(c).error.empty());

    auto& e = *engine;
    // A backend client made by hand, without a session manager. It uses the HTTP client of
    // SocialServices and signs in with the token from the social login.
    services::BackendClient backend(online::SocialServices::of(e).http(), server->url());
    backend.setTitleId("BREAKSHOT");
    bool signedIn = false;
    backend.loginWithSocialToken(c.currentAccessToken()->token, true, [&](auto) { signedIn = true; },
                                 [](auto& err) { ADD_FAILURE() << err.error; });
    ASSERT_TRUE(runUntil([&] { return signedIn; }));

    auto send = [&](bool confirm) {
        // Installs a new dialog for each call, which answers at once with the wanted decision:
        // false drops the invitation, true sends it.
        c.setRequestDialog([confirm](const std::string&, const std::vector<std::string>&, auto answer) { answer(confirm); });
        std::optional<services::SocialAppRequestResult> out;
        c.appRequest("Come play this great game!", {"6002"}, [&](auto r) { out = r; });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(services::SocialAppRequestResult{});
    };
    auto dropped = send(false);
    EXPECT_TRUE(dropped.cancelled);
    EXPECT_TRUE(dropped.requestId.empty());

    auto sent = send(true);
    ASSERT_TRUE(sent.error.empty()) << sent.error;
    ASSERT_FALSE(sent.requestId.empty());
    EXPECT_EQ(sent.to, std::vector<std::string>{"6002"});

    // Returns the coins on success and the error name on failure. Both callbacks set done, so the
    // wait ends either way.
    auto claim = [&](const std::string& id) {
        std::optional<std::int64_t> coins;
        std::string error;
        bool done = false;
        backend.claimInviteReward(id, [&](std::int64_t c) { coins = c, done = true; },
                                  [&](const services::BackendError& err) { error = err.error, done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return std::pair{coins, error};
    };
    auto first = claim(sent.requestId);
    ASSERT_TRUE(first.first) << first.second;
    // The same request id a second time: the server must remember that it has already paid for it.
    auto twice = claim(sent.requestId);
    EXPECT_FALSE(twice.first);
    EXPECT_EQ(twice.second, "AlreadyRewarded");
    EXPECT_EQ(claim("1234").second, "UnknownInvitation");

    auto again = send(true);
    auto second = claim(again.requestId);
    ASSERT_TRUE(second.first);
    // The claim reports the new balance and not the size of the reward. If the first claim answers
    // 150, the second must answer 200.
    EXPECT_EQ(*second.first, *first.first + 50) << "the same friend invited again is rewarded again";
}

TEST_F(SocialClientTest, ManagerSignsInANewPlayerWithTheFirstNameAndPicture) {
    createUser("7001", "Daniel");
    auto& e = makeEngine();
    online::SocialServices::of(e).open(e, server->url());
    online::OnlineServices::of(e).open(e, server->url());
    auto& social = online::SocialServices::of(e).social();
    social.setLoginDialog(answering(SocialCredentials{"7001", "secret-1"}));

    // The backend's sign-in is the session's, as for every other way in.
    OnlineSessionManager::create(e);
    auto& login = e.createObject("LoginCanvas");
    auto& splash = e.createObject("SplashCanvas");
    // Starts hidden, so that the splash becoming active below can serve as the signal that the
    // login went through.
    splash.setActive(false);
    auto& holder = e.createObject("SocialManager");
    auto& m = holder.addComponent<online::SocialManager>();
    // Both references are set before the first frames run, so the manager has them from its start.
    m.loginCanvas = Ref<GameObject>::from(&login);
    m.splashCanvas = Ref<GameObject>::from(&splash);
    e.runFrames(2);
    EXPECT_TRUE(online::SocialSession::of(e).logged);
    ASSERT_TRUE(social.isInitialized());

    // The overlay stops time and gives back the project's time scale.
    m.onOverlay(false);
    // False means the overlay covers the game, so time stands still. Uncovering it must give 1.5
    // and not the usual 1.
    EXPECT_EQ(e.time().timeScale, 0.f);
    m.onOverlay(true);
    EXPECT_EQ(e.time().timeScale, 1.5f);

    m.SocialLogin();
    ASSERT_TRUE(runUntil([&] { return splash.activeSelf(); }));
    EXPECT_FALSE(login.activeSelf());
    EXPECT_EQ(e.keyValueStore().getString("LoggedType"), "Social");
    EXPECT_EQ(Profile::of(e).socialId, "7001");

    // What the splash screen starts after the login.
    m.callApiToGetName();
    // The name arrives through a graph query some frames later, so the test waits for the profile
    // to change.
    ASSERT_TRUE(runUntil([&] { return Profile::of(e).name == "Daniel"; }));
    m.getMyProfilePicture();
    ASSERT_TRUE(runUntil([&] { return Profile::of(e).avatar != nullptr; }));
    EXPECT_EQ(Profile::of(e).avatar->width(), 200);
    ASSERT_FALSE(Profile::of(e).avatarUrl.empty());

    // The backend made the account and wrote the name and picture address.
    auto& backend = online::OnlineServices::of(e).backend();
    std::map<std::string, services::PlayerDataRecord> data;
    // The backend is written some time after the profile, so the test keeps asking. Each round
    // without the picture address sends another query and runs five frames for its answer, which
    // replaces the whole map.
    ASSERT_TRUE(runUntil([&] {
        if (!data.count("PlayerAvatarUrl")) {
            backend.getPlayerData("", [&](auto d) { data = d; }, [](auto&) {});
            e.runFrames(5);
        }
        return data.count("PlayerAvatarUrl") > 0;
    }));
    // operator[] makes an empty record for a missing key, so a lost entry fails the comparison
    // instead of throwing.
    EXPECT_EQ(data["PlayerName"].value, "Daniel");
    EXPECT_EQ(data["PlayerAvatarUrl"].value, Profile::of(e).avatarUrl);
    EXPECT_EQ(data["SocialID"].value, "7001");
    EXPECT_EQ(data["LoggedType"].value, "Social");
}

TEST_F(SocialClientTest, ARefusedLoginOrAnErrorAnswerChangesNothing) {
    createUser("8001", "Ann");
    auto& e = makeEngine();
    online::SocialServices::of(e).open(e, server->url());
    auto& social = online::SocialServices::of(e).social();
    e.createObject("OnlineSessionManager");
    auto& login = e.createObject("LoginCanvas");
    auto& m = e.createObject("SocialManager").addComponent<online::SocialManager>();
    m.loginCanvas = Ref<GameObject>::from(&login);
    e.runFrames(2);

    social.setLoginDialog(answering(SocialCredentials{"8001", "not-the-password"}));
    m.SocialLogin();
    // A refused login leaves no change to wait for. The test runs frames, waits until the main
    // thread's queue is empty, and runs frames again for whatever the last tasks set off.
    e.runFrames(30);
    ASSERT_TRUE(runUntil([&] { return e.mainThreadQueue().pending() == 0; }));
    e.runFrames(30);
    EXPECT_TRUE(login.activeSelf());
    EXPECT_FALSE(e.keyValueStore().hasKey("LoggedType"));
    EXPECT_TRUE(Profile::of(e).socialId.empty());

    // Not logged in: every graph step ends silently.
    m.callApiToGetName();
    m.getMyProfilePicture();
    e.runFrames(30);
    EXPECT_TRUE(Profile::of(e).name.empty());
    EXPECT_TRUE(Profile::of(e).avatarUrl.empty());
}

TEST(InvitableFriends, StopAtTheFirstMalformedEntry) {
    const std::string pic = R"("picture":{"data":{"url":"http://x/p.png"}})";
    // In the second row Cid has no picture, so the list ends there and the complete entry for Dan
    // is dropped too, leaving Ann and Bob. A plain "x" among the entries ends it the same way. An
    // id or name of the wrong type does not: that entry is kept with an empty name. Answers
    // without a data array give an empty list.
    struct Case {
        std::string answer;
        std::vector<std::string> names;
    } cases[] = {
        {R"({"data":[]})", {}},
        {R"({"data":[{"id":"1","name":"Ann",)" + pic + R"(},{"id":"2","name":"Bob",)" + pic +
             R"(},{"id":"3","name":"Cid"},{"id":"4","name":"Dan",)" + pic + "}]}",
         {"Ann", "Bob"}},
        {R"({"data":[{"id":"1","name":"Ann",)" + pic + R"(},"x",{"id":"4","name":"Dan",)" + pic + "}]}", {"Ann"}},
        {R"({"data":[{"id":"1","name":"Ann","picture":{"data":7}}]})", {}},
        {R"({"data":[{"id":1,"name":["Ann"],)" + pic + "}]}", {""}},
        {R"({"data":{"id":"1"}})", {}},
        {"not json", {}},
        {R"({"error":{"message":"no"}})", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& f : online::invitableFriendsOf(c.answer)) names.push_back(f.name);
        EXPECT_EQ(names, c.names) << c.answer;
    }
    // The table compares names alone, so the id and the picture address are checked here on the
    // first entry of the second row.
    auto first = online::invitableFriendsOf(cases[1].answer);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].id, "1");
    EXPECT_EQ(first[0].pictureUrl, "http://x/p.png");
}

}  // namespace
}  // namespace bs::test
