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
    std::filesystem::path dataDir = "breakshot-data";  ///< SQLite lives here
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

    bool tlsEnabled() const { return !tlsCert.empty() && !tlsKey.empty(); }
};

/// Outcome of reading settings: the settings, or a message for the operator.
struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;       ///< set when settings is empty and not a help request
    bool helpRequested = false;
};

/// Reads the environment (BREAKSHOT_LISTEN, BREAKSHOT_DATA_DIR, BREAKSHOT_TLS_CERT,
/// BREAKSHOT_TLS_KEY, BREAKSHOT_THREADS, BREAKSHOT_SESSION_TTL, BREAKSHOT_SERVICE_TTL,
/// BREAKSHOT_LOG_LEVEL), then flags, which win. `env` returns nullptr when unset.
SettingsResult parseSettings(const std::vector<std::string>& args,
                             const char* (*env)(const char*));

/// The usage text printed for --help.
std::string settingsUsage();

/// Splits "HOST:PORT" (or "[v6]:PORT"); nullopt when malformed.
std::optional<std::pair<std::string, std::uint16_t>> parseHostPort(const std::string& text);

}  // namespace bs::server
