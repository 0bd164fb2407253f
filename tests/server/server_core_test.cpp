// Settings, metrics, health and TLS of the server core.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/net/http_client.h"
#include "server/core/metrics.h"
#include "server/core/settings.h"
#include "tests/server/backend_fixture.h"

namespace bs::test {
namespace {

using server::parseHostPort;
using server::parseSettings;

// Runs the settings parser, the metrics text, the health and metrics endpoints and the TLS
// listener through their expected answers. Parser tests hand argument lists and this map, in place
// of the process environment, straight to parseSettings. Metrics are checked on an object rendered
// in the test and again over HTTP, where one sign-up and one invented operation must show up in
// the counters. The TLS test generates its own certificate and starts a server process with it.
std::map<std::string, std::string> fakeEnv;
// Has the shape of getenv: null for a name the map lacks, otherwise a pointer into the map's own
// string. Assigning fakeEnv ends the life of such pointers, so the map is replaced only between
// calls to parseSettings.
const char* envLookup(const char* name) {
    auto it = fakeEnv.find(name);
    return it == fakeEnv.end() ? nullptr : it->second.c_str();
}

TEST(ServerSettings, FlagsAndEnvironment) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string host;
        int port;  // -1: expect an error
    };
    const Case cases[] = {
        {{}, {}, "127.0.0.1", 7350},
        {{"--listen", "0.0.0.0:0"}, {}, "0.0.0.0", 0},
        {{"--listen=[::1]:9000"}, {}, "::1", 9000},
        {{}, {{"BREAKSHOT_LISTEN", "127.0.0.2:81"}}, "127.0.0.2", 81},
        {{"--listen", "127.0.0.3:82"}, {{"BREAKSHOT_LISTEN", "127.0.0.2:81"}}, "127.0.0.3", 82},
        {{"--listen", "127.0.0.1"}, {}, "", -1},
        {{"--listen", "127.0.0.1:70000"}, {}, "", -1},
        {{"--listen"}, {}, "", -1},
        {{"--bogus", "1"}, {}, "", -1},
        {{"--tls-cert", "a.pem"}, {}, "", -1},
        {{"--threads", "0"}, {}, "", -1},
        {{}, {{"BREAKSHOT_THREADS", "lots"}}, "", -1},
        {{"--max-connections", "0"}, {}, "", -1},
        {{"--chat-rate", "fast"}, {}, "", -1},
        {{"unexpected"}, {}, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The whole map is replaced for each row, so a variable set by one case cannot leak into
        // the next.
        fakeEnv = c.env;
        auto r = parseSettings(c.args, &envLookup);
        // A refusal must leave settings empty and carry a message; the continue keeps the code
        // below from dereferencing the empty result.
        if (c.port < 0) {
            EXPECT_FALSE(r.settings);
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        ASSERT_TRUE(r.settings) << r.error;
        EXPECT_EQ(r.settings->listenHost, c.host);
        EXPECT_EQ(r.settings->listenPort, c.port);
    }
    // The three durations get different values, 30, 60 and 2, so a value stored in the wrong field
    // would show.
    fakeEnv = {{"BREAKSHOT_DATA_DIR", "/tmp/x"}, {"BREAKSHOT_SERVICE_TTL", "30"}};
    auto r = parseSettings({"--session-ttl", "60", "--ping-interval", "2"}, &envLookup);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->dataDir, "/tmp/x");
    EXPECT_EQ(r.settings->serviceTokenLifetime.count(), 30);
    EXPECT_EQ(r.settings->sessionTokenLifetime.count(), 60);
    EXPECT_EQ(r.settings->pingInterval.count(), 2);
    // Both flag spellings, with "=" and with a separate value, are mixed in one call and must
    // parse alongside a variable.
    fakeEnv = {{"BREAKSHOT_MAX_CONNECTIONS_PER_ADDRESS", "9"}};
    r = parseSettings({"--hash-queue=5", "--sign-in-max-delay", "30", "--chat-burst", "2.5"},
                      &envLookup);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->maxConnectionsPerAddress, 9u);
    EXPECT_EQ(r.settings->hashQueue, 5u);
    EXPECT_EQ(r.settings->signInMaxDelay.count(), 30);
    EXPECT_DOUBLE_EQ(r.settings->chatBurst, 2.5);
    // The operator is told what was wrong, in the words of the flag.
    EXPECT_EQ(parseSettings({"--bogus", "1"}, nullptr).error, "unknown option --bogus");
    // A null lookup is a valid argument and means that no environment is consulted.
    EXPECT_EQ(parseSettings({"--listen"}, nullptr).error, "option --listen needs a value");
    EXPECT_EQ(parseSettings({"--threads", "0"}, nullptr).error, "--threads wants 1..256");
    EXPECT_NE(server::settingsUsage().find("--max-connections-per-address"), std::string::npos);
    EXPECT_TRUE(parseSettings({"--help"}, nullptr).helpRequested);
    // Neither half may be empty: "host:" has no port and ":80" no host, and no default is filled
    // in for either.
    EXPECT_FALSE(parseHostPort("host:").has_value());
    EXPECT_FALSE(parseHostPort(":80").has_value());
}

TEST(ServerMetrics, RendersCountersGaugesAndCumulativeBuckets) {
    server::Metrics m;
    // The labels are part of the name given here. In the rendered text the TYPE line carries only
    // the part before the brace, while the sample line keeps the labels.
    m.counter("bs_http_requests_total{op=\"A\",code=\"200\"}").inc(3);
    m.gauge("bs_rooms").set(4);
    auto& h = m.histogram("bs_relay_seconds");
    h.observe(0.00004);  // first bucket
    h.observe(0.003);    // 0.005 bucket
    h.observe(99);       // only +Inf
    std::string text = m.render();
    EXPECT_NE(text.find("# TYPE bs_http_requests_total counter\n"), std::string::npos);
    EXPECT_NE(text.find("bs_http_requests_total{op=\"A\",code=\"200\"} 3\n"), std::string::npos);
    EXPECT_NE(text.find("bs_rooms 4\n"), std::string::npos);
    // Each bucket counts the observations up to its bound. 0.00004 gives 1 at 5e-05, 0.003 raises
    // it to 2 at 0.005, it is still 2 at 10, and 99 makes it 3 at +Inf, equal to the count.
    EXPECT_NE(text.find("bs_relay_seconds_bucket{le=\"5e-05\"} 1\n"), std::string::npos);
    EXPECT_NE(text.find("bs_relay_seconds_bucket{le=\"0.005\"} 2\n"), std::string::npos);
    EXPECT_NE(text.find("bs_relay_seconds_bucket{le=\"10\"} 2\n"), std::string::npos);
    EXPECT_NE(text.find("bs_relay_seconds_bucket{le=\"+Inf\"} 3\n"), std::string::npos);
    EXPECT_NE(text.find("bs_relay_seconds_count 3\n"), std::string::npos);
    // The same name is the same metric.
    EXPECT_EQ(&m.counter("x"), &m.counter("x"));
}

class ServerEndpoints : public BackendFixture {
protected:
    // Turns the callback API into a blocking call. If no answer arrives, a default response is
    // returned, so the caller's expectations fail instead of an empty optional being read.
    net::HttpResponseData get(const std::string& path) {
        return await<net::HttpResponseData>([&](auto ok, auto) {
                   http->get(server->url() + path, ok);
               })
            .value.value_or(net::HttpResponseData{});
    }
};

TEST_F(ServerEndpoints, HealthAndMetricsCountRequestsWithoutLeakingUnknownNames) {
    EXPECT_EQ(get("/healthz").body, "ok\n");
    auto client = newClient();
    signUp(*client, "ann", std::string(64, 'a'));
    // An operation name invented by the client must be counted as "unknown". A label for each
    // invented name would let clients add metric series without limit.
    net::HttpRequestOptions junk;
    junk.method = "POST";
    junk.url = server->url() + "/api/MadeUpOperation123";
    // The answer itself is not used, but waiting for it puts the request before the read of
    // /metrics.
    await<net::HttpResponseData>([&](auto ok, auto) { http->request(junk, ok); });

    auto metrics = get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.contentType.find("text/plain"), std::string::npos);
    EXPECT_NE(metrics.body.find("bs_http_requests_total{op=\"SignInWithCustomId\",code=\"200\"} 1"),
              std::string::npos)
        << metrics.body;
    EXPECT_NE(metrics.body.find("bs_http_request_seconds_bucket{op=\"SignInWithCustomId\",le=\"+Inf\"} 1"),
              std::string::npos);
    EXPECT_NE(metrics.body.find("op=\"unknown\""), std::string::npos);
    EXPECT_EQ(metrics.body.find("MadeUpOperation123"), std::string::npos);
    EXPECT_NE(metrics.body.find("bs_connections{service=\"http\"}"), std::string::npos);
}

TEST(ServerTls, ServesHttpsWithTheGivenCertificate) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    auto dir = std::filesystem::temp_directory_path() / ("bs-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string cert = (dir / "cert.pem").string();
    std::string key = (dir / "key.pem").string();
    // The client compares the address in the URL with the certificate, hence the IP entry in
    // subjectAltName. -nodes leaves the key without a passphrase, so the server can load it
    // unattended.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    ServerProcess::Options o;
    o.extraArgs = {"--tls-cert", cert, "--tls-key", key};
    ServerProcess server(o);
    ASSERT_TRUE(server.start()) << server.log();
    std::string url = "https://127.0.0.1:" + std::to_string(server.port());

    MainThreadQueue queue;
    {
        net::HttpClient trusting(queue, cert);
        net::HttpClient strict(queue);
        // A failed handshake also arrives through the callback, as a response whose transportOk()
        // is false, so both optionals are filled when all goes well.
        std::optional<net::HttpResponseData> ok, refused;
        trusting.get(url + "/healthz", [&](net::HttpResponseData r) { ok = r; });
        strict.get(url + "/healthz", [&](net::HttpResponseData r) { refused = r; });
        ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return ok && refused; }));
        EXPECT_EQ(ok->status, 200) << ok->error;
        EXPECT_EQ(ok->body, "ok\n");
        // An unknown certificate is never accepted quietly.
        EXPECT_FALSE(refused->transportOk());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bs::test
