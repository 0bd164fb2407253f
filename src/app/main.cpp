// breakshot: the game program. Parses the command line, then runs one mode:
// the game in a window, or one of the headless runs used by scripts and tests.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/app_options.h"
#include "app/app_modes.h"
#include "app/settings_file.h"

int main(int argc, char** argv) {
  // The log goes to stderr: stdout carries the program's own results (the
  // JSON lines of the headless runs).
  spdlog::set_default_logger(spdlog::stderr_color_mt("breakshot"));
  std::vector<std::string> args(argv + 1, argv + argc);
  bs::app::ParseResult parsed = bs::app::parseArguments(args);
  if (!parsed.options) {
    std::fprintf(stderr, "breakshot: %s\n(try --help)\n", parsed.error.c_str());
    return 2;
  }
  bs::app::AppOptions opts = *parsed.options;
  switch (opts.mode) {
    case bs::app::Mode::Help:
      std::cout << bs::app::usageText();
      return 0;
    case bs::app::Mode::Version:
      std::cout << "breakshot 0.1\n";
      return 0;
    default:
      break;
  }
  if (opts.dataDir.empty()) opts.dataDir = bs::app::defaultDataDir();
  if (std::string err = bs::app::checkDataDir(opts.dataDir); !err.empty()) {
    std::fprintf(stderr, "breakshot: %s\n", err.c_str());
    return 2;
  }
  if (opts.mode == bs::app::Mode::Window || opts.mode == bs::app::Mode::Screenshot ||
      opts.mode == bs::app::Mode::OnlineBot) {
    // The settings file says where the services are; --server wins over it.
    bs::app::SettingsResult settings = bs::app::loadSettings(bs::app::defaultSettingsPath());
    if (!settings.settings) {
      std::fprintf(stderr, "breakshot: %s\n", settings.error.c_str());
      return 2;
    }
    if (opts.server.empty()) opts.server = settings.settings->server;
    opts.localPort = settings.settings->localPort;
  }
  return bs::app::runMode(opts);
}
