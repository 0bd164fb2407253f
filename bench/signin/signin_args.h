#pragma once
// The command line of breakshot-signin-load.

#include <optional>
#include <string>
#include <vector>

namespace bs::signin {

struct SignInArgs {
    /// --server URL, once per node (http://HOST:PORT); the first one when none is given.
    std::vector<std::string> servers;
    int connections = 64;  ///< sign-ins in flight at once, spread over the nodes
    int seconds = 10;      ///< length of the measured part
    int threads = 4;       ///< client threads, each with its own HTTP client
    int accounts = 4;      ///< custom-id accounts per connection, signed in to in turn
    /// --server-pid PID, once per node and in the order of --server: that
    /// node's process on this machine, whose CPU time is printed beside its figures.
    std::vector<int> serverPids;
};

/// Outcome of reading the flags: the arguments, or a message for the user
/// (and the program exits 2), or a help request (exit 0).
struct SignInArgsResult {
    std::optional<SignInArgs> args;
    std::string error;
    bool helpRequested = false;
};

/// `args` without the program name.
SignInArgsResult parseSignInArgs(const std::vector<std::string>& args);

/// The usage text (printed for --help and after an error).
std::string signInUsage();

}  // namespace bs::signin
