/*
 * Turns the words of the command line into an AppOptions value or one message for the user, and
 * picks and tests the data directory. parseArguments registers a handler with CLI11 for every
 * option; the handlers write into one shared AppOptions while the line is being read and throw
 * Refusal at a bad word, which ends the parse and becomes the error text. Rules that join several
 * options wait until the whole line is read, so the order of the words does not matter to them.
 * The directory functions are separate: the default is chosen first, then checkDataDir looks at
 * the result without creating it.
 */
#include "app/app_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <system_error>

namespace bs::app {
namespace {

// Succeeds only when the whole text is one number: "12x" stops early and fails, and a value too
// large for T sets ec. A minus sign does not parse for an unsigned T. A failed call may still have
// changed out ("12x" leaves 12), so callers parse into a local and copy it afterwards.
template <class T>
bool parseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

bool parseFloat(const std::string& text, float& out) {
  // Without this test an empty text would pass as 0, because strtof then stops at the start, which
  // is also the end.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtof reports overflow through errno and does not clear it, so an old error has to be wiped
  // first. "nan" and "inf" parse without an error, hence the isfinite test below.
  errno = 0;
  float v = std::strtof(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// A refusal worded for the user, thrown by the handlers below while CLI11
// reads the command line.
class Refusal : public CLI::ParseError {
 public:
  explicit Refusal(std::string message)
      : CLI::ParseError("Refusal", std::move(message), CLI::ExitCodes::ValidationError) {}
};

// The one-line message for a failed parse. Our own refusals say it already;
// of CLI11's errors only a missing value can reach here (unknown words are
// kept as extras). CLI11 takes the next word as the value whatever it looks
// like, so a value is missing only when the last word wants one: an option
// such as --seed, or a spelling such as "--seed=" that the game does not know.
std::string wording(const CLI::App& app, const CLI::ParseError& e, const std::vector<std::string>& args) {
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && !args.empty()) {
    // The lookup succeeds for a known name, so a closing "--seed" gives "missing value after
    // --seed", while "--seed=" matches no name and is called unknown.
    if (app.get_option_no_throw(args.back())) return "missing value after " + args.back();
    return "unknown option '" + args.back() + "'";
  }
  return e.what();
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
         "  --headless --bot --server URL --name NAME --table T [--matches N] [--rematch]\n"
         "                            sign in, play N online matches with the computer player\n"
         "  --headless --bot ... --challenge FRIEND_ID | --accept-challenges\n"
         "                            challenge a friend (by backend id) at table T, or wait\n"
         "                            for and accept a friend's challenge, instead of a search\n"
         "  --data-dir DIR            where local data is kept\n"
         "  --server URL              game services (default: embedded local services)\n"
         "  --capture-dir DIR         on SIGUSR1 save the window and its layout there;\n"
         "                            SIGUSR2 starts and ends a run saving every frame\n"
         "  --window WxH, --fullscreen, --fixed-step S, --time-scale X, --seed S\n"
         "  --help, --version\n";
}

ParseResult parseArguments(const std::vector<std::string>& args) {
  AppOptions o;
  bool modeSet = false;
  // Repeating the same mode is fine, a second different one is refused. Help and Version count as
  // modes here, so "--help --bot" is refused too.
  auto setMode = [&](Mode m) {
    if (modeSet && o.mode != m)
      throw Refusal("only one of --simulate-break, --offline-bots, --screenshot, --bot may be given");
    o.mode = m;
    modeSet = true;
  };

  CLI::App app;
  // Called without a name, this removes the help flag that CLI11 adds by itself, leaving --help
  // free to be registered below.
  app.set_help_flag();  // --help is one of the modes below; main prints usageText()
  app.allow_extras();   // unknown words are refused below, in command-line order

  // CLI11 reads from the back of this and pops each word it takes.
  std::vector<std::string> unread(args.rbegin(), args.rend());
  // Finds a word by how much of unread has been popped, so the parse must work on that very
  // vector. For "--seed 7" both words are gone when the handler runs: read is 2, wordRead(0) is
  // "7" and wordRead(1) is "--seed". Asking for more words than were read gives null.
  auto wordRead = [&](std::size_t back) -> const std::string* {  // 0: the word just read
    std::size_t read = args.size() - unread.size();
    return back < read ? &args[read - 1 - back] : nullptr;
  };
  auto unknownWord = [](const std::string& w) { return Refusal("unknown option '" + w + "'"); };

  // Every handler runs as soon as its flag is read (trigger_on_parse), so the
  // first bad word on the line is the one reported. CLI11 also reads
  // "--name=VALUE" and bundled "-hX"; the game takes each flag and each value
  // as a word of its own, so handlers check the words just read and refuse
  // other spellings as unknown.
  auto flag = [&](const std::string& names, std::function<void()> act) {
    CLI::Option* opt = app.add_flag(names);
    // The captures are copies because the handler runs during the parse, long after this helper
    // has returned and its parameters are gone.
    opt->each([opt, act, wordRead, unknownWord](const std::string&) {
          const std::string& w = *wordRead(0);
          if (!opt->check_name(w)) throw unknownWord(w);  // --flag=VALUE, -hX
          act();
        })
        ->trigger_on_parse();
  };
  auto option = [&](const std::string& name, std::function<void(const std::string&)> take) {
    CLI::Option* opt = app.add_option(name);
    opt->each([opt, take, wordRead, unknownWord](const std::string& v) {
          const std::string& w = *wordRead(0);
          // For "--seed=7" the word read is "--seed=7" but the value is "7", so they differ and
          // the whole word is refused.
          if (w != v) throw unknownWord(w);  // --name=VALUE
          const std::string* flagWord = wordRead(1);
          // For "--seed= 7" the value does match its word, and only the word before it, "--seed=",
          // gives the spelling away.
          if (!flagWord || !opt->check_name(*flagWord)) throw unknownWord(flagWord ? *flagWord : w);  // --name= VALUE
          take(v);
        })
        ->trigger_on_parse();
  };
  // Both bounds are allowed values. Text that is no integer, or overflows int, gets the same
  // message as a number out of range: "--table 100" is told to use 0 to 99.
  auto intIn = [](const std::string& name, const std::string& v, int lo, int hi) {
    int n = 0;
    if (!parseNumber(v, n) || n < lo || n > hi) {
      throw Refusal("bad value for " + name + ": '" + v + "' (expected an integer from " + std::to_string(lo) +
                    " to " + std::to_string(hi) + ")");
    }
    return n;
  };
  auto intOption = [&](const std::string& name, int& out, int lo, int hi) {
    // out refers to a field of the options object, which outlives the parse; the rest is copied.
    option(name, [&out, name, lo, hi, intIn](const std::string& v) { out = intIn(name, v, lo, hi); });
  };
  auto floatOption = [&](const std::string& name, float& out, float lo, float hi) {
    option(name, [&out, name, lo, hi](const std::string& v) {
      float f = 0;
      if (!parseFloat(v, f) || f < lo || f > hi) {
        // A stream prints the bounds briefly, 0.02 where std::to_string would give 0.020000.
        std::ostringstream s;
        s << "bad value for " << name << ": '" << v << "' (expected a number from " << lo << " to " << hi << ")";
        throw Refusal(s.str());
      }
      out = f;
    });
  };
  auto dirOption = [&](const std::string& name, std::string& out) {
    option(name, [&out, name](const std::string& v) {
      // An empty string in the options means that no directory was given, and main then fills in
      // the default data dir, so an explicit empty value must not get through.
      if (v.empty()) throw Refusal(name + " needs a directory");
      out = v;
    });
  };

  flag("--help,-h", [&] { setMode(Mode::Help); });
  flag("--version", [&] { setMode(Mode::Version); });
  flag("--headless", [&] { o.headless = true; });
  flag("--simulate-break", [&] { setMode(Mode::SimulateBreak); });
  option("--offline-bots", [&](const std::string& v) {
    // The mode is set before the number is read, so a clash of modes is reported ahead of a bad
    // count.
    setMode(Mode::OfflineBots);
    o.botMatches = intIn("--offline-bots", v, 1, 1000000);
  });
  option("--screenshot", [&](const std::string& v) {
    setMode(Mode::Screenshot);
    if (v.empty()) throw Refusal("--screenshot needs a file name");
    o.screenshotFile = v;
  });
  intOption("--frames", o.frames, 1, 1000000);
  option("--seed", [&](const std::string& v) {
    std::uint64_t s = 0;
    // The seed uses the full unsigned 64-bit range, which intOption cannot hold; "-1" fails to
    // parse.
    if (!parseNumber(v, s)) throw Refusal("bad value for --seed: '" + v + "' (expected a non-negative integer)");
    o.seed = s;
  });
  // The range is wider than the online bot's 1 to 8, which can be checked only after the parse,
  // when the mode is known.
  intOption("--table", o.table, 0, 99);
  intOption("--level", o.level, 1, 3);
  intOption("--opponent-level", o.opponentLevel, 1, 3);
  flag("--offline", [&] { o.startIn = StartIn::Offline; });
  flag("--vs-computer", [&] { o.startIn = StartIn::VsComputer; });
  dirOption("--data-dir", o.dataDir);
  option("--server", [&](const std::string& v) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
      throw Refusal("bad value for --server: '" + v + "' (expected http://HOST:PORT or https://HOST:PORT)");
    }
    o.server = v;
  });
  floatOption("--fixed-step", o.fixedStep, 0.0001f, 0.02f);
  floatOption("--time-scale", o.timeScale, 0.0f, 100.0f);
  option("--window", [&](const std::string& v) {
    // Splits at the first x: "1280x720" gives 1280 and 720, while "1280x" and "1280x720x2" fail
    // because the second part is not a whole number. The size is stored only once both sides have
    // passed.
    auto x = v.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h) ||
        w < 160 || h < 120 || w > 16384 || h > 16384) {
      throw Refusal("bad value for --window: '" + v + "' (expected WIDTHxHEIGHT, at least 160x120)");
    }
    o.width = w;
    o.height = h;
  });
  dirOption("--capture-dir", o.captureDir);
  flag("--fullscreen", [&] { o.fullscreen = true; });
  flag("--bot", [&] { setMode(Mode::OnlineBot); });
  option("--name", [&](const std::string& v) {
    // size() counts bytes, so a name with non-ASCII letters reaches the limit with fewer
    // characters.
    if (v.empty() || v.size() > 64) throw Refusal("bad value for --name: '" + v + "' (expected 1 to 64 characters)");
    o.botName = v;
  });
  intOption("--matches", o.onlineMatches, 1, 100000);
  flag("--rematch", [&] { o.rematch = true; });
  option("--challenge", [&](const std::string& v) {
    if (v.empty() || v.size() > 64)
      throw Refusal("bad value for --challenge: '" + v + "' (expected a backend id of 1 to 64 characters)");
    o.challengeFriend = v;
  });
  flag("--accept-challenges", [&] { o.acceptChallenges = true; });

  auto unknown = [&]() -> std::optional<ParseResult> {
    // Extras are collected in order, so one here came before whatever failed.
    if (app.remaining().empty()) return std::nullopt;
    return ParseResult{std::nullopt, "unknown option '" + app.remaining().front() + "'"};
  };
  try {
    // Takes unread by reference and empties it as it goes, which is what wordRead measures.
    app.parse(unread);
  } catch (const CLI::ParseError& e) {
    // "--foo --table 500" fails on the 500, yet --foo came first and is the word to report.
    if (auto r = unknown()) return *r;
    return {std::nullopt, wording(app, e, args)};
  }
  if (auto r = unknown()) return *r;

  if ((o.mode == Mode::SimulateBreak || o.mode == Mode::OfflineBots) && !o.headless) {
    // These modes never open a window; accept them without --headless too.
    o.headless = true;
  }
  // A fixed seed makes a plain --simulate-break repeatable; the other modes keep the seed absent.
  if (o.mode == Mode::SimulateBreak && !o.seed) o.seed = 1;
  if (o.mode == Mode::OnlineBot) {
    if (!o.headless) return {std::nullopt, "--bot plays headless; add --headless"};
    if (o.botName.empty()) return {std::nullopt, "--bot needs --name NAME"};
    // The table starts at 0, so this also catches a missing --table.
    if (o.table < 1 || o.table > 8) return {std::nullopt, "--bot needs --table T (1 to 8)"};
    if (!o.challengeFriend.empty() && o.acceptChallenges)
      return {std::nullopt, "--challenge and --accept-challenges exclude each other"};
  } else if (!o.challengeFriend.empty() || o.acceptChallenges) {
    return {std::nullopt, "--challenge and --accept-challenges need --bot"};
  }
  if (o.mode == Mode::Screenshot && o.headless) {
    return {std::nullopt, "--screenshot needs a window; drop --headless"};
  }
  // The starting value of -1 marks the option as not given, since the parser accepts only 1 to 3.
  // Filling it in here lets --level come later on the line: "--level 3" alone makes both players
  // 3.
  if (o.opponentLevel < 0) o.opponentLevel = o.level;
  return {o, {}};
}

std::string defaultDataDir() {
  // A variable that is set but empty counts as unset and falls through to the next choice; with
  // neither, the path is relative to the working directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/breakshot";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/breakshot";
  return "./breakshot-data";
}

std::string checkDataDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A relative path such as "data" has no parent to climb to, so it is made absolute first.
  fs::path p = fs::absolute(dir, ec);
  if (ec) return "unusable data dir '" + dir + "': " + ec.message();
  fs::path probe = p;
  // Climbs to the nearest path that exists. If only /home/u exists, /home/u/.local/share/breakshot
  // goes up three levels and /home/u is tested. At the root the parent equals the path itself,
  // which ends the loop.
  while (!fs::exists(probe, ec)) {
    if (!probe.has_parent_path() || probe.parent_path() == probe) break;
    probe = probe.parent_path();
  }
  if (!fs::is_directory(probe, ec)) {
    return "unusable data dir '" + dir + "': '" + probe.string() + "' is not a directory";
  }
  // Creating an entry in a directory takes both write and search permission.
  if (::access(probe.c_str(), W_OK | X_OK) != 0) {
    return "unusable data dir '" + dir + "': '" + probe.string() + "' is not writable";
  }
  return {};
}

}  // namespace bs::app
