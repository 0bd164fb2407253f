/*
 * Builds a private PostgreSQL cluster out of shell commands and hands out URLs for it. start() has
 * to succeed first, since the later calls rely on the paths and port it stores. Commands go
 * through run(), which reports only success or failure; what initdb and the server print goes to
 * logs in the temporary folder, and these vanish with the object.
 */
#include "tests/support/pg_cluster.h"
#include "tests/support/free_port.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <system_error>

namespace bs::test {
namespace {

/// The newest installed server's bin folder (Debian keeps them per version).
std::filesystem::path findBin() {
    std::filesystem::path best;
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // empty result tells start() to give up.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        auto bin = e.path() / "bin";
        if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
            (best.empty() || e.path().filename() > best.parent_path().filename()))
            best = bin;
    }
    return best;
}

// Wraps text as one shell word. A quote inside closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'. run() may quote a command that already holds quoted words, so
// this has to nest.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

PgCluster::~PgCluster() {
    // The server must be gone before its folder is removed. Immediate mode skips the orderly
    // shutdown, as the data is thrown away anyway.
    if (started_) run(quote((bin_ / "pg_ctl").string()) + " -D " + quote((root_ / "data").string()) +
                      " -m immediate -w stop >/dev/null 2>&1");
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

bool PgCluster::run(const std::string& command) {
    // initdb refuses to run as root: then the cluster belongs to "postgres".
    std::string c = asPostgresUser_ ? "runuser -u postgres -- sh -c " + quote(command) : command;
    return std::system(c.c_str()) == 0;
}

bool PgCluster::start() {
    bin_ = findBin();
    if (bin_.empty()) {
        reason_ = "PostgreSQL server binaries (initdb, pg_ctl) are not installed";
        return false;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "bs-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        reason_ = "cannot make a temporary folder";
        return false;
    }
    root_ = tmpl;
    // mkdtemp makes the folder for its owner alone, so ownership has to pass to postgres before
    // the first command runs as that user.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(root_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            reason_ = "running as root without a postgres user to own the cluster";
            return false;
        }
        asPostgresUser_ = true;
    }
    const std::string data = (root_ / "data").string();
    if (!run(quote((bin_ / "initdb").string()) + " -D " + quote(data) +
             " -U postgres -A trust -E UTF8 --no-sync >" + quote((root_ / "initdb.log").string()) + " 2>&1")) {
        reason_ = "initdb failed (see " + (root_ / "initdb.log").string() + ")";
        return false;
    }
    // The port is free only at the moment of the probe, so each of the five attempts asks for a
    // new one.
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
        port_ = freeLoopbackPort();
        std::string opts = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " +
                           root_.string() + " -c fsync=off -c max_connections=200";
        started_ = run(quote((bin_ / "pg_ctl").string()) + " -D " + quote(data) + " -o " + quote(opts) +
                       " -l " + quote((root_ / "server.log").string()) + " -w -t 60 start >/dev/null 2>&1");
    }
    if (!started_) reason_ = "pg_ctl could not start the cluster (see " + (root_ / "server.log").string() + ")";
    return started_;
}

std::string PgCluster::url(const std::string& db) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + db;
}

std::string PgCluster::createDatabase(const std::string& name) {
    // Test names only: letters, digits and underscores.
    if (!std::regex_match(name, std::regex("[A-Za-z0-9_]+"))) return {};
    std::string psql = (bin_ / "psql").string();
    if (!std::filesystem::exists(psql)) psql = "psql";
    // An empty string means the name was refused or the command failed, for example because the
    // database already exists.
    if (!run(quote(psql) + " -q -h 127.0.0.1 -p " + std::to_string(port_) +
             " -U postgres -d postgres -c " + quote("CREATE DATABASE " + name) + " >/dev/null 2>&1"))
        return {};
    return url(name);
}

}  // namespace bs::test
