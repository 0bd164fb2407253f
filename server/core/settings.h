#pragma once
// Run-time settings of breakshot-server, read from flags and environment.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bs::server {

/// Every knob of the server. Defaults suit a local, embedded server.
struct Settings {
    std::string listenHost = "127.0.0.1";  ///< address to bind
    std::uint16_t listenPort = 7350;       ///< 0 picks a free port
    std::filesystem::path dataDir = "breakshot-data";  ///< SQLite lives here (and catalogue.json)
    /// A postgresql:// URL: the store lives in that database instead of
    /// SQLite, so several nodes can share it. Empty: SQLite in dataDir.
    std::string database;
    std::size_t databasePool = 8;  ///< connections to that database
    /// A redis:// URL: this node is one of several sharing the database,
    /// with presence, private messages and matchmaking between them in
    /// that Redis. Empty: a node of its own.
    std::string redis;
    /// "ws://host:port" (or wss://) where players reach this node's room
    /// service; told to players of other nodes sent to a room here. Empty:
    /// the listening address.
    std::string publicUrl;
    std::string tlsCert;  ///< PEM certificate chain file; TLS only when both are set
    std::string tlsKey;   ///< PEM private key file
    int threads = 1;      ///< threads running the io_context

    std::chrono::seconds sessionTokenLifetime{24 * 3600};  ///< backend session tokens
    std::chrono::seconds serviceTokenLifetime{600};        ///< room/chat service tokens

    std::size_t maxHttpBodyBytes = 64 * 1024;     ///< larger request bodies are refused
    std::size_t maxWsMessageBytes = 8 * 1024;     ///< larger WebSocket messages close the socket
    std::size_t maxUserDataKeys = 64;             ///< keys per player
    std::size_t maxUserDataValueBytes = 16 * 1024;///< bytes per player-data value
    std::size_t maxChatQueue = 256;               ///< queued outgoing chat frames per socket
    std::chrono::seconds pingInterval{5};         ///< WebSocket ping period; two missed pings drop the socket
    std::string logLevel = "info";                ///< spdlog level name

    // ---- limits against hostile clients (docs/server.md lists each) ----
    /// Open connections in all; kept below the file-descriptor limit at start.
    std::size_t maxConnections = 20000;
    std::size_t maxConnectionsPerAddress = 512;  ///< open connections from one address
    int hashThreads = 2;               ///< threads that only hash passwords (Argon2id)
    std::size_t hashQueue = 16;        ///< password hashes running or waiting; more get 429
    std::size_t signInFailuresPerAccount = 5;   ///< free failed sign-ins before delays start
    std::size_t signInFailuresPerAddress = 20;  ///< the same, counted per client address
    std::chrono::seconds signInMaxDelay{900};   ///< longest wait after repeated failures
    std::size_t accountCreationsPerHour = 20;   ///< new accounts per client address per hour
    std::size_t recoveryMailsPerHour = 3;       ///< recovery mails queued per recipient per hour
    std::size_t emailLookupsPerHour = 120;      ///< answers that tell if an address has an account, per client address
    double chatRate = 10;                       ///< chat frames per second a client may send...
    double chatBurst = 40;                      ///< ...and the burst above that
    std::size_t chatMaxSubscriptions = 100;     ///< channels, and watched friends, per chat socket

    // ---- web wallet ----
    /// The operator's address that players send deposits to ("0x" and at
    /// least 34 hex digits); empty: none is set up.
    std::string walletDepositAddress;
    std::chrono::seconds walletTokenLifetime{30 * 24 * 3600};  ///< web-wallet login tokens

    bool tlsEnabled() const { return !tlsCert.empty() && !tlsKey.empty(); }
};

/// Outcome of reading settings: the settings, or a message for the operator.
struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;       ///< set when settings is empty and not a help request
    bool helpRequested = false;
};

/// Reads the environment (BREAKSHOT_LISTEN, BREAKSHOT_DATA_DIR, BREAKSHOT_DATABASE,
/// BREAKSHOT_DATABASE_POOL, BREAKSHOT_REDIS, BREAKSHOT_PUBLIC_URL, BREAKSHOT_TLS_CERT,
/// BREAKSHOT_TLS_KEY, BREAKSHOT_THREADS, BREAKSHOT_SESSION_TTL, BREAKSHOT_SERVICE_TTL,
/// BREAKSHOT_LOG_LEVEL, BREAKSHOT_MAX_CONNECTIONS, BREAKSHOT_MAX_CONNECTIONS_PER_ADDRESS),
/// then flags, which win. `env` returns nullptr when unset.
SettingsResult parseSettings(const std::vector<std::string>& args,
                             const char* (*env)(const char*));

/// The usage text printed for --help.
std::string settingsUsage();

/// Splits "HOST:PORT" (or "[v6]:PORT"); nullopt when malformed.
std::optional<std::pair<std::string, std::uint16_t>> parseHostPort(const std::string& text);

}  // namespace bs::server
