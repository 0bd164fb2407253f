/*
 * Turns the load program's flags into a checked set of arguments, a message for the user or a help
 * request. One function defines the options for both parsing and the usage text, so the two cannot
 * drift apart. CLI11 checks each value by itself; the rules that span several values, and the
 * default server, are applied after it has parsed.
 */
#include "bench/signin/signin_args.h"

#include <memory>

#include <CLI/CLI.hpp>

namespace bs::signin {
namespace {

// The options write straight into `a` through references, so it must outlive the app and stay
// where it is until parsing is over.
std::unique_ptr<CLI::App> makeApp(SignInArgs& a) {
    auto app = std::make_unique<CLI::App>(
        "breakshot-signin-load: custom-id sign-ins from many connections at once, spread over "
        "one or more running breakshot-server nodes; prints one JSON line of figures",
        "breakshot-signin-load");
    app->add_option("--server", a.servers,
                    "http://HOST:PORT of a node; repeat it for every node (default "
                    "http://127.0.0.1:7350)")
        ->type_name("URL");
    // Zero and negative values fail during parsing, so later code can divide by these counts and
    // step by them.
    app->add_option("--connections", a.connections,
                    "sign-ins in flight at once, over all nodes (default 64)")
        ->check(CLI::PositiveNumber);
    app->add_option("--seconds", a.seconds, "length of the measured part (default 10)")
        ->check(CLI::PositiveNumber);
    app->add_option("--threads", a.threads, "client threads (default 4)")->check(CLI::PositiveNumber);
    app->add_option("--accounts", a.accounts,
                    "accounts per connection, signed in to in turn and on every node (default 4)")
        ->check(CLI::PositiveNumber);
    app->add_option("--server-pid", a.serverPids,
                    "process id of each node on this machine, in the order of --server: print "
                    "its CPU seconds and sign-ins per CPU second")
        ->check(CLI::PositiveNumber);
    return app;
}

bool plausibleUrl(const std::string& url) {
    auto scheme = url.find("://");
    return scheme != std::string::npos && url.rfind(':') > scheme;
}

}  // namespace

std::string signInUsage() {
    SignInArgs a;
    return makeApp(a)->help();
}

SignInArgsResult parseSignInArgs(const std::vector<std::string>& args) {
    SignInArgsResult r;
    SignInArgs a;
    auto app = makeApp(a);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        // Must come before the ParseError handler, which is a base class of this one and would
        // report --help as an error.
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        r.helpRequested = true;
        return r;
    } catch (const CLI::ParseError& e) {
        r.error = e.what();
        return r;
    }
    // Filled in before the checks below, so a lone --server-pid pairs with the default node.
    if (a.servers.empty()) a.servers.push_back("http://127.0.0.1:7350");
    for (const auto& s : a.servers) {
        if (!plausibleUrl(s)) {
            r.error = "--server wants http://HOST:PORT, not '" + s + "'";
            return r;
        }
    }
    // Process ids are optional, but once given they are matched to servers by position, so the
    // counts must agree.
    if (!a.serverPids.empty() && a.serverPids.size() != a.servers.size()) {
        r.error = "give one --server-pid for every --server, in the same order";
        return r;
    }
    // The only place `args` is set: an empty one tells the caller to look at the error or the help
    // flag.
    r.args = std::move(a);
    return r;
}

}  // namespace bs::signin
