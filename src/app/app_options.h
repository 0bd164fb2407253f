#pragma once
// Command line of the game program. Parsing is pure (no files touched), so a
// bad flag or setting is refused before anything is written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bs::app {

enum class Mode {
  Window,          ///< the game in a window (default)
  SimulateBreak,   ///< --simulate-break: one headless break, JSON line on stdout
  OfflineBots,     ///< --offline-bots N: computer against computer, JSON lines
  Screenshot,      ///< --screenshot FILE: render frames in a window, save PNG
  OnlineBot,       ///< --bot: sign in, search a table, play online with the computer player
  Help,
  Version,
};

enum class StartIn { Menu, Offline, VsComputer };

struct AppOptions {
  Mode mode = Mode::Window;
  bool headless = false;
  std::optional<std::uint64_t> seed;        ///< --seed; unseeded when absent
  int botMatches = 0;                       ///< --offline-bots N
  int table = 0;                            ///< --table T (rules of that table offline)
  int level = 2;                            ///< --level L (computer player strength 1..3)
  int opponentLevel = -1;                   ///< --opponent-level L (player 2; default = level)
  std::string screenshotFile;               ///< --screenshot FILE
  int frames = 120;                         ///< --frames N
  StartIn startIn = StartIn::Menu;          ///< --offline | --vs-computer
  std::string dataDir;                      ///< --data-dir DIR (default: user data dir)
  std::string server;                       ///< --server URL (default: settings file, else local services)
  int localPort = 7350;                     ///< port of the local services (settings file)
  float fixedStep = 0.001f;                 ///< --fixed-step SECONDS
  float timeScale = 1.0f;                   ///< --time-scale X
  int width = 1280, height = 720;           ///< --window WxH
  bool fullscreen = false;                  ///< --fullscreen
  std::string captureDir;                   ///< --capture-dir DIR: SIGUSR1 saves a capture there
  std::string botName;                      ///< --name NAME: the online bot's custom id
  int onlineMatches = 1;                    ///< --matches N: online matches the bot plays
  bool rematch = false;                     ///< --rematch: the bot asks for a rematch after each match
  std::string challengeFriend;              ///< --challenge ID: the bot challenges this friend (backend id)
  bool acceptChallenges = false;            ///< --accept-challenges: the bot waits for a friend's challenge
};

struct ParseResult {
  std::optional<AppOptions> options;  ///< set on success
  std::string error;                  ///< the message for the user otherwise
};

/// Parses argv (without argv[0]). Never exits, never touches the file system.
ParseResult parseArguments(const std::vector<std::string>& args);

/// Usage text printed by --help.
std::string usageText();

/// Checks that `dir` can hold the game's data: an existing writable directory,
/// or a path whose nearest existing ancestor is a writable directory. Creates
/// nothing. Returns an error message, or empty when usable.
std::string checkDataDir(const std::string& dir);

/// The default data dir: $XDG_DATA_HOME/breakshot or ~/.local/share/breakshot.
std::string defaultDataDir();

}  // namespace bs::app
