/*
 * Starts the server binary as a child, learns its port from what it prints, and ends it gently or
 * abruptly. pid_ is positive while a child is held and -1 otherwise; stop() and kill9() reap the
 * child and reset it, which start() requires before it runs again. The port and data folder
 * outlive each run, so a restart returns to the same address and data.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef BREAKSHOT_SERVER_PATH
#error "BREAKSHOT_SERVER_PATH must name the breakshot-server binary"
#endif

namespace bs::test {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

ServerProcess::ServerProcess() : ServerProcess(Options{}) {}

ServerProcess::ServerProcess(Options options) : options_(std::move(options)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bs-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    dataDir_ = root_ / "data";
    std::filesystem::create_directories(dataDir_);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) kill9();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

bool ServerProcess::start() {
    if (pid_ > 0) return false;
    ++starts_;
    // Each start gets its own stdout file, because the wait below searches it for the marker and
    // must not find the line of an earlier run.
    auto outPath = root_ / ("stdout-" + std::to_string(starts_) + ".log");
    auto errPath = root_ / "stderr.log";
    // port_ is 0 on the first start, so the system picks a port; later starts ask for the one
    // learned then.
    std::vector<std::string> args = {BREAKSHOT_SERVER_PATH, "--listen",
                                     "127.0.0.1:" + std::to_string(port_), "--data-dir",
                                     dataDir_.string()};
    for (auto& a : options_.extraArgs) args.push_back(a);

    const pid_t parent = ::getpid();
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // A test that dies on an assertion or a signal runs no destructor:
        // its server goes with it instead of listening on for good. (The
        // signal follows the thread that forked: servers are started from
        // the test's own thread.)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come. The changed
        // parent pid reveals that case.
        if (::getppid() != parent) _exit(126);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Appending keeps the messages of earlier runs, so log() covers every start.
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = child;

    const std::string marker = "listening on ";
    auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child ended before it was ready, for instance with 126 or 127 from the branch above.
        // This call has reaped it, so there is nothing left to kill.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::string text = readFile(outPath);
        auto at = text.find(marker);
        if (at != std::string::npos) {
            // The file may be read in the middle of a write. Without the newline, port 41234 could
            // be taken for 412.
            auto eol = text.find('\n', at);
            if (eol != std::string::npos) {
                std::string url = text.substr(at + marker.size(), eol - at - marker.size());
                auto colon = url.rfind(':');
                port_ = static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1)));
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill9();
    return false;
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // The server stops within a second or two; a hang is a bug worth a crash here.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Zero means the child is still running. Polling instead of a blocking wait is what lets the
    // deadline apply.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // A child ended by a signal has no exit status, so it also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Does nothing without a child, so it can follow stop(). It returns only after the process is gone
// and its port and files are released.
void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string ServerProcess::wsUrl(const std::string& path) const {
    return "ws://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ServerProcess::log() const { return readFile(root_ / "stderr.log"); }

}  // namespace bs::test
