// The local social provider of a real breakshot-server: its users, tokens,
// friendships, graph queries, pictures and app requests, and what the backend
// makes of them (social sign-in, friends who play, the invitation reward).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/server/http_probe.h"
#include "tests/support/server_process.h"

namespace bs::test {
namespace {

namespace http = boost::beast::http;
using nlohmann::json;

/// Width and height from a PNG's header; {0, 0} when it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& bytes) {
    static const std::string kSignature = "\x89PNG\r\n\x1a\n";
    // 24 bytes cover the 8-byte signature, the 4-byte chunk length, "IHDR" and the two 4-byte
    // sizes. The length is tested first, so nothing below reads past the end.
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG stores numbers with the high byte first: 00 00 00 C8 gives 200. Each byte passes through
    // uint8_t because a plain char of 0x80 or more may be negative and would spill ones into the
    // higher bits.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

// Every test gets a new fixture and so a server process of its own. The helpers build on each
// other: befriend needs tokens, and tokenOf signs in with the password that createUser sets.
class SocialProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(ServerProcess::Options{});
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that did not start.
        ASSERT_TRUE(server->start()) << server->log();
        port = server->port();
    }

    // An empty token means a request made without one; the tests that expect 401 rely on this.
    ProbeAnswer get(const std::string& target, const std::string& token = {}) {
        return httpRequest(port, http::verb::get, target, {}, token);
    }
    ProbeAnswer post(const std::string& target, const json& body, const std::string& token = {}) {
        return httpRequest(port, http::verb::post, target, body.dump(), token);
    }

    /// A provider user of that id, name and password "secret-1".
    void createUser(const std::string& id, const std::string& name) {
        // A failed ASSERT here returns from the helper only. The calling test goes on with the
        // failure recorded.
        auto r = post("/social/api/CreateUser", {{"userId", id}, {"firstName", name}, {"password", "secret-1"}});
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_EQ(r.json()["userId"], id);
    }
    std::string tokenOf(const std::string& id) {
        auto r = post("/social/oauth/access_token",
                      {{"user_id", id}, {"password", "secret-1"}, {"scope", "public_profile,email,user_friends"}});
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded and
        // an empty token returned.
        EXPECT_EQ(r.status, 200) << r.body;
        auto j = r.json();
        // is_object comes first because looking up a key throws on a JSON value of another type,
        // such as an array. On an object an absent key yields null, which fails is_string.
        return j.is_object() && j["access_token"].is_string() ? j["access_token"].get<std::string>() : "";
    }
    // Each side has to ask with its own token. The first request alone makes no friendship, so
    // "friends" is expected to be true only in the second answer.
    void befriend(const std::string& a, const std::string& b) {
        ASSERT_EQ(post("/social/api/AddFriend", {{"userId", b}}, tokenOf(a)).status, 200);
        auto r = post("/social/api/AddFriend", {{"userId", a}}, tokenOf(b));
        ASSERT_EQ(r.status, 200);
        ASSERT_EQ(r.json()["friends"], true);
    }
    /// Signs in to the game with a social token; the backend's answer.
    ProbeAnswer gameSignIn(const std::string& socialToken) {
        return callOp(port, "SignInWithSocialToken", {{"accessToken", socialToken}, {"createAccount", true}});
    }
    // Gives 0 when the answer holds no error object, so a success can never match an expected
    // error code.
    static int graphCode(const ProbeAnswer& a) {
        auto j = a.json();
        return j.is_object() && j["error"].is_object() ? j["error"]["code"].get<int>() : 0;
    }

    std::unique_ptr<ServerProcess> server;
    std::uint16_t port = 0;
};

TEST_F(SocialProviderTest, TokensGraphQueriesAndPictures) {
    createUser("1001", "Ann");
    auto wrong = post("/social/oauth/access_token", {{"user_id", "1001"}, {"password", "not-it"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(graphCode(wrong), 101);
    // The password is right here, so the 400 comes from the scope alone.
    auto unknownScope = post("/social/oauth/access_token",
                             {{"user_id", "1001"}, {"password", "secret-1"}, {"scope", "publish_everything"}});
    EXPECT_EQ(unknownScope.status, 400);

    const std::string token = tokenOf("1001");
    // Tokens made up in these tests, such as 64 times 'a', have the same length, so they look like
    // real ones and are refused as unknown.
    ASSERT_EQ(token.size(), 64u);

    auto name = get("/social/graph/me?fields=first_name", token);
    ASSERT_EQ(name.status, 200) << name.body;
    EXPECT_EQ(name.json()["first_name"], "Ann");

    auto me = get("/social/graph/me?fields=picture.width(200).height(200)", token);
    ASSERT_EQ(me.status, 200) << me.body;
    const std::string url = me.json()["picture"]["data"]["url"].get<std::string>();
    // The address is absolute, on the host the request named.
    ASSERT_EQ(url.rfind("http://127.0.0.1", 0), 0u) << url;
    const std::string path = url.substr(url.find('/', std::strlen("http://")));
    // Fetched without a token on purpose: the address handed out works by itself, while the
    // graph's picture route below refuses a request without one.
    auto picture = get(path);
    ASSERT_EQ(picture.status, 200);
    EXPECT_EQ(pngSize(picture.body), (std::pair<std::uint32_t, std::uint32_t>{200, 200}));
    EXPECT_EQ(get(path).body, picture.body) << "the same user draws the same picture";

    // This route answers with the image itself, where the fields query above answers with JSON
    // holding its address.
    auto square = get("/social/graph/1001/picture?type=square&height=92&width=92", token);
    ASSERT_EQ(square.status, 200);
    EXPECT_EQ(pngSize(square.body), (std::pair<std::uint32_t, std::uint32_t>{92, 92}));

    // What the network answers to a bad token or a bad query.
    struct Case {
        const char* target;
        bool withToken;
        int status, code;
    } cases[] = {
        {"/social/graph/me?fields=first_name", false, 401, 190},
        {"/social/graph/me/invitable_friends?limit=5000", false, 401, 190},
        {"/social/graph/1001/picture?width=92", false, 401, 190},
        {"/social/graph/me?fields=first_name,shoe_size", true, 400, 100},
        {"/social/graph/me?fields=picture.width(two)", true, 400, 100},
        {"/social/graph/me/invitable_friends?limit=-1", true, 400, 100},
        {"/social/graph/4242/picture?width=92", true, 404, 803},
        {"/social/picture/..%2F..%2Fetc?size=50", false, 404, 803},
    };
    // Queries that need a token fail with 401 and code 190 when it is absent. With a token, an
    // unknown field, a width of "two" and a negative limit give 400 and code 100, and an unknown
    // user 404 and code 803. The last row hides "../" behind %2F and must end as an unknown user
    // too.
    for (const auto& c : cases) {
        auto r = get(c.target, c.withToken ? token : std::string());
        EXPECT_EQ(r.status, c.status) << c.target << " " << r.body;
        EXPECT_EQ(graphCode(r), c.code) << c.target;
    }
    EXPECT_EQ(get("/social/graph/me?fields=first_name", std::string(64, 'a')).status, 401);
}

TEST_F(SocialProviderTest, SignInCreatesTheAccountAndSocialFriendsWhoPlayBecomeFriends) {
    createUser("2001", "Ann");
    createUser("2002", "Bob");
    createUser("2003", "Cid");
    // Bob and Cid are both friends of Ann but not of each other, so Bob's list can later hold Ann
    // alone.
    befriend("2001", "2002");
    befriend("2001", "2003");

    // A token the provider never issued gets the backend's error.
    auto bad = gameSignIn(std::string(64, 'f'));
    EXPECT_EQ(bad.status, 401);
    EXPECT_EQ(bad.error(), "InvalidSocialToken");

    auto ann = gameSignIn(tokenOf("2001"));
    ASSERT_EQ(ann.status, 200) << ann.body;
    EXPECT_TRUE(ann.json()["newlyCreated"].get<bool>());
    const std::string annSession = ann.json()["sessionToken"];
    const std::string annId = ann.json()["playerId"];
    // Asks for a token again and signs in with it. The account hangs on the provider's user, so
    // the same player comes back and nothing new is created.
    auto again = gameSignIn(tokenOf("2001"));
    EXPECT_FALSE(again.json()["newlyCreated"].get<bool>());
    EXPECT_EQ(again.json()["playerId"], annId);

    // Bob and Cid have not played: both can be invited.
    const std::string annToken = tokenOf("2001");
    auto invitable = get("/social/graph/me/invitable_friends?limit=5000&fields=id,name,picture.width(100).height(100)",
                         annToken);
    ASSERT_EQ(invitable.status, 200) << invitable.body;
    // The size is asserted before element 0 is read. The next check also rests on the order of the
    // list, with Bob ahead of Cid.
    ASSERT_EQ(invitable.json()["data"].size(), 2u);
    EXPECT_EQ(invitable.json()["data"][0]["name"], "Bob");
    EXPECT_TRUE(invitable.json()["data"][0]["picture"]["data"]["url"].is_string());

    // This sign-in is the only step between the two looks at Ann's lists. No game friend request
    // is made in this test, so the changes below follow from it.
    auto bob = gameSignIn(tokenOf("2002"));
    ASSERT_EQ(bob.status, 200);
    const std::string bobId = bob.json()["playerId"];
    const std::string bobSession = bob.json()["sessionToken"];

    // Bob now plays: he is on both friends lists (with social friends asked
    // for) and no longer among Ann's invitable friends.
    auto friendIds = [&](const std::string& session, bool social) {
        auto r = callOp(port, "GetFriendsList", {{"includeSocialFriends", social}}, session);
        EXPECT_EQ(r.status, 200) << r.body;
        std::vector<std::string> ids;
        // The answer is kept in a variable because the loop refers into it; looping over a member
        // of the temporary would leave the reference dangling.
        const json answer = r.json();
        for (auto& f : answer["friends"]) ids.push_back(f["playerId"]);
        return ids;
    };
    EXPECT_EQ(friendIds(annSession, true), std::vector<std::string>{bobId});
    EXPECT_EQ(friendIds(bobSession, true), std::vector<std::string>{annId});
    // Without the flag the list is empty, so Bob appears only as a social friend and was not
    // stored as a friend added in the game.
    EXPECT_TRUE(friendIds(annSession, false).empty());
    // The token is the one from before Bob's sign-in, so the list is worked out at the time of the
    // query and not when the token was issued.
    auto after = get("/social/graph/me/invitable_friends?limit=5000&fields=id,name", annToken);
    ASSERT_EQ(after.json()["data"].size(), 1u);
    EXPECT_EQ(after.json()["data"][0]["id"], "2003");
}

TEST_F(SocialProviderTest, InvitationRewardOncePerDeliveredRequest) {
    createUser("3001", "Ann");
    createUser("3002", "Bob");
    createUser("3003", "Eve");
    // Eve is a friend of Bob but not of Ann. That makes her the stranger Ann may not ask, and a
    // second player who can try to claim Ann's request.
    befriend("3001", "3002");
    befriend("3003", "3002");
    const std::string annToken = tokenOf("3001");
    auto ann = gameSignIn(annToken);
    ASSERT_EQ(ann.status, 200);
    const std::string session = ann.json()["sessionToken"];
    auto eve = gameSignIn(tokenOf("3003"));
    const std::string eveSession = eve.json()["sessionToken"];

    auto coins = [&](const std::string& s) { return callOp(port, "GetInventory", json::object(), s).json()["coins"].get<long>(); };
    // The balance is read instead of assumed, so the test holds whatever a new account starts
    // with.
    const long start = coins(session);

    // Only friends can be asked; the request's message is required.
    auto stranger = post("/social/graph/me/apprequests", {{"message", "Come play this great game!"}, {"to", {"3003"}}},
                         annToken);
    EXPECT_EQ(stranger.status, 400);
    EXPECT_EQ(graphCode(stranger), 2);
    EXPECT_EQ(post("/social/graph/me/apprequests", {{"to", {"3002"}}}, annToken).status, 400);
    // The message and recipient are both in order here, so only the absent token can cause the
    // 401.
    EXPECT_EQ(post("/social/graph/me/apprequests", {{"message", "hi"}, {"to", {"3002"}}}).status, 401);

    auto sent = post("/social/graph/me/apprequests", {{"message", "Come play this great game!"}, {"to", {"3002"}}},
                     annToken);
    ASSERT_EQ(sent.status, 200) << sent.body;
    const std::string requestId = sent.json()["request"];
    ASSERT_FALSE(requestId.empty());
    // The answer names the recipients as a list, even when there is one.
    EXPECT_EQ(sent.json()["to"], json::array({"3002"}));

    auto claim = [&](const std::string& s, const std::string& id) {
        return callOp(port, "ClaimInviteReward", {{"requestId", id}}, s);
    };
    auto first = claim(session, requestId);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["credited"], 50);
    // The balance is compared as well as the "credited" field, so an answer that promises 50 coins
    // without booking them fails.
    EXPECT_EQ(coins(session), start + 50);

    // The same request twice, a request nobody sent, someone else's request.
    EXPECT_EQ(claim(session, requestId).error(), "AlreadyRewarded");
    EXPECT_EQ(claim(session, "999999999999999").error(), "UnknownInvitation");
    // Eve gets the same error as for an id nobody sent, so the answer does not tell her that the
    // request exists.
    EXPECT_EQ(claim(eveSession, requestId).error(), "UnknownInvitation");
    // After three refused claims Ann still has the coins of one reward.
    EXPECT_EQ(coins(session), start + 50);

    // A second invitation of the same friend is a new request and is rewarded again.
    auto second = post("/social/graph/me/apprequests", {{"message", "Come play this great game!"}, {"to", "3002"}},
                       annToken);
    // "to" was a plain string this time and a list before; the provider takes both forms.
    ASSERT_EQ(second.status, 200);
    EXPECT_NE(second.json()["request"], requestId);
    EXPECT_EQ(claim(session, second.json()["request"]).status, 200);
    // Two rewards of 50 on top of the start. The limit is one reward per request, not one per
    // friend.
    EXPECT_EQ(coins(session), start + 100);

    // The ledger says why the coins came.
    auto ledger = callOp(port, "GetLedger", json::object(), session).json()["entries"];
    int invites = 0;
    // The comparison adds 1 for each matching entry. Two are expected, so the refused claims left
    // no entry behind.
    for (auto& e : ledger) invites += e["reason"] == "invite";
    EXPECT_EQ(invites, 2);
}

TEST_F(SocialProviderTest, MalformedRequestsAreRefusedAndChangeNothing) {
    // The one user who exists beforehand: her id makes the 409 row a duplicate, and her name and
    // password are checked after the loop.
    createUser("4001", "Ann");
    struct Case {
        const char* target;
        const char* body;
        int status;
    } cases[] = {
        {"/social/api/CreateUser", "not json", 400},
        {"/social/api/CreateUser", R"({"firstName":"","password":"secret-1"})", 400},
        {"/social/api/CreateUser", R"({"firstName":"Bo\u0007b","password":"secret-1"})", 400},
        {"/social/api/CreateUser", R"({"firstName":"Bob","password":"short"})", 400},
        {"/social/api/CreateUser", R"({"firstName":"Bob","password":"secret-1","userId":"../x"})", 400},
        {"/social/api/CreateUser", R"({"firstName":"Bob","password":"secret-1","userId":"4001"})", 409},
        {"/social/oauth/access_token", R"({"user_id":"4001"})", 400},
        {"/social/oauth/access_token", R"([1,2])", 400},
        {"/social/api/AddFriend", R"({"userId":"4001"})", 401},
    };
    // Each row breaks one rule, such as an empty name, a short password or an id with a path in
    // it. [1,2] parses as JSON but is no object. The AddFriend row is well formed and fails only
    // for want of a token.
    for (const auto& c : cases) {
        auto r = httpRequest(port, http::verb::post, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.target << " " << c.body << " → " << r.body;
    }
    // Ann's name and password are what they were.
    EXPECT_EQ(get("/social/graph/me?fields=first_name", tokenOf("4001")).json()["first_name"], "Ann");
    EXPECT_EQ(get("/social/no/such/thing").status, 404);
}

}  // namespace
}  // namespace bs::test
