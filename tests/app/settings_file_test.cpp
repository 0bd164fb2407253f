// The settings file: what it may say, what it refuses (with the line), and
// that a missing file means the defaults.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/settings_file.h"

namespace {

using bs::app::loadSettings;
using bs::app::parseSettings;

TEST(SettingsFile, KeysCommentsAndBlankLines) {
    // The server line has blanks before the key, around "=" and after the value, and ends in CR
    // LF. The bare address expected below shows that all of these are stripped, the carriage
    // return included.
    const auto r = parseSettings("# where the game plays\n\n  server = https://pool.example.org:7443  \r\n"
                                 "local_port=7400\n");
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->server, "https://pool.example.org:7443");
    EXPECT_EQ(r.settings->localPort, 7400);

    // A key with nothing after "=" is a valid line, unlike one without "=". Since local_port is
    // not mentioned, it keeps its default of 7350.
    const auto empty = parseSettings("server =\n");
    ASSERT_TRUE(empty.settings) << empty.error;
    EXPECT_EQ(empty.settings->server, "") << "an empty server means the local services";
    EXPECT_EQ(empty.settings->localPort, 7350);
}

TEST(SettingsFile, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* text;
        // A fragment the error must contain; only some rows include the line number.
        const char* says;
    };
    const Case cases[] = {
        {"server = ftp://x\n", "line 1: bad value for server: 'ftp://x'"},
        {"server = http://\n", "bad value for server"},
        {"\nlocal_port = 0\n", "line 2: bad value for local_port"},
        {"local_port = 70000\n", "bad value for local_port"},
        {"local_port = 12ab\n", "bad value for local_port"},
        {"sever = http://a:1\n", "line 1: unknown key 'sever'"},
        {"# ok\nserver http://a:1\n", "line 2: expected key = value"},
    };
    for (const Case& c : cases) {
        const auto r = parseSettings(c.text, "settings.ini");
        EXPECT_FALSE(r.settings) << c.text;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.text << " -> " << r.error;
    }
}

TEST(SettingsFile, AMissingFileGivesTheDefaultsAndAFileIsRead) {
    const auto dir = std::filesystem::temp_directory_path() / ("breakshot-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The file is never created, yet the result must hold settings and no refusal.
    const auto none = loadSettings((dir / "absent.ini").string());
    ASSERT_TRUE(none.settings) << none.error;
    EXPECT_EQ(none.settings->server, "");

    // The stream is a temporary, closed at the end of this statement, so loadSettings sees the
    // whole text.
    std::ofstream(dir / "settings.ini") << "server = http://10.0.0.2:7350\n";
    const auto read = loadSettings((dir / "settings.ini").string());
    ASSERT_TRUE(read.settings) << read.error;
    EXPECT_EQ(read.settings->server, "http://10.0.0.2:7350");

    std::ofstream(dir / "bad.ini") << "colour = green\n";
    const auto bad = loadSettings((dir / "bad.ini").string());
    EXPECT_FALSE(bad.settings);
    EXPECT_NE(bad.error.find((dir / "bad.ini").string()), std::string::npos) << "the message names the file";
    std::filesystem::remove_all(dir);
}

TEST(SettingsFile, TheFileLivesInTheUsersConfigDir) {
    // Other tests of this program read these too: put them back.
    auto saved = [](const char* name) -> std::optional<std::string> {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv calls below. An empty optional records that the variable was unset, which differs
        // from being set to "".
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto home = saved("HOME"), config = saved("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
    EXPECT_EQ(bs::app::defaultSettingsPath(), "/tmp/cfg-home/breakshot/settings.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/tmp/some-home", 1);
    // With XDG_CONFIG_HOME unset, the path falls back to .config under HOME.
    EXPECT_EQ(bs::app::defaultSettingsPath(), "/tmp/some-home/.config/breakshot/settings.ini");
    if (home) ::setenv("HOME", home->c_str(), 1);
    else ::unsetenv("HOME");
    // This needs no else branch: the variable was unset above, which is already right if it was
    // absent at the start.
    if (config) ::setenv("XDG_CONFIG_HOME", config->c_str(), 1);
}

}  // namespace
