#pragma once
// Child processes for the end-to-end tests: the X server, the game and the
// input tool. A ChildProcess ends its process when it goes out of scope, so a
// failing assertion never leaves a game or an X server behind.

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bs::e2e {

/// Full path of `program` found on PATH, or empty.
inline std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string full = dir + "/" + program;
        if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

/// Whole contents of a text file (empty when missing).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SpawnOptions {
    std::vector<std::string> env;  ///< "NAME=value" entries added to the environment
    std::string stdoutFile;        ///< empty: /dev/null
    std::string stderrFile;        ///< empty: /dev/null
    int keepFd = -1;               ///< a descriptor the child inherits as is
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& o) noexcept : pid_(std::exchange(o.pid_, -1)), status_(o.status_) {}
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        if (this != &o) {
            stop();
            pid_ = std::exchange(o.pid_, -1);
            status_ = o.status_;
        }
        return *this;
    }
    ~ChildProcess() { stop(); }

    /// Starts `argv[0]` (a full path) with `argv`; false when fork fails.
    bool start(const std::vector<std::string>& argv, const SpawnOptions& opt = {}) {
        stop();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::setpgid(0, 0);  // its own group: ending it ends whatever it started
            // Should the test program itself die, the child goes with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            redirect(STDOUT_FILENO, opt.stdoutFile);
            redirect(STDERR_FILENO, opt.stderrFile);
            const int devnull = ::open("/dev/null", O_RDONLY);
            if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
            for (const std::string& e : opt.env) ::putenv(const_cast<char*>(e.c_str()));
            if (opt.keepFd >= 0) ::fcntl(opt.keepFd, F_SETFD, 0);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        pid_ = pid;
        status_.reset();
        return true;
    }

    pid_t pid() const { return pid_; }

    /// True while the process has not exited.
    bool running() {
        if (pid_ < 0) return false;
        if (status_) return false;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = st;
            return false;
        }
        return true;
    }

    /// Waits up to `timeout` for the exit; the exit code, or nothing on
    /// timeout or when killed by a signal.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (running()) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (status_ && WIFEXITED(*status_)) return WEXITSTATUS(*status_);
        return std::nullopt;
    }

    /// Signal number that ended the process, or 0.
    int termSignal() const { return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }

    bool signal(int sig) { return pid_ > 0 && running() && ::kill(pid_, sig) == 0; }

    /// Asks the process to end (SIGTERM), then kills its group after 5 s.
    void stop() {
        if (pid_ < 0) return;
        if (running()) {
            ::kill(pid_, SIGTERM);
            if (!wait(std::chrono::seconds(5))) {
                ::kill(-pid_, SIGKILL);
                ::kill(pid_, SIGKILL);
                int st = 0;
                ::waitpid(pid_, &st, 0);
            }
        }
        pid_ = -1;
    }

private:
    static void redirect(int fd, const std::string& file) {
        const int out = ::open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, fd);
            ::close(out);
        }
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

/// Runs a short command to its end with a time limit. Returns its stdout, or
/// nothing when it failed or overran (it is killed then).
inline std::optional<std::string> runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                          const std::string& scratchFile, std::chrono::milliseconds timeout) {
    ChildProcess p;
    SpawnOptions opt;
    opt.env = env;
    opt.stdoutFile = scratchFile;
    if (!p.start(argv, opt)) return std::nullopt;
    const std::optional<int> code = p.wait(timeout);
    if (!code || *code != 0) return std::nullopt;
    return readFile(scratchFile);
}

}  // namespace bs::e2e
