#include "app/app_options.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace bs::app {
namespace {

template <class T>
bool parseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

bool parseFloat(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

std::string usageText() {
  return "usage: breakshot [options]\n"
         "  (no options)              the game in a window\n"
         "  --offline                 start an offline match on this device\n"
         "  --vs-computer             start a match against the computer\n"
         "  --headless --simulate-break --seed S\n"
         "                            rack with seed S, strike a full-power break, print the result\n"
         "  --headless --offline-bots N [--seed S] [--table T] [--level L] [--opponent-level L]\n"
         "                            play N offline matches computer against computer\n"
         "  --screenshot FILE [--frames N]  render N frames in a window, save a PNG, exit\n"
         "  --data-dir DIR            where local data is kept\n"
         "  --server URL              game services (default: embedded local services)\n"
         "  --capture-dir DIR         on SIGUSR1 save the window and its layout there\n"
         "  --window WxH, --fullscreen, --fixed-step S, --time-scale X, --seed S\n"
         "  --help, --version\n";
}

ParseResult parseArguments(const std::vector<std::string>& args) {
  AppOptions o;
  bool modeSet = false;
  auto setMode = [&](Mode m, std::string& err) {
    if (modeSet && o.mode != m) {
      err = "only one of --simulate-break, --offline-bots, --screenshot may be given";
      return false;
    }
    o.mode = m;
    modeSet = true;
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string err;
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        err = "missing value after " + a;
        return false;
      }
      out = args[++i];
      return true;
    };
    auto intValue = [&](int& out, int lo, int hi) {
      std::string v;
      if (!value(v)) return false;
      int n = 0;
      if (!parseNumber(v, n) || n < lo || n > hi) {
        err = "bad value for " + a + ": '" + v + "' (expected an integer from " + std::to_string(lo) +
              " to " + std::to_string(hi) + ")";
        return false;
      }
      out = n;
      return true;
    };
    auto floatValue = [&](float& out, float lo, float hi) {
      std::string v;
      if (!value(v)) return false;
      float f = 0;
      if (!parseFloat(v, f) || f < lo || f > hi) {
        std::ostringstream s;
        s << "bad value for " << a << ": '" << v << "' (expected a number from " << lo << " to " << hi << ")";
        err = s.str();
        return false;
      }
      out = f;
      return true;
    };

    bool ok = true;
    if (a == "--help" || a == "-h") {
      ok = setMode(Mode::Help, err);
    } else if (a == "--version") {
      ok = setMode(Mode::Version, err);
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--simulate-break") {
      ok = setMode(Mode::SimulateBreak, err);
    } else if (a == "--offline-bots") {
      ok = setMode(Mode::OfflineBots, err) && intValue(o.botMatches, 1, 1000000);
    } else if (a == "--screenshot") {
      ok = setMode(Mode::Screenshot, err) && value(o.screenshotFile);
      if (ok && o.screenshotFile.empty()) {
        err = "--screenshot needs a file name";
        ok = false;
      }
    } else if (a == "--frames") {
      ok = intValue(o.frames, 1, 1000000);
    } else if (a == "--seed") {
      std::string v;
      std::uint64_t s = 0;
      ok = value(v);
      if (ok && !parseNumber(v, s)) {
        err = "bad value for --seed: '" + v + "' (expected a non-negative integer)";
        ok = false;
      }
      if (ok) o.seed = s;
    } else if (a == "--table") {
      ok = intValue(o.table, 0, 99);
    } else if (a == "--level") {
      ok = intValue(o.level, 1, 3);
    } else if (a == "--opponent-level") {
      ok = intValue(o.opponentLevel, 1, 3);
    } else if (a == "--offline") {
      o.startIn = StartIn::Offline;
    } else if (a == "--vs-computer") {
      o.startIn = StartIn::VsComputer;
    } else if (a == "--data-dir") {
      ok = value(o.dataDir);
      if (ok && o.dataDir.empty()) {
        err = "--data-dir needs a directory";
        ok = false;
      }
    } else if (a == "--server") {
      ok = value(o.server);
      if (ok && o.server.rfind("http://", 0) != 0 && o.server.rfind("https://", 0) != 0) {
        err = "bad value for --server: '" + o.server + "' (expected http://HOST:PORT or https://HOST:PORT)";
        ok = false;
      }
    } else if (a == "--fixed-step") {
      ok = floatValue(o.fixedStep, 0.0001f, 0.02f);
    } else if (a == "--time-scale") {
      ok = floatValue(o.timeScale, 0.0f, 100.0f);
    } else if (a == "--window") {
      std::string v;
      ok = value(v);
      if (ok) {
        auto x = v.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h) ||
            w < 160 || h < 120 || w > 16384 || h > 16384) {
          err = "bad value for --window: '" + v + "' (expected WIDTHxHEIGHT, at least 160x120)";
          ok = false;
        } else {
          o.width = w;
          o.height = h;
        }
      }
    } else if (a == "--capture-dir") {
      ok = value(o.captureDir);
      if (ok && o.captureDir.empty()) {
        err = "--capture-dir needs a directory";
        ok = false;
      }
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else {
      err = "unknown option '" + a + "'";
      ok = false;
    }
    if (!ok) return {std::nullopt, err};
  }
  if ((o.mode == Mode::SimulateBreak || o.mode == Mode::OfflineBots) && !o.headless) {
    // These modes never open a window; accept them without --headless too.
    o.headless = true;
  }
  if (o.mode == Mode::SimulateBreak && !o.seed) o.seed = 1;
  if (o.mode == Mode::Screenshot && o.headless) {
    return {std::nullopt, "--screenshot needs a window; drop --headless"};
  }
  if (o.opponentLevel < 0) o.opponentLevel = o.level;
  return {o, {}};
}

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/breakshot";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/breakshot";
  return "./breakshot-data";
}

std::string checkDataDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  if (ec) return "unusable data dir '" + dir + "': " + ec.message();
  fs::path probe = p;
  while (!fs::exists(probe, ec)) {
    if (!probe.has_parent_path() || probe.parent_path() == probe) break;
    probe = probe.parent_path();
  }
  if (!fs::is_directory(probe, ec)) {
    return "unusable data dir '" + dir + "': '" + probe.string() + "' is not a directory";
  }
  if (::access(probe.c_str(), W_OK | X_OK) != 0) {
    return "unusable data dir '" + dir + "': '" + probe.string() + "' is not writable";
  }
  return {};
}

}  // namespace bs::app
