// The command line of breakshot-load.

#include <gtest/gtest.h>

#include "bench/load/load_args.h"

namespace bs::test {
namespace {

// Runs parseLoadArgs over a table of whole command lines and checks the parsed values, or that a
// refusal carries an error text. An accepted row also pins the defaults of flags it does not name:
// the empty command line must give 10 pairs and 0 idle.
TEST(LoadToolArgs, FlagsDefaultsAndRefusals) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // A row may stop after idle: it then expects serverPid 0 and empty rooms.
        int pairs, idle, serverPid = 0;
        std::string rooms = "";
    } cases[] = {
        {{}, true, 10, 0},
        {{"--server", "http://127.0.0.1:9", "--pairs", "500", "--seconds", "3"}, true, 500, 0},
        {{"--idle=10000", "--threads", "2"}, true, 10, 10000},
        {{"--pairs", "200", "--server-pid", "4321"}, true, 200, 0, 4321},
        {{"--pairs", "0"}, false, 0, 0},
        {{"--pairs", "many"}, false, 0, 0},
        {{"--idle", "-1"}, false, 0, 0},
        {{"--server", "127.0.0.1:9"}, false, 0, 0},
        {{"--server-pid", "0"}, false, 0, 0},
        {{"--rooms", "http://127.0.0.1:9100", "--pairs", "5"}, true, 5, 0, 0, "http://127.0.0.1:9100"},
        {{"--rooms", "127.0.0.1:9100"}, false, 0, 0},
        {{"--bogus"}, false, 0, 0},
        {{"--pairs"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = load::parseLoadArgs(c.args);
        // This must be fatal on a mismatch, because the checks below dereference r.args. Refused
        // rows leave the loop early, so their zeros are never compared.
        ASSERT_EQ(r.args.has_value(), c.ok) << r.error;
        if (!c.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        EXPECT_EQ(r.args->pairs, c.pairs);
        EXPECT_EQ(r.args->idle, c.idle);
        EXPECT_EQ(r.args->serverPid, c.serverPid);
        EXPECT_EQ(r.args->rooms, c.rooms);
    }
    EXPECT_TRUE(load::parseLoadArgs({"--help"}).helpRequested);
    EXPECT_NE(load::loadUsage().find("--pairs"), std::string::npos);
}

}  // namespace
}  // namespace bs::test
