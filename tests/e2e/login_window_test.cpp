// The start screen in a real window on a private X server, against a real
// breakshot-server: the login screen is drawn, a real mouse click on "Play
// as guest" signs in and opens the menu. One window is pointed at the server
// by --server, the other by its settings file, so both ways are played.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using bs::e2e::ChildProcess;
using bs::e2e::readFile;

// Tries the predicate at once, then about every 50 ms. The deadline is looked at only after a
// failed try, so a slow predicate is never cut short and the whole wait can overrun the timeout by
// one try.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// x and y serve as the centre of the element: click() aims straight at them, and playAsGuest()
// measures from them towards the right edge.
struct Placed {
    float x = 0, y = 0, w = 0;
};

// Parsing runs without exceptions, so missing or broken text gives an empty map. Each array entry
// must be an object; when a name occurs twice, emplace keeps the first.
std::map<std::string, Placed> parseLayout(const std::string& text) {
    std::map<std::string, Placed> out;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return out;
    for (const auto& o : j)
        out.emplace(o.value("name", std::string()), Placed{o.value("x", 0.f), o.value("y", 0.f), o.value("w", 0.f)});
    return out;
}

/// The colour at (x, y) of a PNG, as 0xRRGGBB, and how many colours it has.
struct Png {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    // Row-major lookup without a range check: the caller must keep x in 0..w-1 and y in 0..h-1,
    // and must not ask an empty picture.
    std::uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// On failure the picture stays at 0 by 0 with no pixels, which the width check in playAsGuest()
// catches before a pixel is read.
Png loadPng(const std::string& path) {
    Png p;
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return p;
    // RGBA32 fixes the byte order in memory as R, G, B, A on every platform, which the byte
    // indexing below relies on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return p;
    p.w = s->w;
    p.h = s->h;
    for (int y = 0; y < p.h; ++y) {
        // Rows are stepped by pitch, not by 4 * w, because a surface may pad its rows.
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < p.w; ++x)
            p.px.push_back(std::uint32_t(row[4 * x]) << 16 | std::uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2]);
    }
    SDL_FreeSurface(s);
    return p;
}

class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = bs::e2e::findOnPath("Xvfb");
        xdotool_ = bs::e2e::findOnPath("xdotool");
        if (xvfb_.empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/breakshot-login-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(startXServer());
        ASSERT_TRUE(server_.start()) << server_.log();
    }
    // Also runs after a skip, when dir_ is still empty and there is nothing to remove. The games
    // end before their display does, and the folder goes only once they no longer write to it.
    void TearDown() override {
        for (auto& g : games_) g.process.stop();
        xserver_.stop();
        if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_);
        else if (!dir_.empty()) std::printf("captures and logs kept in %s\n", dir_.c_str());
    }

    // With -displayfd the X server picks a free display itself and writes its number and a newline
    // to the pipe; "99\n" becomes ":99". The parent closes its own write end, or the read would
    // never report end of file should the server die. The non-blocking read end lets the loop keep
    // to its 20 s deadline.
    bool startXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        bs::e2e::SpawnOptions opt;
        opt.keepFd = fds[1];
        const bool started = xserver_.start(
            {xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, opt);
        ::close(fds[1]);
        std::string number;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (started && std::chrono::steady_clock::now() < end && xserver_.running()) {
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n == 1 && c == '\n') break;
            if (n == 1) number += c;
            else if (n == 0) break;
            else std::this_thread::sleep_for(10ms);
        }
        ::close(fds[0]);
        display_ = ":" + number;
        return !number.empty();
    }

    struct Game {
        std::string dir;
        std::string window;
        int captures = 0;
        ChildProcess process;
    };

    /// A game window with its own data and config dirs; `settings` goes into
    /// its settings file.
    Game& startGame(const std::string& name, const std::vector<std::string>& extra, const std::string& settings) {
        Game& g = games_.emplace_back();
        g.dir = dir_ + "/" + name;
        std::filesystem::create_directories(g.dir + "/config/breakshot");
        std::filesystem::create_directories(g.dir + "/captures");
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before the game starts.
        std::ofstream(g.dir + "/config/breakshot/settings.ini") << settings;
        std::vector<std::string> argv{BREAKSHOT_EXE, "--window", "1280x720", "--data-dir", g.dir + "/data",
                                      "--capture-dir", g.dir + "/captures"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        bs::e2e::SpawnOptions opt;
        opt.env = env(g);
        opt.stdoutFile = g.dir + "/game.out";
        opt.stderrFile = g.dir + "/game.err";
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(g.process.start(argv, opt));
        return g;
    }
    std::vector<std::string> env(const Game& g) const {
        return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + g.dir + "/config"};
    }
    std::optional<std::string> tool(const Game& g, std::vector<std::string> args) {
        args.insert(args.begin(), xdotool_);
        return bs::e2e::runTool(args, env(g), g.dir + "/xdotool.out", 10s);
    }
    /// Waits for the first scene, then finds the window by its process.
    bool ready(Game& g) {
        if (!waitFor([&] { return readFile(g.dir + "/game.err").find("scene loaded: LoginSplash") != std::string::npos; },
                     60s))
            return false;
        // --all demands that process id and title both match; by default xdotool accepts either.
        // --sync blocks until a window turns up, bounded by the 10 s limit in tool().
        const auto found = tool(g, {"search", "--sync", "--all", "--pid", std::to_string(g.process.pid()), "--name", "Breakshot"});
        if (!found) return false;
        g.window = found->substr(0, found->find('\n'));
        std::this_thread::sleep_for(500ms);
        return !g.window.empty();
    }
    struct Shot {
        std::string png;
        std::map<std::string, Placed> layout;
    };
    // Each SIGUSR1 asks for one capture, and the counter must keep step with the numbers the game
    // prints. The ".png" in the searched text keeps capture-1 from matching capture-10. The layout
    // is read only after that line has appeared.
    std::optional<Shot> capture(Game& g) {
        const int n = ++g.captures;
        if (!g.process.signal(SIGUSR1)) return std::nullopt;
        const std::string base = g.dir + "/captures/capture-" + std::to_string(n);
        if (!waitFor([&] { return readFile(g.dir + "/game.out").find("captured " + base + ".png") != std::string::npos; },
                     15s))
            return std::nullopt;
        return Shot{base + ".png", parseLayout(readFile(base + ".json"))};
    }
    // The position is relative to the window, but the button events go to whatever lies under the
    // pointer, so the window must be on top. The pauses keep move, press and release apart in
    // time.
    void click(Game& g, Placed at) {
        ASSERT_TRUE(tool(g, {"mousemove", "--window", g.window, std::to_string(std::lround(at.x)),
                             std::to_string(std::lround(at.y))}));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(tool(g, {"mousedown", "1"}));
        std::this_thread::sleep_for(80ms);
        ASSERT_TRUE(tool(g, {"mouseup", "1"}));
    }
    /// From the login screen to the menu by the guest button.
    void playAsGuest(Game& g) {
        ASSERT_TRUE(ready(g)) << readFile(g.dir + "/game.err");
        auto login = capture(g);
        ASSERT_TRUE(login);
        ASSERT_TRUE(login->layout.count("ButtonGuest")) << "no guest button on the login screen";
        ASSERT_TRUE(login->layout.count("InputPlayerName"));
        ASSERT_FALSE(login->layout.count("SplashCanvas"));
        const Png pic = loadPng(login->png);
        ASSERT_EQ(pic.w, 1280);
        std::set<std::uint32_t> colours(pic.px.begin(), pic.px.end());
        EXPECT_GT(colours.size(), 200u) << "the login screen is drawn";
        // The name field is a light box on the dark panel.
        const Placed field = login->layout.at("InputPlayerName");
        // Right of the placeholder, where the box is plain (the panel may be
        // drawn smaller than it is built, to leave the pockets in sight).
        ASSERT_GT(field.w, 100.f) << "the name field is too narrow to type in";
        // 0.35 of the width from the centre stays inside the half width: a field at x = 640 and
        // 300 wide is sampled at 745, short of its right edge at 790.
        const std::uint32_t c = pic.at(static_cast<int>(field.x + 0.35f * field.w), static_cast<int>(field.y));
        EXPECT_GT((c >> 16) & 0xff, 200u) << std::hex << c;
        EXPECT_GT(c & 0xff, 200u) << std::hex << c;

        click(g, login->layout.at("ButtonGuest"));
        std::optional<Shot> menu;
        // Every try takes a fresh capture, since the change of scene takes time. A failed capture
        // counts as not yet, and a picture that still holds the guest button does not pass as the
        // menu.
        ASSERT_TRUE(waitFor(
            [&] {
                std::this_thread::sleep_for(300ms);
                menu = capture(g);
                return menu && menu->layout.count("MenuScript") && !menu->layout.count("ButtonGuest");
            },
            40s))
            << "no menu after the guest button; log:\n"
            << readFile(g.dir + "/game.err");
        EXPECT_TRUE(g.process.running());
    }

    std::string xvfb_, xdotool_, dir_, display_;
    ChildProcess xserver_;
    bs::test::ServerProcess server_;
    // A deque keeps references to its elements valid when another is added at the end, so the
    // first Game& survives the start of the second game.
    std::deque<Game> games_;
};

TEST_F(LoginWindowTest, TwoWindowsSignInAsGuestsOnOneServerByFlagAndBySettingsFile) {
    // One after the other: with no window manager the newest window lies on
    // top, and the clicks go to it.
    Game& byFlag = startGame("flag", {"--server", server_.url()}, "# nothing\n");
    playAsGuest(byFlag);
    // A fatal assertion inside playAsGuest() leaves only that helper, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
    // No --server flag this time: the address can come only from the settings file, and the log
    // check below proves that it was used.
    Game& byFile = startGame("file", {}, "server = " + server_.url() + "\n");
    playAsGuest(byFile);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(byFlag.process.running()) << "the first window still plays";
    for (const Game* g : {&byFlag, &byFile})
        EXPECT_NE(readFile(g->dir + "/game.err").find("online services: " + server_.url()), std::string::npos)
            << g->dir;
}

TEST_F(LoginWindowTest, ABadSettingsFileStopsTheGameBeforeAWindowOpens) {
    Game& g = startGame("bad", {}, "server = gopher://x\n");
    const std::optional<int> code = g.process.wait(30s);
    // wait() gives nothing on a timeout or a death by signal, so a hang or a crash fails here and
    // is not mistaken for the orderly exit with code 2.
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
    EXPECT_NE(readFile(g.dir + "/game.err").find("bad value for server"), std::string::npos);
}

}  // namespace
