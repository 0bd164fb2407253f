// The backend's limits against hostile clients: metric labels, the password
// queue, failed sign-ins, account creation, recovery mail, e-mail identity,
// sign-out, and the connection caps of the listener. Each server here is
// started with its limits set small.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "server/store/sqlite_store.h"
#include "tests/server/backend_fixture.h"
#include "tests/server/http_probe.h"
#include "tests/server/rooms_raw_socket.h"

namespace bs::test {
namespace {

using boost::beast::http::verb;
using nlohmann::json;

// The helpers send single operations straight to the server and return the raw answer, so tests
// can check status, error name and retry time. A test calls startServer with its own flags first,
// then the helpers.
class BackendLimits : public BackendFixture {
protected:
    void SetUp() override {}  // each test starts its own server with its limits

    // Needs a prior startServer, because the empty SetUp leaves the server pointer null.
    std::uint16_t port() const { return server->port(); }

    /// A custom-id account: its player id and session token.
    std::pair<std::string, std::string> customAccount(const std::string& name) {
        // Creates the account or, if the name exists, signs in to it. The device secret is the
        // same for all names, so a test can sign in again by repeating the request.
        auto a = callOp(port(), "SignInWithCustomId",
                        {{"customId", name}, {"createAccount", true},
                         {"deviceSecret", std::string(64, 'd')}});
        EXPECT_EQ(a.status, 200) << a.body;
        auto j = a.json();
        // A missing field becomes an empty string, so callers can test the id for emptiness.
        return {j.value("playerId", ""), j.value("sessionToken", "")};
    }

    ProbeAnswer registerEmail(const std::string& email, const std::string& password = "secret1") {
        return callOp(port(), "RegisterEmailAccount", {{"email", email}, {"password", password}});
    }
    // Expects nothing itself, as many callers want the refusal.
    ProbeAnswer signInEmail(const std::string& email, const std::string& password) {
        return callOp(port(), "SignInWithEmail", {{"email", email}, {"password", password}});
    }
};

// ---------------------------------------------------------------- metrics

TEST_F(BackendLimits, MetricLabelsComeOnlyFromTheOperations) {
    startServer({});
    auto scrape = [&] { return httpRequest(port(), verb::get, "/metrics").body; };
    callOp(port(), "NoSuchOperation", json::object());
    httpRequest(port(), verb::get, "/api/SignInWithEmail");  // 405, a known name
    // The baseline is taken after one unknown operation and one known name with 405, so the series
    // these two create are already in it and do not count as growth.
    auto warm = scrape().size();
    // Invented names by GET (the 405 path) and POST, one carrying a label of its own.
    httpRequest(port(), verb::get, "/api/a%22%7D");
    httpRequest(port(), verb::get, "/api/a\"},evil=\"1");
    // 400 invented names in all, half by GET and half by POST, since the two take different paths
    // to the metrics. A series for each would add far more than the margin of 2000 bytes, which
    // leaves room for longer counter values.
    for (int i = 0; i < 200; ++i) {
        httpRequest(port(), verb::get, "/api/made-up-" + std::to_string(i));
        callOp(port(), "Made" + std::to_string(i), json::object());
    }
    std::string text = scrape();
    EXPECT_LT(text.size(), warm + 2000) << "invented names grew the scrape";
    EXPECT_EQ(text.find("made-up"), std::string::npos);
    EXPECT_EQ(text.find("evil"), std::string::npos);
    EXPECT_EQ(text.find("%22"), std::string::npos);
    // The invented names must still be counted, but together under one fixed label.
    EXPECT_NE(text.find("bs_http_requests_total{op=\"unknown\",code=\"405\"}"), std::string::npos);
    EXPECT_NE(text.find("bs_http_requests_total{op=\"SignInWithEmail\",code=\"405\"}"),
              std::string::npos);
    // Every sample line is well formed: a name, plain labels, a number.
    std::regex sample(R"(^[a-z_]+(\{[a-z]+="[A-Za-z0-9_.+-]*"(,[a-z]+="[A-Za-z0-9_.+-]*")*\})? [-0-9.e+]+$)");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A line such as bs_http_requests_total{op="unknown",code="405"} 7 matches. A quote or
        // brace that got into a label value unescaped would not.
        EXPECT_TRUE(std::regex_match(line, sample)) << line;
    }
}

// ---------------------------------------------------------------- passwords

TEST_F(BackendLimits, PasswordHashingHasItsOwnQueueAndAFullOneSays429) {
    // One hashing thread and two waiting places fill up quickly. The failure limits are set far
    // above the 96 wrong attempts below, so a 429 here comes from the full queue and not from the
    // sign-in delay.
    startServer({"--hash-threads", "1", "--hash-queue", "2", "--sign-in-failures-per-account",
                 "100000", "--sign-in-failures-per-address", "100000"});
    ASSERT_EQ(registerEmail("victim@example.org", "right-password").status, 200);

    // Atomic because 24 threads count into them.
    std::atomic<int> busy{0}, refused{0}, other{0};
    std::vector<std::thread> flood;
    // Each thread waits for its answer before the next attempt, so up to 24 sign-ins compete for
    // the one hashing thread and its two places.
    for (int t = 0; t < 24; ++t) {
        flood.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                auto a = signInEmail("victim@example.org", "wrong-password");
                // All three must match. A 429 for another reason, or with another retry time,
                // lands in other and fails the test.
                if (a.status == 429 && a.error() == "ServerBusy" && a.retryAfter == "1") ++busy;
                else if (a.status == 401) ++refused;
                else ++other;
            }
        });
    }
    // While the hashes queue up, everything that does not hash goes on.
    int served = 0;
    // Runs on the test's own thread before the join, so these calls overlap with the flood. They
    // use a device secret and a session, not a password.
    for (int i = 0; i < 5; ++i) {
        auto [id, session] = customAccount("bystander-" + std::to_string(i));
        auto info = callOp(port(), "GetAccountInfo", json::object(), session);
        if (info.status == 200 && !id.empty()) ++served;
    }
    // The counters are read only after the join. Do not put an ASSERT between starting the threads
    // and this line: it would return early, and destroying a joinable std::thread ends the
    // process.
    for (auto& t : flood) t.join();
    EXPECT_EQ(served, 5);
    EXPECT_GT(busy.load(), 0) << "a full password queue must answer at once";
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(other.load(), 0);
    // The flood leaves nothing behind: the queue takes work again and the account is not locked by
    // its many failures.
    EXPECT_EQ(signInEmail("victim@example.org", "right-password").status, 200);
}

// One way to run into the failure limit: the server flags that make it small, and how the failures
// are spread to hit it. The name becomes part of the test's name, so it must suit GoogleTest:
// letters, digits and underscores.
struct FailureLimitCase {
    const char* name;
    std::vector<std::string> flags;
    bool spreadOverAccounts;  ///< each failure on another account (the address limit)
};

// BackendLimits already derives from testing::Test, so only the parameter interface is added.
class BackendFailedSignIns : public BackendLimits,
                             public ::testing::WithParamInterface<FailureLimitCase> {};

TEST_P(BackendFailedSignIns, FailuresPastTheFreeOnesAreRefusedBeforeAnyHashing) {
    const auto& c = GetParam();
    startServer(c.flags);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(registerEmail("p" + std::to_string(i) + "@example.org", "right-password").status,
                  200);
    // Two free failures (the flags say 2), then the next attempt waits, even
    // with the right password.
    for (int i = 0; i < 2; ++i) {
        // Together with the attempt after the loop, the account case puts three failures on p0.
        // The address case puts two on p0 and one on p1, which makes three for the address.
        std::string who = c.spreadOverAccounts ? "p" + std::to_string(i) : "p0";
        EXPECT_EQ(signInEmail(who + "@example.org", "wrong").status, 401);
    }
    EXPECT_EQ(signInEmail("p0@example.org", "wrong").status, 401);  // the one that starts the delay
    // In the address case p2 has not failed yet, so only the limit on the address can hold it
    // back. The password is right in both cases, so a 401 would mean it was judged wrongly and a
    // 200 that there was no delay.
    std::string target = c.spreadOverAccounts ? "p2@example.org" : "p0@example.org";
    auto held = signInEmail(target, "right-password");
    EXPECT_EQ(held.status, 429) << held.body;
    EXPECT_EQ(held.error(), "TooManyAttempts");
    // A missing retry time is read as "0", so the check fails normally instead of std::stoi
    // throwing on an empty string.
    EXPECT_GE(std::stoi(held.retryAfter.empty() ? "0" : held.retryAfter), 1);
    // Left out of the address case, where p3 would come from the same held-back address.
    if (!c.spreadOverAccounts) {
        // Only the attacked account waits; another player signs in at once.
        EXPECT_EQ(signInEmail("p3@example.org", "right-password").status, 200);
    }
}

// Each case sets one limit to 2 and the other to 1000, so the refusal can come only from the limit
// under test.
INSTANTIATE_TEST_SUITE_P(
    Limits, BackendFailedSignIns,
    ::testing::Values(
        FailureLimitCase{"PerAccount",
                         {"--sign-in-failures-per-account", "2", "--sign-in-failures-per-address",
                          "1000"},
                         false},
        FailureLimitCase{"PerAddress",
                         {"--sign-in-failures-per-account", "1000",
                          "--sign-in-failures-per-address", "2"},
                         true}),
    [](const ::testing::TestParamInfo<FailureLimitCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- accounts

TEST_F(BackendLimits, AnEmailAddressIsOneAccountWhateverItsCase) {
    startServer({});
    auto first = registerEmail("Bob@Example.org");
    ASSERT_EQ(first.status, 200) << first.body;
    auto again = registerEmail("bob@example.org");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.error(), "EmailAddressNotAvailable");
    // A third spelling, with the default password of registerEmail. The id compared below shows
    // that it reaches the first account.
    auto in = signInEmail("BOB@EXAMPLE.ORG", "secret1");
    ASSERT_EQ(in.status, 200) << in.body;
    EXPECT_EQ(in.json()["playerId"], first.json()["playerId"]);
    auto info = callOp(port(), "GetAccountInfo", json::object(), in.json()["sessionToken"]);
    EXPECT_EQ(info.json()["email"], "Bob@Example.org") << "kept as typed";
}

TEST_F(BackendLimits, AccountCreationIsLimitedPerAddress) {
    startServer({"--account-creations-per-hour", "3"});
    // customAccount expects status 200 itself, so this also proves that the first three creations
    // are allowed.
    for (int i = 0; i < 3; ++i) customAccount("new-" + std::to_string(i));
    // Sent directly because customAccount would report the expected 429 as a failure.
    auto fourth = callOp(port(), "SignInWithCustomId",
                         {{"customId", "new-3"}, {"createAccount", true},
                          {"deviceSecret", std::string(64, 'd')}});
    EXPECT_EQ(fourth.status, 429);
    EXPECT_EQ(fourth.error(), "TooManyAccounts");
    // Accounts by e-mail and by custom id draw on the same allowance: the three custom ids above
    // have used it up.
    EXPECT_EQ(registerEmail("late@example.org").error(), "TooManyAccounts");
    // Signing in to an account that exists is no creation.
    auto existing = callOp(port(), "SignInWithCustomId",
                           {{"customId", "new-1"}, {"createAccount", true},
                            {"deviceSecret", std::string(64, 'd')}});
    EXPECT_EQ(existing.status, 200) << existing.body;
}

TEST_F(BackendLimits, RecoveryMailIsCappedPerRecipientAndHour) {
    startServer({"--recovery-mails-per-hour", "2"});
    // Registered in one spelling and asked for in others below. If the cap went by the text as
    // typed, each spelling would get its own allowance.
    ASSERT_EQ(registerEmail("Ann@Example.org").status, 200);
    EXPECT_EQ(callOp(port(), "SendRecoveryEmail", {{"email", "ann@example.org"}}).status, 200);
    EXPECT_EQ(callOp(port(), "SendRecoveryEmail", {{"email", "ANN@example.org"}}).status, 200);
    for (int i = 0; i < 5; ++i) {
        auto more = callOp(port(), "SendRecoveryEmail", {{"email", "Ann@Example.org"}});
        EXPECT_EQ(more.status, 429);
        EXPECT_EQ(more.error(), "TooManyRequests");
    }
    // Reads the server's own data directory to see what was really queued. The count of 2 shows
    // that the five refused requests added no mail, which their status alone would not prove.
    auto store = server::SqliteStore::open(server->dataDir());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->queuedMailCount("ann@example.org"), 2u);
}

TEST_F(BackendLimits, AnswersThatTellWhoHasAnAccountAreRateLimited) {
    startServer({"--email-lookups-per-hour", "3"});
    // Three unknown addresses use up the allowance and still get the true answer. From the fourth
    // on the answer no longer tells whether the account exists.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(callOp(port(), "SendRecoveryEmail",
                         {{"email", "nobody" + std::to_string(i) + "@example.org"}})
                      .error(),
                  "AccountNotFound");
    EXPECT_EQ(callOp(port(), "SendRecoveryEmail", {{"email", "nobody9@example.org"}}).error(),
              "TooManyRequests");
    // Registration draws on the same allowance, because its answer for a taken address would give
    // away the same fact. The address here is free, so the refusal is not about a duplicate.
    EXPECT_EQ(registerEmail("someone@example.org").error(), "TooManyRequests");
}

TEST_F(BackendLimits, SignOutRevokesTheSessionAndItsServiceTokens) {
    startServer({});
    auto [id, session] = customAccount("leaver");
    // Fetched before the sign-out, so the token was good when issued and only the end of its
    // session can make the later hello fail.
    auto token = callOp(port(), "GetServiceToken", {{"applicationId", "rooms"}}, session);
    ASSERT_EQ(token.status, 200);
    // A second account, so a sign-out that ended more than its own session would be noticed.
    auto [otherId, otherSession] = customAccount("stayer");
    EXPECT_EQ(callOp(port(), "SignOut", json::object(), session).status, 200);
    EXPECT_EQ(callOp(port(), "GetAccountInfo", json::object(), session).status, 401);
    RawRoomSocket raw(port());
    EXPECT_FALSE(raw.hello(id, token.json()["token"])) << "a room token outlived its session";
    // Other sessions are untouched.
    EXPECT_EQ(callOp(port(), "GetAccountInfo", json::object(), otherSession).status, 200);

    // The game's client signs out the same way and forgets the session.
    auto client = newClient();
    std::string clientId = signUp(*client, "client-leaver", std::string(64, 'c'));
    auto serviceToken = await<std::string>([&](auto ok, auto err) {
        client->getServiceToken("rooms", ok, err);
    });
    ASSERT_TRUE(serviceToken.value);
    auto out = awaitVoid([&](auto ok, auto err) { client->signOut(ok, err); });
    EXPECT_TRUE(out.value) << out.errorText();
    // The client must drop its session as well. The hello below then shows that the server ended
    // it too.
    EXPECT_FALSE(client->signedIn());
    RawRoomSocket again(port());
    EXPECT_FALSE(again.hello(clientId, *serviceToken.value));
}

// ---------------------------------------------------------------- connections

std::size_t countLines(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    // Counts occurrences, not lines, so the result is a number of lines only if the text stands
    // once in each. Moving on by one character also counts overlaps: "aa" is found twice in "aaa".
    for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

TEST_F(BackendLimits, ConnectionsPerAddressAreCapped) {
    startServer({"--max-connections-per-address", "4"});
    boost::asio::io_context io;
    // Keeps the connections open without sending a request. Declared after io so that the sockets
    // are destroyed before the context they belong to.
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        held.back()->connect({boost::asio::ip::make_address("127.0.0.1"), port()});
    }
    // A connect can succeed while the connection still waits in the kernel's backlog. Without the
    // pause the probe might be counted before all four are.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the server accept them
    auto refused = httpRequest(port(), verb::get, "/healthz");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.error(), "TooManyConnections");
    // Destroying the socket closes the connection, which leaves three held.
    held.pop_back();
    // The server frees the slot once it reads the close; on a busy machine
    // that may take a while, so the deadline is generous.
    ProbeAnswer ok;
    // Each probe needs a connection of its own, so it gets 503 until the server has noticed the
    // close.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         ok.status != 200 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ok = httpRequest(port(), verb::get, "/healthz");
    }
    EXPECT_EQ(ok.status, 200) << "a freed slot is free again";
}

// User and system time the process has used so far, from its stat file in /proc. The process must
// still be running. Two readings are subtracted to get the use in between.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program name in parentheses and may contain spaces or a ')'. Reading
    // therefore starts after the last ')' and the space behind it, at field 3.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks a second, 150 and 50
    // give 2.0 seconds.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST_F(BackendLimits, OutOfFileDescriptorsTheListenerBacksOffAndRecovers) {
    startServer({});
    pid_t pid = server->pid();
    std::size_t open = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++open;
    // Leave the server a few descriptors, then queue more connections than that.
    rlimit old{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &old), 0);
    // With 20 descriptors open the limit becomes 24. Only the soft limit is lowered: the hard one
    // stays, so the old value can be set again without special rights.
    rlimit low{open + 4, old.rlim_max};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0) << "cannot lower the server's limit";
    boost::asio::io_context io;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
    // The limit applies to the server, not to this process, and the kernel completes the connects
    // from the backlog. 20 connections for about four free descriptors leave most of them waiting,
    // so accept keeps failing.
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        held.back()->connect({boost::asio::ip::make_address("127.0.0.1"), port()});
    }
    // Measures 1.5 seconds in which the server has nothing useful to do. A loop retrying accept
    // without a pause would use close to 1.5 seconds of CPU time, so 0.75 tells the two apart even
    // with some other work.
    double cpu0 = cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    double spent = cpuSeconds(pid) - cpu0;
    std::string log = server->log();
    // Two are allowed because the measured time may reach into a second interval.
    EXPECT_LE(countLines(log, "accept failed"), 2u) << "one warning per interval";
    EXPECT_LT(spent, 0.75) << "the accept loop spun on EMFILE";

    held.clear();
    // The old limit must be back before the probes, which need a descriptor in the server
    // themselves.
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &old, nullptr), 0);
    ProbeAnswer health;
    // Polls because the server may still be waiting out its pause and has the closed connections
    // to clear first.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         health.status != 200 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        health = httpRequest(port(), verb::get, "/healthz");
    }
    EXPECT_EQ(health.status, 200) << "accepting again once descriptors are back";
}

}  // namespace
}  // namespace bs::test
