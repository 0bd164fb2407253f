#include "bench/load/load_args.h"

#include <memory>

#include <CLI/CLI.hpp>

namespace bs::load {
namespace {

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
                    "measured part and the events delivered per CPU second")
        ->check(CLI::PositiveNumber);
    return app;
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
        r.helpRequested = true;
        return r;
    } catch (const CLI::ParseError& e) {
        r.error = e.what();
        return r;
    }
    auto scheme = a.server.find("://");
    if (scheme == std::string::npos || a.server.rfind(':') <= scheme) {
        r.error = "--server wants http://HOST:PORT";
        return r;
    }
    r.args = a;
    return r;
}

}  // namespace bs::load
