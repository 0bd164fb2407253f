#pragma once
// A throwaway redis-server for tests: its own temporary folder, a free
// loopback port, nothing saved to disk, killed and removed again by the
// destructor. Where redis-server is not installed, start() fails and
// skipReason() says why, so a suite can skip with a clear message.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace bs::test {

class RedisServer {
public:
    RedisServer() = default;
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    /// Starts the server and waits until it answers PING; false (with
    /// skipReason()) when it cannot.
    bool start();
    /// SIGKILL at once; restart() brings it back on the same port, empty.
    void kill9();
    bool restart();
    pid_t pid() const { return pid_; }
    /// "redis://127.0.0.1:PORT"
    std::string url() const;
    std::uint16_t port() const { return port_; }
    const std::string& skipReason() const { return reason_; }
    /// Sends one command (words separated by spaces, none with a space in
    /// it) and returns the raw answer, "" when none came.
    std::string command(const std::string& words) const;

private:
    bool launch();

    std::filesystem::path bin_;
    std::filesystem::path root_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::string reason_;
};

}  // namespace bs::test
