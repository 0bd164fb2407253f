#pragma once
// The game's settings file: settings.ini in the user's config dir
// ($XDG_CONFIG_HOME/breakshot, else ~/.config/breakshot). Lines are
// "key = value"; blank lines and lines starting with '#' are skipped.
//
//   server      game services, "http://HOST:PORT" or "https://HOST:PORT";
//               empty or absent: the local services on 127.0.0.1
//   local_port  port of the local services (default 7350)
//   wallet      the web wallet, "http(s)://HOST:PORT/PATH"; empty or absent:
//               the wallet of the game services ("<server>/wallet")
//   wallet_ca   a PEM file of the roots the wallet's https certificate is
//               checked against; a relative path is taken from the settings
//               file's folder; empty or absent: the system's roots
//
// The command line wins over the file (--server). Parsing reads nothing but
// whether the wallet_ca file can be opened; a bad file is refused with one
// line naming the line and the key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bs::app {

struct GameSettings {
    std::string server;
    int localPort = 7350;
    std::string wallet;
    /// The wallet_ca file as a path the program can open from anywhere
    /// (relative ones resolved against the settings file's folder), or empty.
    std::string walletCa;
};

struct SettingsResult {
    std::optional<GameSettings> settings;  ///< set on success
    std::string error;                     ///< the message for the user otherwise
};

/// Parses the text of a settings file; `origin` names it in messages and is
/// where it was read from (a relative wallet_ca is taken from its folder).
SettingsResult parseSettings(std::string_view text, const std::string& origin = "settings.ini");

/// Reads the file at `path`; a file that does not exist gives the defaults.
SettingsResult loadSettings(const std::string& path);

/// $XDG_CONFIG_HOME/breakshot/settings.ini or ~/.config/breakshot/settings.ini.
std::string defaultSettingsPath();

/// The web wallet's origin: `settings.wallet`, else the wallet of the
/// services at `server` ("<server>/wallet").
std::string walletOrigin(const GameSettings& settings, std::string_view server);

/// True for "http://…" and "https://…" with something after the scheme.
bool isServerUrl(std::string_view url);

}  // namespace bs::app
