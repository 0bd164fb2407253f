// breakshot-server: the game backend, room service and chat service on one port.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <iostream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "server/core/settings.h"
#include "server/server.h"
#if defined(BS_HAVE_POSTGRESQL)
#include "server/store/pg_store.h"
#endif
#include "server/store/sqlite_store.h"

namespace {

constexpr const char* kWalletUsage =
    "usage: breakshot-server wallet credit-game-coins USER N [--data-dir DIR | --database URL]\n"
    "  records that the web account USER is owed N game coins (1..1000000000);\n"
    "  the player's next coin-status check in the wallet pays them once.\n";

/// `breakshot-server wallet ...`: operator commands on the wallet's data.
int walletCommand(const std::vector<std::string>& args) {
    if (args.size() < 4 || args[1] != "credit-game-coins") {
        std::cerr << kWalletUsage;
        return 2;
    }
    const std::string& user = args[2];
    long long coins = 0;
    try {
        std::size_t used = 0;
        coins = std::stoll(args[3], &used);
        if (used != args[3].size()) coins = 0;
    } catch (const std::exception&) {
        coins = 0;
    }
    if (coins < 1 || coins > 1'000'000'000) {
        std::cerr << "breakshot-server: N must be a whole number from 1 to 1000000000\n" << kWalletUsage;
        return 2;
    }
    std::vector<std::string> rest(args.begin() + 4, args.end());
    auto parsed = bs::server::parseSettings(rest, [](const char* name) -> const char* {
        return std::getenv(name);
    });
    if (!parsed.settings) {
        std::cerr << "breakshot-server: " << parsed.error << "\n" << kWalletUsage;
        return 2;
    }
    spdlog::set_default_logger(spdlog::stderr_color_mt("breakshot"));
    spdlog::set_level(spdlog::level::warn);
    const auto& dir = parsed.settings->dataDir;
    std::error_code ec;
    if (parsed.settings->database.empty() && !std::filesystem::is_directory(dir, ec)) {
        std::cerr << "breakshot-server: no data dir at " << dir.string() << "\n";
        return 1;
    }
    // The store takes the database lock for the write, so this is safe while
    // the server runs on the same data.
    std::unique_ptr<bs::server::Store> store;
#if defined(BS_HAVE_POSTGRESQL)
    if (!parsed.settings->database.empty()) {
        store = bs::server::PgStore::open(parsed.settings->database, 1);
        if (!store) {
            std::cerr << "breakshot-server: cannot open the database at "
                      << bs::server::PgStore::redact(parsed.settings->database) << "\n";
            return 1;
        }
    }
#endif
    if (!store) store = bs::server::SqliteStore::open(dir);
    if (!store) {
        std::cerr << "breakshot-server: cannot open the database under " << dir.string() << "\n";
        return 1;
    }
    auto r = store->walletGrantGameCoins(user, coins);
    if (r.status == bs::server::StoreStatus::NotFound) {
        std::cerr << "breakshot-server: no web account is named '" << user << "'\n";
        return 1;
    }
    if (r.status != bs::server::StoreStatus::Ok) {
        std::cerr << "breakshot-server: the credit could not be recorded\n";
        return 1;
    }
    std::cout << user << " is owed " << coins << " game coins (" << r.ref << ")" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "wallet") return walletCommand(args);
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
