// Malformed, mistyped and unauthenticated requests get a 4xx JSON error,
// change nothing, and leave the server serving.

#include <thread>

#include "platform/net/json.h"
#include "tests/server/backend_fixture.h"

namespace bs::test {
namespace {

using services::PlayerDataRecord;
using DataMap = std::map<std::string, PlayerDataRecord>;

class BackendBadInput : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        owner = newClient();
        ownerId = signUp(*owner, "ann", std::string(64, 'a'));
        auto r = await<std::string>([&](auto ok, auto err) {
            owner->getServiceToken("app", ok, err);  // proves the session works
        });
        ASSERT_TRUE(r.value);
        auto w = awaitVoid([&](auto ok, auto err) {
            owner->updatePlayerData({{"Level", "100"}}, ok, err);
        });
        ASSERT_TRUE(w.value);
    }

    // A raw POST, as a hostile or broken client would send it.
    net::HttpResponseData post(const std::string& path, const std::string& body,
                               const std::string& authorization = {}) {
        net::HttpRequestOptions options;
        options.method = "POST";
        options.url = server->url() + path;
        options.body = body;
        options.headers.emplace_back("Content-Type", "application/json");
        if (!authorization.empty()) options.headers.emplace_back("Authorization", authorization);
        return await<net::HttpResponseData>([&](auto ok, auto) { http->request(options, ok); })
            .value.value_or(net::HttpResponseData{});
    }

    std::string sessionToken() {
        // The client keeps its token private; sign in again by hand.
        auto r = post("/api/SignInWithCustomId",
                      R"({"customId":"ann","createAccount":false,"deviceSecret":")" +
                          std::string(64, 'a') + "\"}");
        auto j = net::parseJson(r.body);
        return j ? net::jsonString(*j, "sessionToken").value_or("") : "";
    }

    std::string coins() {
        auto d = await<DataMap>([&](auto ok, auto err) { owner->getPlayerData("", ok, err); });
        return d.value && d.value->count("Level") ? d.value->at("Level").value : "?";
    }

    std::unique_ptr<services::BackendClient> owner;
    std::string ownerId;
};

struct BadCase {
    const char* name;
    const char* path;
    std::string body;
    bool withSession;
    int status;
    const char* error;
};

TEST_F(BackendBadInput, EveryBadRequestIsRefusedWithAJsonErrorAndChangesNothing) {
    std::string bearer = "Bearer " + sessionToken();
    ASSERT_GT(bearer.size(), 7u);
    const BadCase cases[] = {
        {"malformed json", "/api/UpdatePlayerData", R"({"data":{"Level":"5")", true, 400, "InvalidRequest"},
        {"not an object", "/api/UpdatePlayerData", R"(["Level","5"])", true, 400, "InvalidRequest"},
        {"number value", "/api/UpdatePlayerData", R"({"data":{"Level":5}})", true, 400, "InvalidRequest"},
        {"mixed values", "/api/UpdatePlayerData", R"({"data":{"A":"1","Level":null}})", true, 400, "InvalidRequest"},
        {"data not object", "/api/UpdatePlayerData", R"({"data":"Coins=5"})", true, 400, "InvalidRequest"},
        {"private permission", "/api/UpdatePlayerData", R"({"data":{"Level":"5"},"permission":"Private"})", true, 400, "InvalidRequest"},
        {"removal not strings", "/api/UpdatePlayerData", R"({"data":{"Level":"5"},"keysToRemove":[1]})", true, 400, "InvalidRequest"},
        {"huge value", "/api/UpdatePlayerData", R"({"data":{"Level":")" + std::string(20000, '9') + "\"}}", true, 400, "DataLimitExceeded"},
        {"no session", "/api/UpdatePlayerData", R"({"data":{"Level":"5"}})", false, 401, "NotAuthenticated"},
        {"unknown op", "/api/GrantCoins", R"({"amount":1000})", true, 404, "UnknownOperation"},
        {"custom id a number", "/api/SignInWithCustomId", R"({"customId":7,"createAccount":true})", false, 400, "InvalidRequest"},
        {"create flag a string", "/api/SignInWithCustomId", R"({"customId":"x","createAccount":"yes","deviceSecret":")" + std::string(40, 'x') + "\"}", false, 400, "InvalidRequest"},
        {"short secret", "/api/SignInWithCustomId", R"({"customId":"zed","createAccount":true,"deviceSecret":"1234"})", false, 400, "InvalidRequest"},
        {"friend id a list", "/api/AddFriend", R"({"friendPlayerId":["A"]})", true, 400, "InvalidRequest"},
        {"bad e-mail", "/api/RegisterEmailAccount", R"({"email":"no-at-sign","password":"secret"})", false, 400, "InvalidEmailAddress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = post(c.path, c.body, c.withSession ? bearer : "");
        ASSERT_TRUE(r.transportOk()) << r.error;
        EXPECT_EQ(r.status, c.status);
        auto j = net::parseJson(r.body);
        ASSERT_TRUE(j) << r.body;
        EXPECT_EQ(net::jsonString(*j, "error").value_or(""), c.error);
        EXPECT_FALSE(net::jsonString(*j, "errorMessage").value_or("").empty());
    }
    EXPECT_EQ(coins(), "100");
    // None of the refused sign-ins made an account.
    auto r = post("/api/SignInWithCustomId",
                  R"({"customId":"zed","createAccount":false,"deviceSecret":")" +
                      std::string(40, 'x') + "\"}");
    EXPECT_EQ(r.status, 404);
}

TEST_F(BackendBadInput, ForgedAndMalformedTokensAreRefused) {
    const std::string tokens[] = {
        "Bearer " + std::string(64, '0'),
        "Bearer short",
        "Bearer " + std::string(64, 'g'),
        "Basic " + std::string(64, '0'),
        std::string(64, '0'),
    };
    for (const auto& t : tokens) {
        SCOPED_TRACE(t);
        auto r = post("/api/UpdatePlayerData", R"({"data":{"Level":"999"}})", t);
        EXPECT_EQ(r.status, 401);
        EXPECT_NE(r.body.find("NotAuthenticated"), std::string::npos);
    }
    // A service token is not a session token.
    auto service = await<std::string>([&](auto ok, auto err) {
        owner->getServiceToken("app", ok, err);
    });
    ASSERT_TRUE(service.value);
    EXPECT_EQ(post("/api/UpdatePlayerData", R"({"data":{"Level":"999"}})",
                   "Bearer " + *service.value)
                  .status,
              401);
    EXPECT_EQ(coins(), "100");
}

TEST_F(BackendBadInput, OversizedAndGarbledRequestsDoNotStopTheServer) {
    auto big = post("/api/UpdatePlayerData", std::string(200 * 1024, '{'));
    EXPECT_EQ(big.status, 413);
    EXPECT_NE(big.body.find("PayloadTooLarge"), std::string::npos);
    auto wrongMethod = await<net::HttpResponseData>([&](auto ok, auto) {
        http->get(server->url() + "/api/GetPlayerData", ok);
    });
    EXPECT_EQ(wrongMethod.value->status, 405);
    auto noPath = await<net::HttpResponseData>([&](auto ok, auto) {
        http->get(server->url() + "/nothing/here", ok);
    });
    EXPECT_EQ(noPath.value->status, 404);
    auto health = await<net::HttpResponseData>([&](auto ok, auto) {
        http->get(server->url() + "/healthz", ok);
    });
    EXPECT_EQ(health.value->status, 200);
    EXPECT_EQ(coins(), "100");
}

class ShortSessions : public BackendFixture {
protected:
    void SetUp() override { startServer({"--session-ttl", "1"}); }
};

TEST_F(ShortSessions, AnExpiredSessionIsRefusedAndANewSignInWorks) {
    auto client = newClient();
    signUp(*client, "ann", std::string(64, 'a'));
    auto fresh = awaitVoid([&](auto ok, auto err) {
        client->updatePlayerData({{"Level", "1"}}, ok, err);
    });
    EXPECT_TRUE(fresh.value) << fresh.errorText();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    auto stale = awaitVoid([&](auto ok, auto err) {
        client->updatePlayerData({{"Level", "2"}}, ok, err);
    });
    EXPECT_EQ(stale.errorText(), "NotAuthenticated");
    signUp(*client, "ann", std::string(64, 'a'));
    auto data = await<DataMap>([&](auto ok, auto err) { client->getPlayerData("", ok, err); });
    ASSERT_TRUE(data.value) << data.errorText();
    EXPECT_EQ(data.value->at("Level").value, "1");
}

}  // namespace
}  // namespace bs::test
