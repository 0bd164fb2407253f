/*
 * Turns the load tool's flags into a checked LoadArgs, an error text or a help request. One
 * builder describes the options and ties each to a field of a LoadArgs that the caller owns, so
 * parsing writes straight into that struct and the usage text comes from the same description.
 * After the parser accepts the line, the URLs get a separate shape check, and only then is the
 * struct copied into the result.
 */
#include "bench/load/load_args.h"

#include <memory>

#include <CLI/CLI.hpp>

namespace bs::load {
namespace {

// The options hold references to the fields of `a`, so `a` must stay in place for as long as the
// returned app is used. A flag that is not given leaves its field at the default.
std::unique_ptr<CLI::App> makeApp(LoadArgs& a) {
    auto app = std::make_unique<CLI::App>(
        "breakshot-load: N two-player rooms streaming match events through a running "
        "breakshot-server; prints one JSON line of figures",
        "breakshot-load");
    app->add_option("--server", a.server, "http://HOST:PORT of the server (default http://127.0.0.1:7350)")
        ->type_name("URL");
    app->add_option("--pairs", a.pairs, "rooms of two players (default 10)")
        ->check(CLI::PositiveNumber);
    app->add_option("--seconds", a.seconds, "length of the run (default 10)")
        ->check(CLI::PositiveNumber);
    app->add_option("--threads", a.threads, "client I/O threads (default 4)")
        ->check(CLI::PositiveNumber);
    app->add_option("--idle", a.idle,
                    "hold N authenticated sockets that only keep alive, instead of pairs")
        ->check(CLI::NonNegativeNumber);
    app->add_option("--server-pid", a.serverPid,
                    "process id of the server on this machine: print its CPU seconds over the "
                    "measured part, the events delivered per CPU second and the seconds it "
                    "waited for a core; with --idle, its memory and CPU per socket")
        ->check(CLI::PositiveNumber);
    app->add_option("--rooms", a.rooms,
                    "http://HOST:PORT the room sockets connect to, when it is not --server "
                    "(which still signs the accounts in)")
        ->type_name("URL");
    return app;
}

bool hostAndPort(const std::string& url) {
    auto scheme = url.find("://");
    return scheme != std::string::npos && url.rfind(':') > scheme;
}

}  // namespace

std::string loadUsage() {
    LoadArgs a;
    return makeApp(a)->help();
}

LoadArgsResult parseLoadArgs(const std::vector<std::string>& args) {
    LoadArgsResult r;
    LoadArgs a;
    auto app = makeApp(a);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so it has to be caught first, or --help would come
        // back as an error.
        r.helpRequested = true;
        return r;
    } catch (const CLI::ParseError& e) {
        r.error = e.what();
        return r;
    }
    if (!hostAndPort(a.server)) {
        r.error = "--server wants http://HOST:PORT";
        return r;
    }
    if (!a.rooms.empty() && !hostAndPort(a.rooms)) {
        r.error = "--rooms wants http://HOST:PORT";
        return r;
    }
    // `args` is filled only on this path, so an empty optional tells the caller to look at the
    // other two fields.
    r.args = a;
    return r;
}

}  // namespace bs::load
