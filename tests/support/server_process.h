#pragma once
// Runs the real breakshot-server binary as a child process for tests: a fresh
// temporary data dir, a free loopback port, and control over how it dies.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bs::test {

class ServerProcess {
public:
    struct Options {
        std::vector<std::string> extraArgs;  ///< appended to the command line
        std::chrono::milliseconds startTimeout{15000};
    };

    /// Makes the temporary folder; does not start the server yet.
    ServerProcess();
    explicit ServerProcess(Options options);
    /// Kills the child (SIGKILL if still running) and removes the temp folder.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Starts the server on 127.0.0.1:0 (or on the last port after a stop, so
    /// clients can reconnect to the same URL) and waits for its
    /// "listening on" line. Returns false when it failed to come up.
    bool start();
    /// SIGTERM, then waits for the exit. Returns the exit status (-1 if not running).
    int stop();
    /// SIGKILL at once, like a crash; waits for the corpse.
    void kill9();
    /// stop() or kill9() must have happened before; starts again on the same data dir.
    bool restart() { return start(); }

    bool running() const { return pid_ > 0; }
    std::uint16_t port() const { return port_; }
    /// "http://127.0.0.1:PORT"
    std::string url() const;
    /// "ws://127.0.0.1:PORT" + path
    std::string wsUrl(const std::string& path) const;
    const std::filesystem::path& dataDir() const { return dataDir_; }
    /// The server's stderr (its log) so far, for diagnosing a failed test.
    std::string log() const;
    pid_t pid() const { return pid_; }

private:
    Options options_;
    std::filesystem::path root_;
    std::filesystem::path dataDir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    int starts_ = 0;
};

}  // namespace bs::test
