/*
 * Turns settings text into a GameSettings or a one-line error, and works out where the settings
 * file and the wallet are. loadSettings reads the whole file and hands it to parseSettings, which
 * walks it line by line and stops at the first bad one, so a caller gets complete settings or
 * none. Keys not mentioned keep their defaults, and a repeated key takes its last value.
 */
#include "app/settings_file.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace bs::app {

namespace {

// Returns a view into the argument, so it must not outlive that text. Stripping '\r' lets files
// with CRLF line ends parse, since the caller splits at '\n' only.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

bool isServerUrl(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    return false;
}

SettingsResult parseSettings(std::string_view text, const std::string& origin) {
    GameSettings s;
    int lineNo = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // On a last line without '\n', nl is npos and substr takes all that remains; the next
        // statement then empties text, which ends the loop.
        const std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        const std::string where = origin + " line " + std::to_string(lineNo) + ": ";
        // Only the first '=' splits, so a value may itself contain '='.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return {std::nullopt, where + "expected key = value"};
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (key == "server") {
            if (!value.empty() && !isServerUrl(value))
                return {std::nullopt, where + "bad value for server: '" + std::string(value) +
                                          "' (expected http://HOST:PORT or https://HOST:PORT)"};
            s.server = value;
        } else if (key == "wallet") {
            if (!value.empty() && !isServerUrl(value))
                return {std::nullopt, where + "bad value for wallet: '" + std::string(value) +
                                          "' (expected http://HOST:PORT/PATH or https://HOST:PORT/PATH)"};
            s.wallet = value;
        } else if (key == "wallet_ca") {
            if (value.empty()) {
                s.walletCa.clear();
                continue;
            }
            std::filesystem::path ca{std::string(value)};
            // With origin "/a/settings.ini", "roots.pem" becomes "/a/roots.pem".
            if (ca.is_relative()) ca = std::filesystem::path(origin).parent_path() / ca;
            // Checked here, so a mistyped path stops the program at start
            // instead of failing every wallet request later with a TLS error.
            std::error_code ec;
            std::ifstream probe(ca, std::ios::binary);
            // Opening alone is not enough of a test, because a directory can open as a stream on
            // some systems.
            if (!std::filesystem::is_regular_file(ca, ec) || !probe)
                return {std::nullopt, where + "bad value for wallet_ca: cannot read '" + ca.string() +
                                          "' (expected a PEM file of certificates)"};
            s.walletCa = ca.string();
        } else if (key == "local_port") {
            int port = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            // ec catches an empty, non-numeric or overflowing value; the test on p catches
            // trailing characters, as in "7350x", where parsing stops at the 'x'.
            if (ec != std::errc() || p != value.data() + value.size() || port < 1 || port > 65535)
                return {std::nullopt, where + "bad value for local_port: '" + std::string(value) +
                                          "' (expected a port from 1 to 65535)"};
            s.localPort = port;
        } else {
            return {std::nullopt, where + "unknown key '" + std::string(key) + "'"};
        }
    }
    return {s, {}};
}

SettingsResult loadSettings(const std::string& path) {
    std::error_code ec;
    // exists() also gives false when the lookup itself fails, so that case yields the defaults
    // too.
    if (!std::filesystem::exists(path, ec)) return {GameSettings{}, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "cannot read the settings file '" + path + "'"};
    std::ostringstream text;
    text << in.rdbuf();
    return parseSettings(text.str(), path);
}

std::string walletOrigin(const GameSettings& settings, std::string_view server) {
    if (!settings.wallet.empty()) return settings.wallet;
    while (!server.empty() && server.back() == '/') server.remove_suffix(1);
    return std::string(server) + "/wallet";
}

std::string defaultSettingsPath() {
    // A variable set to an empty string counts as unset and falls through to the next choice.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/breakshot/settings.ini";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/breakshot/settings.ini";
    return "./breakshot-settings.ini";
}

}  // namespace bs::app
