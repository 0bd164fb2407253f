// The game's embedded server starts once per machine; later windows join it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>

#include "server/local_server.h"

namespace bs::test {
namespace {

// Starts LocalServer objects in one process against the same port and data folder, and checks
// which one embeds a server, which one joins it, and what a foreign listener on the port leads to.
// The fixture picks a port that was free a moment ago for each test.
std::uint16_t freePort() {
    boost::asio::io_context io;
    // Port 0 lets the system choose. The acceptor closes on return, which frees the number for the
    // server to bind.
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's data.
        dir = std::filesystem::temp_directory_path() / ("bs-local-" + std::to_string(::getpid()));
        settings.listenPort = freePort();
        settings.dataDir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    server::Settings settings;
};

TEST_F(LocalServerTest, TheFirstWindowEmbedsAndTheSecondJoins) {
    server::LocalServer first, second;
    auto a = first.startOrJoin(settings);
    ASSERT_TRUE(a.error.empty()) << a.error;
    EXPECT_TRUE(a.embedded);
    auto b = second.startOrJoin(settings);
    ASSERT_TRUE(b.error.empty()) << b.error;
    EXPECT_FALSE(b.embedded);
    EXPECT_EQ(a.url, b.url);
    EXPECT_EQ(a.url, "http://127.0.0.1:" + std::to_string(settings.listenPort));
}

TEST_F(LocalServerTest, APortHeldBySomethingElseIsAnError) {
    boost::asio::io_context io;
    // It listens but never answers a request, and must stay in scope during startOrJoin to keep
    // the port taken.
    boost::asio::ip::tcp::acceptor squatter(
        io, {boost::asio::ip::make_address("127.0.0.1"), settings.listenPort});
    server::LocalServer local;
    auto r = local.startOrJoin(settings);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.url.empty());
}

}  // namespace
}  // namespace bs::test
