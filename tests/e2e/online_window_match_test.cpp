// Two real game windows against one real breakshot-server, each on its own
// private X server (so neither lies on top of the other): both sign in as
// guests by mouse, choose table 1 in the menu and meet in a match; the one
// who opened the room breaks by pulling the power handle with the mouse, and
// the rack breaks in both windows.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using bs::e2e::ChildProcess;
using bs::e2e::readFile;

// Drives the games purely from outside: mouse input goes in through xdotool, and state comes back
// from their logs and from the JSON layout written for each SIGUSR1. A Game record carries one
// player's display, window id and capture counter, so the helpers work on either player. The order
// matters: startGame fills in the display, ready then finds the window, and only after that can
// the mouse helpers aim at it. Nearly every step polls through waitFor, and the result is judged
// by comparing ball positions captured before and after the shot.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The predicate runs before the clock is checked, so it is tried at least once. A slow
    // predicate can overrun the timeout, because the deadline is only looked at between tries.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct Placed {
    float x = 0, y = 0;
};
using Layout = std::map<std::string, Placed>;

Layout parseLayout(const std::string& text) {
    Layout out;
    // With exceptions switched off, empty or malformed text yields a discarded value. That is not
    // an array, so the caller gets an empty layout.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return out;
    // A repeated name keeps its first position, since emplace does not overwrite.
    for (const auto& o : j) out.emplace(o.value("name", std::string()), Placed{o.value("x", 0.f), o.value("y", 0.f)});
    return out;
}

float moved(const Layout& a, const Layout& b, const std::string& name) {
    auto i = a.find(name), k = b.find(name);
    // A name absent from either layout gives -1, which no real distance can equal, so it never
    // passes a threshold of -1 or more.
    if (i == a.end() || k == b.end()) return -1.f;
    return std::hypot(i->second.x - k->second.x, i->second.y - k->second.y);
}

// Counts the balls that moved strictly further than byPixels. Comparing a layout with itself at -1
// counts the balls present: a present ball gives 0 > -1, a missing one -1 > -1, which is false.
int ballsMoved(const Layout& a, const Layout& b, float byPixels) {
    int n = 0;
    for (int k = 1; k <= 15; ++k) n += moved(a, b, "Ball" + std::to_string(k)) > byPixels;
    return n;
}

class OnlineWindowMatchTest : public ::testing::Test {
protected:
    struct Game {
        std::string name, dir, display, window;
        int captures = 0;
        ChildProcess xserver;
        ChildProcess process;
    };

    void SetUp() override {
        xvfb_ = bs::e2e::findOnPath("Xvfb");
        xdotool_ = bs::e2e::findOnPath("xdotool");
        if (xvfb_.empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/breakshot-online-window-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(server_.start()) << server_.log();
    }
    void TearDown() override {
        // Each game stops before its X server, so it does not lose its display while still
        // running.
        for (auto& g : games_) {
            g.process.stop();
            g.xserver.stop();
        }
        // dir_ is still empty when SetUp skipped the test, and then there is nothing to remove or
        // report.
        if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_);
        else if (!dir_.empty()) std::printf("captures and logs kept in %s\n", dir_.c_str());
    }

    bool startXServer(Game& g) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        bs::e2e::SpawnOptions opt;
        // Xvfb writes its display number to this descriptor, so it has to stay open in the child.
        opt.keepFd = fds[1];
        const bool started = g.xserver.start(
            {xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, opt);
        ::close(fds[1]);
        std::string number;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (started && std::chrono::steady_clock::now() < end && g.xserver.running()) {
            char c;
            // The read does not block: 1 is a character, 0 means the write end is closed, and -1
            // is treated as nothing there yet. The parent closed its own copy of the write end
            // above; otherwise 0 could never come. Reading "7" and a newline gives display ":7".
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n == 1 && c == '\n') break;
            if (n == 1) number += c;
            else if (n == 0) break;
            else std::this_thread::sleep_for(10ms);
        }
        ::close(fds[0]);
        g.display = ":" + number;
        return !number.empty();
    }

    Game& startGame(const std::string& name) {
        Game& g = games_.emplace_back();
        g.name = name;
        g.dir = dir_ + "/" + name;
        std::filesystem::create_directories(g.dir + "/config/breakshot");
        std::filesystem::create_directories(g.dir + "/captures");
        std::ofstream(g.dir + "/config/breakshot/settings.ini") << "# nothing\n";
        // EXPECT is used because ASSERT cannot return from a function with a result. A failed
        // start is recorded here, and the test goes on until ready.
        EXPECT_TRUE(startXServer(g));
        const std::vector<std::string> argv{BREAKSHOT_EXE,  "--window",      "1280x720",          "--data-dir",
                                            g.dir + "/data", "--capture-dir", g.dir + "/captures", "--server",
                                            server_.url()};
        bs::e2e::SpawnOptions opt;
        opt.env = env(g);
        opt.stdoutFile = g.dir + "/game.out";
        opt.stderrFile = g.dir + "/game.err";
        EXPECT_TRUE(g.process.start(argv, opt));
        return g;
    }
    // The game and xdotool share this environment, which keeps the mouse events on that game's own
    // display.
    std::vector<std::string> env(const Game& g) const {
        return {"DISPLAY=" + g.display, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + g.dir + "/config"};
    }
    std::optional<std::string> tool(const Game& g, std::vector<std::string> args) {
        args.insert(args.begin(), xdotool_);
        return bs::e2e::runTool(args, env(g), g.dir + "/xdotool.out", 10s);
    }
    bool ready(Game& g) {
        // SIGUSR1 ends a process that has not installed a handler, so no capture may be asked for
        // before the first scene is announced.
        if (!waitFor([&] { return readFile(g.dir + "/game.err").find("scene loaded: LoginSplash") != std::string::npos; },
                     60s))
            return false;
        // --all demands that both the pid and the name match; by default xdotool accepts either.
        const auto found =
            tool(g, {"search", "--sync", "--all", "--pid", std::to_string(g.process.pid()), "--name", "Breakshot"});
        if (!found) return false;
        g.window = found->substr(0, found->find('\n'));
        std::this_thread::sleep_for(500ms);
        return !g.window.empty();
    }
    std::optional<Layout> capture(Game& g) {
        // This counter has to keep step with the number the game puts in its file names. The first
        // capture is 1, and a request that times out still uses up its number.
        const int n = ++g.captures;
        if (!g.process.signal(SIGUSR1)) return std::nullopt;
        const std::string base = g.dir + "/captures/capture-" + std::to_string(n);
        // Including ".png" in the search keeps capture-1 from matching the line for capture-10.
        if (!waitFor([&] { return readFile(g.dir + "/game.out").find("captured " + base + ".png") != std::string::npos; },
                     15s))
            return std::nullopt;
        return parseLayout(readFile(base + ".json"));
    }
    /// Captures until one holds every name of `names`.
    std::optional<Layout> waitForOnScreen(Game& g, const std::vector<std::string>& names,
                                          std::chrono::seconds limit = 40s) {
        std::optional<Layout> shot;
        const bool seen = waitFor(
            [&] {
                std::this_thread::sleep_for(300ms);
                shot = capture(g);
                if (!shot) return false;
                for (const std::string& n : names)
                    if (!shot->count(n)) return false;
                return true;
            },
            limit);
        // A last capture that lacks some of the names is dropped, so callers may use at() on the
        // names they asked for.
        return seen ? shot : std::nullopt;
    }
    void moveTo(Game& g, float x, float y) {
        ASSERT_TRUE(tool(g, {"mousemove", "--window", g.window, std::to_string(std::lround(x)),
                             std::to_string(std::lround(y))}));
    }
    // Acts wherever the pointer is, so moveTo has to come first.
    void button(Game& g, bool down) { ASSERT_TRUE(tool(g, {down ? "mousedown" : "mouseup", "1"})); }
    void click(Game& g, Placed at) {
        moveTo(g, at.x, at.y);
        std::this_thread::sleep_for(100ms);
        button(g, true);
        std::this_thread::sleep_for(80ms);
        button(g, false);
    }
    /// Clicks the button `name` once it is on the screen.
    void clickWhenShown(Game& g, const std::string& name) {
        const auto shot = waitForOnScreen(g, {name});
        ASSERT_TRUE(shot) << g.name << ": no " << name << "; log:\n" << readFile(g.dir + "/game.err");
        click(g, shot->at(name));
    }
    /// From the login screen by the guest button to the tables of the online menu.
    void toTheTables(Game& g) {
        ASSERT_TRUE(ready(g)) << readFile(g.dir + "/game.err");
        // An ASSERT inside a helper returns only from that helper; this wrapper makes its failure
        // stop the caller too.
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(g, "ButtonGuest"));
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(g, "ButtonPlayOnline"));
        ASSERT_TRUE(waitForOnScreen(g, {"ButtonTable1"})) << g.name << ": no tables";
    }
    // The log keeps old lines, so this stays true once the match scene has loaded.
    bool inMatch(const Game& g) const {
        return readFile(g.dir + "/game.err").find("scene loaded: GameScene") != std::string::npos;
    }

    std::string xvfb_, xdotool_, dir_;
    bs::test::ServerProcess server_;
    // A deque keeps references to its elements valid as it grows at the end; the test holds one to
    // the first game while adding the second.
    std::deque<Game> games_;
};

TEST_F(OnlineWindowMatchTest, TwoWindowsMeetAtTableOneAndTheBreakerBreaksByMouse) {
    Game& ann = startGame("ann");
    Game& bob = startGame("bob");
    ASSERT_NO_FATAL_FAILURE(toTheTables(ann));
    ASSERT_NO_FATAL_FAILURE(toTheTables(bob));

    // Ann chooses the table first and opens the room; Bob's search finds it.
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(ann, "ButtonTable1"));
    // Without this wait Bob's click could reach the server first, and the power control is later
    // looked for on Ann's side.
    ASSERT_TRUE(waitFor([&] { return readFile(ann.dir + "/game.err").find("room created") != std::string::npos; },
                        30s))
        << readFile(ann.dir + "/game.err");
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(bob, "ButtonTable1"));
    ASSERT_TRUE(waitFor([&] { return inMatch(ann) && inMatch(bob); }, 90s))
        << "ann:\n" << readFile(ann.dir + "/game.err") << "\nbob:\n" << readFile(bob.dir + "/game.err");

    // The owner breaks: the power control is Ann's. Bob's table has the rack too.
    const auto a0 = waitForOnScreen(ann, {"PowerHandle", "PowerEnd", "WhiteBall", "Ball1", "Ball15"});
    ASSERT_TRUE(a0) << "ann's match shows no power control";
    const auto b0 = waitForOnScreen(bob, {"WhiteBall", "Ball1", "Ball15"});
    ASSERT_TRUE(b0) << "bob's match shows no rack";
    ASSERT_EQ(ballsMoved(*a0, *a0, -1.f), 15);
    ASSERT_EQ(ballsMoved(*b0, *b0, -1.f), 15);

    // A player's pull, as in the offline window test.
    const Placed handle = a0->at("PowerHandle"), end = a0->at("PowerEnd");
    ASSERT_GT(end.y, handle.y + 100.f);
    moveTo(ann, handle.x, handle.y);
    std::this_thread::sleep_for(150ms);
    button(ann, true);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // Moves in equal steps to 20 pixels past the full-power mark. With the handle at 200 and
        // the mark at 400, the first step goes to about 218 and the twelfth to 420.
        moveTo(ann, handle.x, handle.y + (end.y + 20.f - handle.y) * i / steps);
        std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(200ms);
    button(ann, false);

    // The rack breaks on Ann's table, and Bob's replay breaks it on his.
    for (Game* g : {&ann, &bob}) {
        const Layout& before = g == &ann ? *a0 : *b0;
        std::optional<Layout> after;
        const bool broke = waitFor(
            [&] {
                std::this_thread::sleep_for(400ms);
                after = capture(*g);
                // Balls missing from the new capture count as not moved, so eight others must have
                // travelled over 10 pixels.
                return after && moved(before, *after, "WhiteBall") > 20.f && ballsMoved(before, *after, 10.f) >= 8;
            },
            20s);
        // EXPECT lets Bob's window be checked even when Ann's fails.
        EXPECT_TRUE(broke) << g->name << ": the rack did not break; log:\n" << readFile(g->dir + "/game.err");
        EXPECT_TRUE(g->process.running()) << g->name;
    }
}

}  // namespace
