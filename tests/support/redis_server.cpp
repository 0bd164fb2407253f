/*
 * Runs redis-server as a direct child and talks to it in its wire protocol, with a new connection
 * for each command. start() settles the binary, folder and port; launch() then forks and polls
 * with PING until the server answers. restart() goes through launch() again with the same three,
 * so it needs an earlier start(). A positive pid_ means there is a child to kill and reap.
 */
#include "tests/support/redis_server.h"
#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace bs::test {
namespace {

std::filesystem::path findServer() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / "redis-server";
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

}  // namespace

RedisServer::~RedisServer() {
    // The child is reaped before the folder goes, so it cannot write there during the removal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

std::string RedisServer::url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

std::string RedisServer::command(const std::string& words) const {
    std::vector<std::string> args;
    std::istringstream in(words);
    for (std::string w; in >> w;) args.push_back(w);
    // The request is an array of length-prefixed strings: "GET ab" becomes *2, $3, GET, $2, ab,
    // each ended by \r\n.
    std::string req = "*" + std::to_string(args.size()) + "\r\n";
    for (auto& a : args) req += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    // One second at most for the answer: a server that accepts but stays silent yields "" instead
    // of blocking launch() past its own deadline.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) out.assign(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

void RedisServer::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second kill9() and the destructor skip a process that is already reaped.
    pid_ = -1;
}

// Call kill9() first: launch() overwrites pid_, and a child still running would no longer be
// tracked. The port stays the same so that url() remains valid, which is why a failed attempt
// waits and retries instead of choosing another.
bool RedisServer::restart() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (launch()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool RedisServer::launch() {
    std::string log = (root_ / "redis.log").string();
    // Without daemonizing, the server stays in the forked process, so pid_ is the one to signal
    // and wait for.
    std::vector<std::string> argv = {bin_.string(), "--port", std::to_string(port_), "--bind", "127.0.0.1",
                                     "--dir", root_.string(), "--save", "", "--appendonly", "no",
                                     "--daemonize", "no", "--logfile", log};
    pid_ = ::fork();
    // The child gets a process group of its own, so a Ctrl-C in the terminal does not reach it. If
    // exec fails, _exit leaves without running the test's exit handlers.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        std::vector<char*> args;
        for (auto& s : argv) args.push_back(s.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid_ < 0) return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;  // exited: the port was taken
        // Only an answer that begins with +PONG counts; an empty or error reply means another try
        // after 20 ms.
        if (command("PING").rfind("+PONG", 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
}

bool RedisServer::start() {
    bin_ = findServer();
    auto& bin = bin_;
    if (bin.empty()) {
        reason_ = "redis-server is not installed (scripts/setup installs it)";
        return false;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "bs-redis-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        reason_ = "cannot make a temporary folder";
        return false;
    }
    root_ = tmpl;
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        if (launch()) return true;
    }
    reason_ = "redis-server did not come up (see " + (root_ / "redis.log").string() + ")";
    return false;
}

}  // namespace bs::test
