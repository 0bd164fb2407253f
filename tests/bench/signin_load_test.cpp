// breakshot-signin-load: its flags, and that its figures are what the nodes
// did: good sign-ins counted per node, errors counted by kind, and nodes
// that do not share one store caught by the same-player check.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/signin/signin_args.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/server_process.h"

namespace bs::test {
namespace {

using json = nlohmann::json;

TEST(SignInLoadArgs, FlagsDefaultsAndRefusals) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::vector<std::string> servers;
        int connections = 64;
        std::vector<int> pids = {};
    } cases[] = {
        {{}, true, {"http://127.0.0.1:7350"}},
        {{"--server", "http://127.0.0.1:9", "--connections", "8", "--seconds", "2"}, true,
         {"http://127.0.0.1:9"}, 8},
        // Nodes keep the order given, and so do their pids.
        {{"--server", "http://a:1", "--server=http://b:2", "--server-pid", "11", "--server-pid", "22"},
         true, {"http://a:1", "http://b:2"}, 64, {11, 22}},
        {{"--server", "http://a:1", "--server", "http://b:2", "--server-pid", "11"}, false, {}},
        {{"--server", "127.0.0.1:9"}, false, {}},
        {{"--connections", "0"}, false, {}},
        {{"--accounts", "none"}, false, {}},
        {{"--server-pid", "0"}, false, {}},
        {{"--bogus"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = signin::parseSignInArgs(c.args);
        ASSERT_EQ(r.args.has_value(), c.ok) << r.error;
        if (!c.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        EXPECT_EQ(r.args->servers, c.servers);
        EXPECT_EQ(r.args->connections, c.connections);
        EXPECT_EQ(r.args->serverPids, c.pids);
    }
    EXPECT_TRUE(signin::parseSignInArgs({"--help"}).helpRequested);
}

/// The tool's exit status and its one JSON line (null when it printed none).
struct ToolRun {
    int status = -1;
    json out;
};

ToolRun runTool(const std::vector<std::string>& args) {
    std::string command = BREAKSHOT_SIGNIN_LOAD_PATH;
    for (const auto& a : args) command += " '" + a + "'";  // URLs and numbers made here
    command += " 2>/dev/null";
    ToolRun r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (r.out.is_discarded()) r.out = nullptr;
    return r;
}

/// A node whose per-address caps let one test address make many accounts.
std::unique_ptr<ServerProcess> startNode(std::vector<std::string> extra = {}) {
    ServerProcess::Options o;
    o.extraArgs = {"--account-creations-per-hour", "100000", "--log-level", "warn"};
    o.extraArgs.insert(o.extraArgs.end(), extra.begin(), extra.end());
    auto node = std::make_unique<ServerProcess>(o);
    if (!node->start()) return nullptr;
    return node;
}

std::vector<std::string> toolArgs(const std::vector<ServerProcess*>& nodes) {
    std::vector<std::string> a = {"--seconds", "1", "--connections", "6", "--accounts", "2", "--threads", "2"};
    for (auto* n : nodes) {
        a.insert(a.end(), {"--server", n->url(), "--server-pid", std::to_string(n->pid())});
    }
    return a;
}

/// The per-node figures add up to the totals, and the node's CPU is read.
void expectConsistent(const json& out, std::size_t nodes) {
    ASSERT_TRUE(out.is_object());
    ASSERT_EQ(out["per_node"].size(), nodes);
    long signins = 0, errors = 0;
    for (const auto& n : out["per_node"]) {
        signins += n["signins"].get<long>();
        errors += n["errors"].get<long>();
        EXPECT_GT(n["server_cpu_s"].get<double>(), 0.0);
    }
    EXPECT_EQ(out["signins"].get<long>(), signins);
    EXPECT_EQ(out["errors"].get<long>(), errors);
}

TEST(SignInLoad, OneNodeCountsItsSignInsAndNoErrors) {
    auto node = startNode();
    ASSERT_TRUE(node);
    auto r = runTool(toolArgs({node.get()}));
    ASSERT_EQ(r.status, 0);
    expectConsistent(r.out, 1);
    EXPECT_GT(r.out["signins"].get<long>(), 0);
    EXPECT_EQ(r.out["errors"].get<long>(), 0);
    EXPECT_EQ(r.out["per_node"][0]["server"], node->url());
    EXPECT_GT(r.out["p99_ms"].get<double>(), 0.0);
    EXPECT_GE(r.out["p99_ms"].get<double>(), r.out["p50_ms"].get<double>());
}

TEST(SignInLoad, NodesWithStoresOfTheirOwnAreCaughtMakingAccountsAgain) {
    // Two SQLite nodes each keep their own accounts: an account made on the
    // first is new to the second, which the tool must count as an error.
    auto a = startNode();
    auto b = startNode();
    ASSERT_TRUE(a && b);
    auto r = runTool(toolArgs({a.get(), b.get()}));
    EXPECT_EQ(r.status, 1);
    expectConsistent(r.out, 2);
    EXPECT_GT(r.out["error_kinds"].value("NewlyCreatedAgain", 0L), 0);
}

TEST(SignInLoad, NodeThatIsNotThereMeasuresNothing) {
    // A port bound but never listened on refuses every connection, and no
    // other test can take it while this one holds it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    auto r = runTool({"--seconds", "1", "--connections", "2", "--server",
                      "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port))});
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.out.is_object());
    EXPECT_EQ(r.out["signins"].get<long>(), 0);
    EXPECT_GT(r.out["warmup_failures"].get<long>(), 0);
}

TEST(SignInLoad, NodesOnOnePostgresDatabaseAgreeOnEveryAccount) {
    PgCluster cluster;
    if (!cluster.start()) GTEST_SKIP() << cluster.skipReason();
    const std::string url = cluster.createDatabase("signin_load");
    ASSERT_FALSE(url.empty());
    auto a = startNode({"--database", url});
    auto b = startNode({"--database", url});
    ASSERT_TRUE(a && b);
    auto r = runTool(toolArgs({a.get(), b.get()}));
    ASSERT_EQ(r.status, 0) << r.out.dump();
    expectConsistent(r.out, 2);
    EXPECT_EQ(r.out["errors"].get<long>(), 0);
    for (const auto& n : r.out["per_node"]) EXPECT_GT(n["signins"].get<long>(), 0);
}

}  // namespace
}  // namespace bs::test
