#include "app/app_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace bs::app {
namespace {

ParseResult parse(std::vector<std::string> a) { return parseArguments(a); }

TEST(AppOptions, ModesAndValues) {
  auto r = parse({"--headless", "--simulate-break", "--seed", "42"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->mode, Mode::SimulateBreak);
  EXPECT_EQ(*r.options->seed, 42u);

  r = parse({"--headless", "--offline-bots", "5", "--seed", "7", "--table", "4", "--level", "3"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->mode, Mode::OfflineBots);
  EXPECT_EQ(r.options->botMatches, 5);
  EXPECT_EQ(r.options->table, 4);
  EXPECT_EQ(r.options->level, 3);
  EXPECT_EQ(r.options->opponentLevel, 3);

  r = parse({"--screenshot", "/tmp/x.png", "--frames", "30", "--vs-computer", "--window", "640x360"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->mode, Mode::Screenshot);
  EXPECT_EQ(r.options->frames, 30);
  EXPECT_EQ(r.options->startIn, StartIn::VsComputer);
  EXPECT_EQ(r.options->width, 640);
  EXPECT_EQ(r.options->height, 360);

  r = parse({});
  ASSERT_TRUE(r.options);
  EXPECT_EQ(r.options->mode, Mode::Window);
  EXPECT_FALSE(r.options->seed) << "unseeded unless asked";
}

TEST(AppOptions, RefusesBadInputWithAMessage) {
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

TEST(AppOptions, DataDirCheckCreatesNothing) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("bs_app_opts_" + std::to_string(::getpid()));
  fs::create_directories(base);
  EXPECT_EQ(checkDataDir(base.string()), "");
  EXPECT_EQ(checkDataDir((base / "new" / "deeper").string()), "");
  EXPECT_FALSE(fs::exists(base / "new")) << "checking must not create the folder";

  std::ofstream(base / "file") << "x";
  EXPECT_NE(checkDataDir((base / "file").string()).find("not a directory"), std::string::npos);
  EXPECT_NE(checkDataDir((base / "file" / "sub").string()).find("not a directory"), std::string::npos);

  if (::geteuid() != 0) {  // root may write anywhere
    fs::create_directories(base / "ro");
    ::chmod((base / "ro").c_str(), 0500);
    EXPECT_NE(checkDataDir((base / "ro" / "x").string()).find("not writable"), std::string::npos);
    ::chmod((base / "ro").c_str(), 0700);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace bs::app
