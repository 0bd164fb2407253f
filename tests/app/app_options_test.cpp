/*
 * Pins down how a command line becomes options or a refusal. The first four tests hand a word list
 * to parse() and look at the result, which carries either options or an error text. Two of them
 * are tables of bad lines, one matching a fragment of the message and the other the whole of it;
 * accepted lines are checked field by field or by a small predicate per row. The last test leaves
 * parsing aside and runs checkDataDir against real folders in the temporary directory, so it
 * depends on file permissions and on the user running it.
 */
#include "app/app_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace bs::app {
namespace {

// Takes a vector so that a case can be written as a braced word list. The list starts with the
// first option: a program name in front would be refused as an unknown option, as "foo" is below.
ParseResult parse(std::vector<std::string> a) { return parseArguments(a); }

TEST(AppOptions, ModesAndValues) {
  auto r = parse({"--headless", "--simulate-break", "--seed", "42"});
  // ASSERT ends the test when there are no options, because the lines below dereference the
  // optional; the parser's error is printed with the failure.
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->mode, Mode::SimulateBreak);
  EXPECT_EQ(*r.options->seed, 42u);

  r = parse({"--headless", "--offline-bots", "5", "--seed", "7", "--table", "4", "--level", "3"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->mode, Mode::OfflineBots);
  EXPECT_EQ(r.options->botMatches, 5);
  EXPECT_EQ(r.options->table, 4);
  EXPECT_EQ(r.options->level, 3);
  // No --opponent-level was given, so the opponent takes the 3 from --level. When both are given
  // they stay apart: a later table passes 1 and 3 and expects 1 and 3.
  EXPECT_EQ(r.options->opponentLevel, 3);

  r = parse({"--screenshot", "/tmp/x.png", "--frames", "30", "--vs-computer", "--window", "640x360"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->mode, Mode::Screenshot);
  EXPECT_EQ(r.options->frames, 30);
  EXPECT_EQ(r.options->startIn, StartIn::VsComputer);
  // 640x360 is split at the "x" into width and height. It is well above the smallest accepted
  // size, 160x120; the next test has 10x10 refused.
  EXPECT_EQ(r.options->width, 640);
  EXPECT_EQ(r.options->height, 360);

  r = parse({});
  ASSERT_TRUE(r.options);
  EXPECT_EQ(r.options->mode, Mode::Window);
  EXPECT_FALSE(r.options->seed) << "unseeded unless asked";
}

TEST(AppOptions, RefusesBadInputWithAMessage) {
  // `mentions` need only occur somewhere in the error, so many rows name just the option at fault
  // and leave the wording to RefusalsAreWordedExactly. Some values are well-formed but out of
  // range: --fixed-step ends at 0.02, so 1 is refused, and --level ends at 3, so 9 is.
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seed"}, "missing value after --seed"},
      {{"--seed", "-3"}, "--seed"},
      {{"--seed", "12abc"}, "--seed"},
      {{"--offline-bots", "0"}, "--offline-bots"},
      {{"--offline-bots", "two"}, "--offline-bots"},
      {{"--level", "9"}, "--level"},
      {{"--fixed-step", "nan"}, "--fixed-step"},
      {{"--fixed-step", "1"}, "--fixed-step"},
      {{"--window", "10x10"}, "--window"},
      {{"--window", "big"}, "--window"},
      {{"--server", "ftp://x"}, "--server"},
      {{"--simulate-break", "--offline-bots", "3"}, "only one of"},
      {{"--headless", "--screenshot", "a.png"}, "needs a window"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    EXPECT_FALSE(r.options) << c.args[0];
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
  }
}

// The whole message, word for word: main prints it after "breakshot: " and
// exits with status 2, and scripts match on it.
TEST(AppOptions, RefusalsAreWordedExactly) {
  // Bad words and bad values are reported from left to right, the first one winning: "--seed x
  // --bogus" complains about the seed. A second, different mode is refused before its value is
  // looked at, so "--simulate-break --offline-bots x" complains about the modes and not about x.
  // What one option needs from another does not depend on their order: --screenshot clashes with
  // --headless whichever comes first.
  struct Case {
    std::vector<std::string> args;
    // 18446744073709551616 is 2^64, one more than the largest 64-bit unsigned value, so the row
    // shows that overflow is refused and not wrapped to 0. --table alone takes 0 to 99, but with
    // --bot the range is 1 to 8: table 9 then gets the same message as no table at all.
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"foo"}, "unknown option 'foo'"},
      {{""}, "unknown option ''"},
      {{"--"}, "unknown option '--'"},
      {{"--", "--seed", "5"}, "unknown option '--'"},
      {{"-3"}, "unknown option '-3'"},
      // Spellings a general-purpose parser accepts but this command line never did.
      {{"--seed=5"}, "unknown option '--seed=5'"},
      {{"--frames", "3", "--level=2"}, "unknown option '--level=2'"},
      {{"--seed=", "5"}, "unknown option '--seed='"},
      {{"--seed="}, "unknown option '--seed='"},
      {{"--headless=true"}, "unknown option '--headless=true'"},
      {{"-hx"}, "unknown option '-hx'"},
      {{"--help", "--bogus"}, "unknown option '--bogus'"},
      {{"--frames"}, "missing value after --frames"},
      {{"--level", "2", "--window"}, "missing value after --window"},
      {{"--seed", ""}, "bad value for --seed: '' (expected a non-negative integer)"},
      {{"--seed", "18446744073709551616"}, "bad value for --seed: '18446744073709551616' (expected a non-negative integer)"},
      {{"--seed", "--offline"}, "bad value for --seed: '--offline' (expected a non-negative integer)"},
      {{"--table", "-1"}, "bad value for --table: '-1' (expected an integer from 0 to 99)"},
      {{"--offline-bots", "1000001"}, "bad value for --offline-bots: '1000001' (expected an integer from 1 to 1000000)"},
      {{"--frames", "1.5"}, "bad value for --frames: '1.5' (expected an integer from 1 to 1000000)"},
      {{"--fixed-step", "inf"}, "bad value for --fixed-step: 'inf' (expected a number from 0.0001 to 0.02)"},
      {{"--time-scale", "101"}, "bad value for --time-scale: '101' (expected a number from 0 to 100)"},
      {{"--window", "640x"}, "bad value for --window: '640x' (expected WIDTHxHEIGHT, at least 160x120)"},
      {{"--server", ""}, "bad value for --server: '' (expected http://HOST:PORT or https://HOST:PORT)"},
      {{"--data-dir", ""}, "--data-dir needs a directory"},
      {{"--capture-dir", ""}, "--capture-dir needs a directory"},
      {{"--screenshot", ""}, "--screenshot needs a file name"},
      {{"--screenshot", "a.png", "--headless"}, "--screenshot needs a window; drop --headless"},
      {{"--help", "--version"}, "only one of --simulate-break, --offline-bots, --screenshot, --bot may be given"},
      {{"--simulate-break", "--offline-bots", "x"}, "only one of --simulate-break, --offline-bots, --screenshot, --bot may be given"},
      // The first bad word on the line is the one reported.
      {{"--bogus", "--seed", "x"}, "unknown option '--bogus'"},
      {{"--seed", "x", "--bogus"}, "bad value for --seed: 'x' (expected a non-negative integer)"},
      {{"--level", "9", "--offline-bots", "0"}, "bad value for --level: '9' (expected an integer from 1 to 3)"},
      {{"--bogus", "--frames"}, "unknown option '--bogus'"},
      // The online bot needs its whole set-up.
      {{"--bot", "--name", "ann", "--table", "2"}, "--bot plays headless; add --headless"},
      {{"--headless", "--bot", "--table", "2"}, "--bot needs --name NAME"},
      {{"--headless", "--bot", "--name", "ann"}, "--bot needs --table T (1 to 8)"},
      {{"--headless", "--bot", "--name", "ann", "--table", "9"}, "--bot needs --table T (1 to 8)"},
      {{"--name", ""}, "bad value for --name: '' (expected 1 to 64 characters)"},
      {{"--matches", "0"}, "bad value for --matches: '0' (expected an integer from 1 to 100000)"},
      {{"--bot", "--offline-bots", "2"}, "only one of --simulate-break, --offline-bots, --screenshot, --bot may be given"},
      // A challenge is one of the bot's ways to a match.
      {{"--challenge", "P1"}, "--challenge and --accept-challenges need --bot"},
      {{"--offline-bots", "2", "--accept-challenges"}, "--challenge and --accept-challenges need --bot"},
      {{"--headless", "--bot", "--name", "ann", "--table", "2", "--challenge", "P1", "--accept-challenges"},
       "--challenge and --accept-challenges exclude each other"},
      {{"--challenge", ""}, "bad value for --challenge: '' (expected a backend id of 1 to 64 characters)"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    EXPECT_FALSE(r.options) << ::testing::PrintToString(c.args);
    // Compared for equality, so one changed character or an added line end fails the row; the
    // argument list is printed to tell which row it was.
    EXPECT_EQ(r.error, c.error) << ::testing::PrintToString(c.args);
  }
}

TEST(AppOptions, ValuesAreTheNextWordWhateverItLooksLike) {
  // An option that takes a value consumes the next word unseen: "--data-dir --offline" names a
  // folder "--offline" and the start stays at Menu. Repeated settings overwrite one another, so
  // "--seed 42 --seed 7" ends at 7. A mode may be repeated, but two different modes are an error,
  // as the table above shows.
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const AppOptions&)> holds;
    const char* what;
  } cases[] = {
      {{"-h"}, [](const AppOptions& o) { return o.mode == Mode::Help; }, "-h is --help"},
      {{"--help", "--help"}, [](const AppOptions& o) { return o.mode == Mode::Help; }, "a mode given twice"},
      {{"--data-dir", "--offline"}, [](const AppOptions& o) { return o.dataDir == "--offline" && o.startIn == StartIn::Menu; },
       "a flag-like value"},
      {{"--data-dir", "--seed=5"}, [](const AppOptions& o) { return o.dataDir == "--seed=5" && !o.seed; },
       "an =-spelling as a value"},
      {{"--capture-dir", "-h"}, [](const AppOptions& o) { return o.captureDir == "-h" && o.mode == Mode::Window; },
       "-h as a value"},
      {{"--seed", "42", "--seed", "7"}, [](const AppOptions& o) { return o.seed && *o.seed == 7u; }, "last one wins"},
      {{"--offline", "--vs-computer"}, [](const AppOptions& o) { return o.startIn == StartIn::VsComputer; },
       "last start wins"},
      {{"--headless", "--bot", "--server", "http://127.0.0.1:9", "--name", "ann", "--table", "3", "--matches", "4",
        "--rematch"},
       [](const AppOptions& o) {
         // --matches lands in onlineMatches, a field apart from botMatches, which --offline-bots
         // fills.
         return o.mode == Mode::OnlineBot && o.botName == "ann" && o.table == 3 && o.onlineMatches == 4 && o.rematch &&
                o.server == "http://127.0.0.1:9";
       },
       "the online bot"},
      {{"--headless", "--bot", "--name", "ann", "--table", "2", "--challenge", "P7"},
       [](const AppOptions& o) { return o.challengeFriend == "P7" && !o.acceptChallenges; }, "a challenger bot"},
      {{"--headless", "--bot", "--name", "bob", "--table", "2", "--accept-challenges"},
       [](const AppOptions& o) { return o.acceptChallenges && o.challengeFriend.empty(); }, "a bot that accepts"},
      {{"--fixed-step", "1e-3", "--time-scale", "0"},
       [](const AppOptions& o) { return o.fixedStep == 0.001f && o.timeScale == 0.0f; }, "numbers as strtof reads them"},
      {{"--level", "1", "--opponent-level", "3", "--fullscreen", "--server", "https://h:1"},
       [](const AppOptions& o) { return o.level == 1 && o.opponentLevel == 3 && o.fullscreen && o.server == "https://h:1"; },
       "the rest of the settings"},
      {{"--simulate-break"}, [](const AppOptions& o) { return o.headless && o.seed && *o.seed == 1u; },
       "a break is headless and seeded"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    // The predicate receives the dereferenced options, so a row has to parse before it may run; a
    // row that does not parse ends the table.
    ASSERT_TRUE(r.options) << c.what << ": " << r.error;
    EXPECT_TRUE(c.holds(*r.options)) << c.what;
  }
}

TEST(AppOptions, DataDirCheckCreatesNothing) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time from sharing a folder.
  fs::path base = fs::temp_directory_path() / ("bs_app_opts_" + std::to_string(::getpid()));
  fs::create_directories(base);
  // An empty string means the folder can be used; otherwise the text says why not.
  EXPECT_EQ(checkDataDir(base.string()), "");
  // Two missing levels below a writable folder are accepted.
  EXPECT_EQ(checkDataDir((base / "new" / "deeper").string()), "");
  EXPECT_FALSE(fs::exists(base / "new")) << "checking must not create the folder";

  // The temporary stream closes at the end of the statement, so the file exists before the checks
  // run.
  std::ofstream(base / "file") << "x";
  EXPECT_NE(checkDataDir((base / "file").string()).find("not a directory"), std::string::npos);
  // Here the file is a parent of the path, not the path itself, and the answer must be the same.
  EXPECT_NE(checkDataDir((base / "file" / "sub").string()).find("not a directory"), std::string::npos);

  if (::geteuid() != 0) {  // root may write anywhere
    // Mode 0500, set next, lets the owner list and enter the folder but not write to it, so "x"
    // could not be made there.
    fs::create_directories(base / "ro");
    ::chmod((base / "ro").c_str(), 0500);
    EXPECT_NE(checkDataDir((base / "ro" / "x").string()).find("not writable"), std::string::npos);
    ::chmod((base / "ro").c_str(), 0700);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace bs::app
