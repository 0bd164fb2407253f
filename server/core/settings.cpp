#include "server/core/settings.h"

#include <charconv>

namespace bs::server {
namespace {

std::optional<long long> parseInt(const std::string& text, long long lo, long long hi) {
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Applies one named setting; returns an error text or "".
std::string apply(Settings& s, const std::string& name, const std::string& value) {
    if (name == "listen") {
        auto hp = parseHostPort(value);
        if (!hp) return "--listen wants HOST:PORT, got '" + value + "'";
        s.listenHost = hp->first;
        s.listenPort = hp->second;
    } else if (name == "data-dir") {
        if (value.empty()) return "--data-dir must not be empty";
        s.dataDir = value;
    } else if (name == "tls-cert") {
        s.tlsCert = value;
    } else if (name == "tls-key") {
        s.tlsKey = value;
    } else if (name == "threads") {
        auto v = parseInt(value, 1, 256);
        if (!v) return "--threads wants 1..256";
        s.threads = static_cast<int>(*v);
    } else if (name == "session-ttl") {
        auto v = parseInt(value, 1, 365LL * 24 * 3600);
        if (!v) return "--session-ttl wants seconds";
        s.sessionTokenLifetime = std::chrono::seconds(*v);
    } else if (name == "service-ttl") {
        auto v = parseInt(value, 1, 365LL * 24 * 3600);
        if (!v) return "--service-ttl wants seconds";
        s.serviceTokenLifetime = std::chrono::seconds(*v);
    } else if (name == "max-body") {
        auto v = parseInt(value, 1024, 64LL * 1024 * 1024);
        if (!v) return "--max-body wants bytes (1024..64M)";
        s.maxHttpBodyBytes = static_cast<std::size_t>(*v);
    } else if (name == "ping-interval") {
        auto v = parseInt(value, 1, 3600);
        if (!v) return "--ping-interval wants seconds";
        s.pingInterval = std::chrono::seconds(*v);
    } else if (name == "log-level") {
        s.logLevel = value;
    } else {
        return "unknown option --" + name;
    }
    return "";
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
    return "usage: breakshot-server [options]\n"
           "  --listen HOST:PORT    address to serve on (default 127.0.0.1:7350; port 0 = any)\n"
           "  --data-dir DIR        storage folder (default ./breakshot-data)\n"
           "  --tls-cert FILE       PEM certificate chain; with --tls-key serves https/wss\n"
           "  --tls-key FILE        PEM private key\n"
           "  --threads N           I/O threads (default 1)\n"
           "  --session-ttl SEC     backend session token lifetime (default 86400)\n"
           "  --service-ttl SEC     room/chat token lifetime (default 600)\n"
           "  --max-body BYTES      largest HTTP request body (default 65536)\n"
           "  --ping-interval SEC   WebSocket ping period (default 5)\n"
           "  --log-level LEVEL     trace|debug|info|warn|error|off (default info)\n"
           "Environment: BREAKSHOT_LISTEN, BREAKSHOT_DATA_DIR, BREAKSHOT_TLS_CERT,\n"
           "BREAKSHOT_TLS_KEY, BREAKSHOT_THREADS, BREAKSHOT_SESSION_TTL, BREAKSHOT_SERVICE_TTL,\n"
           "BREAKSHOT_LOG_LEVEL; flags win.\n";
}

SettingsResult parseSettings(const std::vector<std::string>& args,
                             const char* (*env)(const char*)) {
    SettingsResult result;
    Settings s;
    static const std::pair<const char*, const char*> kEnv[] = {
        {"BREAKSHOT_LISTEN", "listen"},          {"BREAKSHOT_DATA_DIR", "data-dir"},
        {"BREAKSHOT_TLS_CERT", "tls-cert"},      {"BREAKSHOT_TLS_KEY", "tls-key"},
        {"BREAKSHOT_THREADS", "threads"},        {"BREAKSHOT_SESSION_TTL", "session-ttl"},
        {"BREAKSHOT_SERVICE_TTL", "service-ttl"}, {"BREAKSHOT_LOG_LEVEL", "log-level"},
    };
    if (env) {
        for (auto [var, name] : kEnv) {
            const char* v = env(var);
            if (!v || !*v) continue;
            auto err = apply(s, name, v);
            if (!err.empty()) {
                result.error = std::string(var) + ": " + err;
                return result;
            }
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            result.helpRequested = true;
            return result;
        }
        if (a.rfind("--", 0) != 0) {
            result.error = "unexpected argument '" + a + "'";
            return result;
        }
        std::string name = a.substr(2);
        std::string value;
        auto eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            result.error = "option --" + name + " needs a value";
            return result;
        }
        auto err = apply(s, name, value);
        if (!err.empty()) {
            result.error = err;
            return result;
        }
    }
    if (s.tlsCert.empty() != s.tlsKey.empty()) {
        result.error = "--tls-cert and --tls-key go together";
        return result;
    }
    result.settings = s;
    return result;
}

}  // namespace bs::server
