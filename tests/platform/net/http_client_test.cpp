// The HTTP client delivers each completion once on the main thread, reports
// transport failures as such, and encodes forms as browsers do.

#include <gtest/gtest.h>

#include <thread>

#include "platform/net/http_client.h"
#include "platform/net/json.h"
#include "tests/support/main_loop_pump.h"
#include "tests/support/server_process.h"

namespace bs::net {
namespace {

using test::MainLoopPump;

// Sends requests to a server process started by the test, or to a port that refuses them, and
// checks what reaches the callbacks. Results wait in a MainThreadQueue that the test itself pumps,
// so the test's thread plays the main thread and no callback runs before it does. The form encoder
// and the JSON field readers are checked on plain values, without a server.
TEST(HttpClient, UrlEncodingOfFormFields) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A space becomes %20, so a literal plus has to become %2B or a form decoder would read it as
    // a space. Text outside ASCII is encoded byte by byte: é is two bytes in UTF-8, C3 and A9.
    const Case cases[] = {
        {"abc-_.~XYZ019", "abc-_.~XYZ019"},
        {"a b", "a%20b"},
        {"a&b=c", "a%26b%3Dc"},
        {"1+1", "1%2B1"},
        {"é", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpClient::urlEncode(c.in), c.out) << c.in;
}

TEST(HttpClient, CompletionsRunOnTheMainThreadWithStatusAndBody) {
    test::ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    MainThreadQueue queue;
    HttpClient http(queue);
    const auto mainThread = std::this_thread::get_id();

    std::optional<HttpResponseData> health, missing, posted;
    bool onMain = true;
    http.get(server.url() + "/healthz", [&](HttpResponseData r) {
        // Once false it stays false, so a single callback on a wrong thread fails the test.
        onMain = onMain && std::this_thread::get_id() == mainThread;
        health = r;
    });
    http.get(server.url() + "/no/such/page", [&](HttpResponseData r) { missing = r; });
    http.postForm(server.url() + "/api/SignInWithEmail", {{"email", "a@b.c"}},
                  [&](HttpResponseData r) {
                      onMain = onMain && std::this_thread::get_id() == mainThread;
                      posted = r;
                  });
    // Nothing is delivered until the main thread drains its queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(health || missing || posted);
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return health && missing && posted; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(health->ok());
    EXPECT_EQ(health->body, "ok\n");
    // A 404 is still an answer: the transport worked, and only the status is bad.
    EXPECT_TRUE(missing->transportOk());
    EXPECT_FALSE(missing->ok());
    EXPECT_EQ(missing->status, 404);
    // A form is not JSON: the backend answers with a JSON error.
    EXPECT_EQ(posted->status, 400);
    auto j = parseJson(posted->body);
    ASSERT_TRUE(j);
    EXPECT_EQ(jsonString(*j, "error").value_or(""), "InvalidRequest");
}

TEST(HttpClient, RefusedConnectionIsATransportError) {
    MainThreadQueue queue;
    HttpClient http(queue);
    std::optional<HttpResponseData> r;
    // Nothing is expected to listen on port 1, so the connection fails and no HTTP status arrives.
    http.get("http://127.0.0.1:1/", [&](HttpResponseData d) { r = d; });
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return r.has_value(); }));
    EXPECT_FALSE(r->transportOk());
    EXPECT_EQ(r->status, 0);
    EXPECT_FALSE(r->error.empty());
}

TEST(HttpClient, NoCompletionRunsAfterTheClientIsGone) {
    test::ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    MainThreadQueue queue;
    bool called = false;
    {
        HttpClient http(queue);
        http.get(server.url() + "/healthz", [&](HttpResponseData) { called = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it complete
    }
    // The client went away before the queue was drained, so a completion still waiting there must
    // not reach the callback now.
    queue.drain();
    EXPECT_FALSE(called);
}

TEST(Json, FieldsOfTheWrongTypeReadAsAbsent) {
    auto j = parseJson(R"({"s":"x","i":5,"b":true,"n":null,"f":1.5})");
    ASSERT_TRUE(j);
    EXPECT_EQ(jsonString(*j, "s"), "x");
    EXPECT_EQ(jsonInt(*j, "i"), 5);
    EXPECT_EQ(jsonBool(*j, "b"), true);
    // No conversion takes place: 5 is not read as "5", 1.5 is not cut to 1, and null is not false.
    EXPECT_FALSE(jsonString(*j, "i"));
    EXPECT_FALSE(jsonInt(*j, "f"));
    EXPECT_FALSE(jsonInt(*j, "s"));
    EXPECT_FALSE(jsonBool(*j, "n"));
    EXPECT_FALSE(jsonString(*j, "missing"));
    EXPECT_FALSE(jsonString(Json::array({1}), "s"));
    EXPECT_FALSE(parseJson("{\"a\":"));
}

}  // namespace
}  // namespace bs::net
