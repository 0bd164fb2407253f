// breakshot-server: the game backend, room service and chat service on one port.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "server/core/settings.h"
#include "server/server.h"
#if defined(BS_HAVE_POSTGRESQL)
#include "server/store/pg_store.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = bs::server::parseSettings(args, [](const char* name) -> const char* {
        return std::getenv(name);
    });
    if (parsed.helpRequested) {
        std::cout << bs::server::settingsUsage();
        return 0;
    }
    if (!parsed.settings) {
        std::cerr << "breakshot-server: " << parsed.error << "\n" << bs::server::settingsUsage();
        return 2;
    }
    // Logs go to stderr; stdout carries only the "listening on" line.
    auto logger = spdlog::stderr_color_mt("breakshot");
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::from_str(parsed.settings->logLevel));

    // Block the stop signals before any thread starts, so that every thread
    // inherits the mask and only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    bs::server::Server server;
    auto started = server.start(*parsed.settings);
    if (started.port == 0) {
        spdlog::error("cannot start: {}", started.error);
        return 1;
    }
    std::cout << "listening on " << server.url() << std::endl;  // endl flushes
#if defined(BS_HAVE_POSTGRESQL)
    if (!parsed.settings->database.empty())
        spdlog::info("serving {} with data in {}", server.url(),
                     bs::server::PgStore::redact(parsed.settings->database));
    else
#endif
        spdlog::info("serving {} with data in {}", server.url(), parsed.settings->dataDir.string());

    int sig = 0;
    sigwait(&stopSignals, &sig);
    spdlog::info("signal {} received, stopping", sig);
    server.stop();
    spdlog::info("stopped");
    return 0;
}
