#pragma once
// The command line of breakshot-load.

#include <optional>
#include <string>
#include <vector>

namespace bs::load {

struct LoadArgs {
    std::string server = "http://127.0.0.1:7350";
    int pairs = 10;
    int seconds = 10;
    int threads = 4;
    int idle = 0;  ///< --idle N: N authenticated sockets that only keep alive
    /// --server-pid PID: the server's process on this machine; its CPU time
    /// over the measured part of the run is printed beside the figures.
    int serverPid = 0;
    /// --rooms URL: where the room sockets go, when not to --server (which
    /// still signs the accounts in), e.g. a bench relay beside a real server.
    std::string rooms;
};

/// Outcome of reading the flags: the arguments, or a message for the user
/// (and the program exits 2), or a help request (exit 0).
struct LoadArgsResult {
    std::optional<LoadArgs> args;
    std::string error;
    bool helpRequested = false;
};

/// `args` without the program name.
LoadArgsResult parseLoadArgs(const std::vector<std::string>& args);

/// The usage text (printed for --help and after an error).
std::string loadUsage();

}  // namespace bs::load
