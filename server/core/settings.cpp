#include "server/core/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include <CLI/CLI.hpp>

namespace bs::server {
namespace {

std::optional<long long> parseInt(const std::string& text, long long lo, long long hi) {
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

std::optional<double> parseReal(const std::string& text, double lo, double hi) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || !(v >= lo && v <= hi))
        return std::nullopt;
    return v;
}

/// One setting: its flag, environment variable (or none), value name, help,
/// and how a text value is checked and stored (returns an error or "").
struct Option {
    const char* name;
    const char* env;
    const char* valueName;
    const char* help;
    std::function<std::string(Settings&, const std::string&)> apply;
};

template <class T>
Option count(const char* name, const char* env, const char* help, long long lo, long long hi,
             T Settings::*field) {
    return {name, env, "N", help, [=](Settings& s, const std::string& v) -> std::string {
                auto n = parseInt(v, lo, hi);
                if (!n) return std::string("--") + name + " wants " + std::to_string(lo) + ".." +
                               std::to_string(hi);
                s.*field = static_cast<T>(*n);
                return "";
            }};
}

Option seconds(const char* name, const char* env, const char* help, const char* error,
               std::chrono::seconds Settings::*field) {
    return {name, env, "SEC", help, [=](Settings& s, const std::string& v) -> std::string {
                auto n = parseInt(v, 1, 365LL * 24 * 3600);
                if (!n) return error;
                s.*field = std::chrono::seconds(*n);
                return "";
            }};
}

Option rate(const char* name, const char* help, double Settings::*field) {
    return {name, nullptr, "N", help, [=](Settings& s, const std::string& v) -> std::string {
                auto n = parseReal(v, 0.1, 1e6);
                if (!n) return std::string("--") + name + " wants a number from 0.1 to 1e6";
                s.*field = *n;
                return "";
            }};
}

const std::vector<Option>& options() {
    static const std::vector<Option> kOptions = {
        {"listen", "BREAKSHOT_LISTEN", "HOST:PORT",
         "address to serve on (default 127.0.0.1:7350; port 0 = any)",
         [](Settings& s, const std::string& v) -> std::string {
             auto hp = parseHostPort(v);
             if (!hp) return "--listen wants HOST:PORT, got '" + v + "'";
             s.listenHost = hp->first;
             s.listenPort = hp->second;
             return "";
         }},
        {"data-dir", "BREAKSHOT_DATA_DIR", "DIR", "storage folder (default ./breakshot-data)",
         [](Settings& s, const std::string& v) -> std::string {
             if (v.empty()) return "--data-dir must not be empty";
             s.dataDir = v;
             return "";
         }},
        {"database", "BREAKSHOT_DATABASE", "URL",
         "postgresql://user[:password]@host[:port]/db to share one database between "
         "nodes (default: SQLite in --data-dir)",
         [](Settings& s, const std::string& v) -> std::string {
             if (!v.empty() && v.rfind("postgresql://", 0) != 0 && v.rfind("postgres://", 0) != 0)
                 return "--database wants a postgresql:// URL";
             s.database = v;
             return "";
         }},
        count("database-pool", "BREAKSHOT_DATABASE_POOL",
              "connections to the PostgreSQL database (default 8)", 1, 1000, &Settings::databasePool),
        {"redis", "BREAKSHOT_REDIS", "URL",
         "redis://[:password@]host[:port][/db] shared by the nodes of one --database "
         "(presence, private messages, matchmaking)",
         [](Settings& s, const std::string& v) -> std::string {
             if (!v.empty() && v.rfind("redis://", 0) != 0) return "--redis wants a redis:// URL";
             s.redis = v;
             return "";
         }},
        {"public-url", "BREAKSHOT_PUBLIC_URL", "URL",
         "ws://host:port (or wss://) where players reach this node's rooms (default: the --listen address)",
         [](Settings& s, const std::string& v) -> std::string {
             std::string rest;
             if (v.rfind("ws://", 0) == 0) rest = v.substr(5);
             else if (v.rfind("wss://", 0) == 0) rest = v.substr(6);
             else return "--public-url wants ws://host:port or wss://host:port";
             if (!rest.empty() && rest.back() == '/') rest.pop_back();
             bool sane = !rest.empty() && rest.size() <= 255;
             for (unsigned char c : rest)
                 sane = sane && (std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
             if (!sane) return "--public-url wants ws://host:port or wss://host:port, with no path";
             s.publicUrl = v.substr(0, v.size() - (v.back() == '/' ? 1 : 0));
             return "";
         }},
        {"tls-cert", "BREAKSHOT_TLS_CERT", "FILE",
         "PEM certificate chain; with --tls-key serves https/wss",
         [](Settings& s, const std::string& v) -> std::string {
             s.tlsCert = v;
             return "";
         }},
        {"tls-key", "BREAKSHOT_TLS_KEY", "FILE", "PEM private key",
         [](Settings& s, const std::string& v) -> std::string {
             s.tlsKey = v;
             return "";
         }},
        {"threads", "BREAKSHOT_THREADS", "N", "I/O threads (default 1)",
         [](Settings& s, const std::string& v) -> std::string {
             auto n = parseInt(v, 1, 256);
             if (!n) return "--threads wants 1..256";
             s.threads = static_cast<int>(*n);
             return "";
         }},
        seconds("session-ttl", "BREAKSHOT_SESSION_TTL",
                "backend session token lifetime (default 86400)", "--session-ttl wants seconds",
                &Settings::sessionTokenLifetime),
        seconds("service-ttl", "BREAKSHOT_SERVICE_TTL", "room/chat token lifetime (default 600)",
                "--service-ttl wants seconds", &Settings::serviceTokenLifetime),
        {"max-body", nullptr, "BYTES", "largest HTTP request body (default 65536)",
         [](Settings& s, const std::string& v) -> std::string {
             auto n = parseInt(v, 1024, 64LL * 1024 * 1024);
             if (!n) return "--max-body wants bytes (1024..64M)";
             s.maxHttpBodyBytes = static_cast<std::size_t>(*n);
             return "";
         }},
        seconds("ping-interval", nullptr, "WebSocket ping period (default 5)",
                "--ping-interval wants seconds", &Settings::pingInterval),
        {"log-level", "BREAKSHOT_LOG_LEVEL", "LEVEL",
         "trace|debug|info|warn|error|off (default info)",
         [](Settings& s, const std::string& v) -> std::string {
             s.logLevel = v;
             return "";
         }},
        count("max-connections", "BREAKSHOT_MAX_CONNECTIONS",
              "open connections in all (default 20000, kept below the fd limit)", 1, 10'000'000,
              &Settings::maxConnections),
        count("max-connections-per-address", "BREAKSHOT_MAX_CONNECTIONS_PER_ADDRESS",
              "open connections from one address (default 512)", 1, 10'000'000,
              &Settings::maxConnectionsPerAddress),
        count("hash-threads", nullptr, "threads hashing passwords (default 2)", 1, 64,
              &Settings::hashThreads),
        count("hash-queue", nullptr,
              "password hashes running or waiting; more get 429 (default 16)", 1, 100'000,
              &Settings::hashQueue),
        count("sign-in-failures-per-account", nullptr,
              "failed sign-ins of one account before delays start (default 5)", 1, 1'000'000,
              &Settings::signInFailuresPerAccount),
        count("sign-in-failures-per-address", nullptr,
              "failed sign-ins from one address before delays start (default 20)", 1, 1'000'000,
              &Settings::signInFailuresPerAddress),
        seconds("sign-in-max-delay", nullptr, "longest delay after failed sign-ins (default 900)",
                "--sign-in-max-delay wants seconds", &Settings::signInMaxDelay),
        count("account-creations-per-hour", nullptr,
              "new accounts per address per hour (default 20)", 1, 100'000'000,
              &Settings::accountCreationsPerHour),
        count("recovery-mails-per-hour", nullptr,
              "recovery mails per recipient per hour (default 3)", 1, 1'000'000,
              &Settings::recoveryMailsPerHour),
        count("email-lookups-per-hour", nullptr,
              "answers telling whether an address has an account, per client address "
              "per hour (default 120)",
              1, 100'000'000, &Settings::emailLookupsPerHour),
        rate("chat-rate", "chat frames per second one client may send (default 10)",
             &Settings::chatRate),
        rate("chat-burst", "chat frames one client may send at once (default 40)",
             &Settings::chatBurst),
        count("chat-max-subscriptions", nullptr,
              "channels, and watched friends, per chat connection (default 100)", 1, 1'000'000,
              &Settings::chatMaxSubscriptions),
        // ---- web wallet ----
        {"wallet-deposit-address", "BREAKSHOT_WALLET_DEPOSIT_ADDRESS", "ADDRESS",
         "the operator's deposit address shown in the wallet (0x and 34+ hex digits)",
         [](Settings& s, const std::string& v) -> std::string {
             bool hex = v.size() >= 36 && v.size() <= 128 && v.compare(0, 2, "0x") == 0 &&
                        std::all_of(v.begin() + 2, v.end(), [](char c) {
                            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        });
             if (!hex) return "--wallet-deposit-address wants 0x and 34 to 126 hex digits";
             s.walletDepositAddress = v;
             return "";
         }},
        seconds("wallet-token-ttl", "BREAKSHOT_WALLET_TOKEN_TTL",
                "web-wallet login token lifetime (default 2592000)", "--wallet-token-ttl wants seconds",
                &Settings::walletTokenLifetime),
    };
    return kOptions;
}

const char* kFooter =
    "Environment: BREAKSHOT_LISTEN, BREAKSHOT_DATA_DIR, BREAKSHOT_DATABASE,\n"
    "BREAKSHOT_DATABASE_POOL, BREAKSHOT_REDIS, BREAKSHOT_PUBLIC_URL, BREAKSHOT_TLS_CERT,\n"
    "BREAKSHOT_TLS_KEY, BREAKSHOT_THREADS, BREAKSHOT_SESSION_TTL, BREAKSHOT_SERVICE_TTL,\n"
    "BREAKSHOT_LOG_LEVEL, BREAKSHOT_MAX_CONNECTIONS, BREAKSHOT_MAX_CONNECTIONS_PER_ADDRESS;\n"
    "flags win. Room-service knobs: BREAKSHOT_ROOM_* (see docs/server.md).";

/// The command line as CLI11 sees it; every option lands in `values` as text,
/// checked afterwards by its Option::apply so flags and environment share one check.
std::unique_ptr<CLI::App> makeApp(std::map<std::string, std::string>& values) {
    auto app = std::make_unique<CLI::App>("breakshot-server: the game backend, room service and "
                                          "chat service on one port",
                                          "breakshot-server");
    app->footer(kFooter);
    for (const auto& o : options())
        app->add_option(std::string("--") + o.name, values[o.name], o.help)
            ->type_name(o.valueName)
            ->expected(1);
    return app;
}

}  // namespace

std::optional<std::pair<std::string, std::uint16_t>> parseHostPort(const std::string& text) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    auto p = parseInt(port, 0, 65535);
    if (host.empty() || !p) return std::nullopt;
    return std::make_pair(host, static_cast<std::uint16_t>(*p));
}

std::string settingsUsage() {
    std::map<std::string, std::string> values;
    return makeApp(values)->help();
}

SettingsResult parseSettings(const std::vector<std::string>& args,
                             const char* (*env)(const char*)) {
    SettingsResult result;
    Settings s;
    if (env) {
        for (const auto& o : options()) {
            if (!o.env) continue;
            const char* v = env(o.env);
            if (!v || !*v) continue;
            auto err = o.apply(s, v);
            if (!err.empty()) {
                result.error = std::string(o.env) + ": " + err;
                return result;
            }
        }
    }
    std::map<std::string, std::string> values;
    auto app = makeApp(values);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.helpRequested = true;
        return result;
    } catch (const CLI::ExtrasError&) {
        // Name the first argument nobody took, as an operator would look for it.
        for (const auto& a : args) {
            bool known = false;
            for (const auto& o : options()) {
                std::string flag = std::string("--") + o.name;
                if (a == flag || a.rfind(flag + "=", 0) == 0) known = true;
            }
            if (known) continue;
            if (a.rfind("--", 0) == 0)
                result.error = "unknown option " + a.substr(0, a.find('='));
            else
                result.error = "unexpected argument '" + a + "'";
            break;
        }
        if (result.error.empty()) result.error = "unexpected arguments";
        return result;
    } catch (const CLI::ArgumentMismatch& e) {
        std::string what = e.what();
        auto end = what.find(':');
        result.error = "option " + what.substr(0, end) + " needs a value";
        return result;
    } catch (const CLI::ParseError& e) {
        result.error = e.what();
        return result;
    }
    for (const auto& o : options()) {
        auto* opt = app->get_option(std::string("--") + o.name);
        if (opt->count() == 0) continue;
        auto err = o.apply(s, values[o.name]);
        if (!err.empty()) {
            result.error = err;
            return result;
        }
    }
    if (s.tlsCert.empty() != s.tlsKey.empty()) {
        result.error = "--tls-cert and --tls-key go together";
        return result;
    }
    if (!s.redis.empty() && s.database.empty()) {
        result.error = "--redis needs --database: the nodes share one PostgreSQL database";
        return result;
    }
    result.settings = s;
    return result;
}

}  // namespace bs::server
