#pragma once
// A throwaway PostgreSQL cluster for tests: initdb into a temporary folder,
// pg_ctl start on a free loopback port, trust authentication, removed again
// by the destructor. Where the server binaries are absent, start() fails and
// skipReason() says why, so a suite can skip with a clear message.

#include <cstdint>
#include <filesystem>
#include <string>

namespace bs::test {

class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    /// Makes and starts the cluster; false (with skipReason()) when it cannot.
    bool start();
    /// Creates a fresh database and returns its postgresql:// URL.
    std::string createDatabase(const std::string& name);
    /// The URL of the cluster's "postgres" database.
    std::string url(const std::string& db = "postgres") const;
    const std::string& skipReason() const { return reason_; }

private:
    bool run(const std::string& command);
    std::filesystem::path bin_;
    std::filesystem::path root_;
    std::uint16_t port_ = 0;
    bool started_ = false;
    bool asPostgresUser_ = false;
    std::string reason_;
};

}  // namespace bs::test
