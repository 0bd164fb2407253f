// The game in a real window: the program runs on a private X server, a person
// is played by real mouse events (press the power handle, pull it down, let
// go), and the screen is read back through the program's own captures.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "table/table_geometry.h"

namespace {

using namespace std::chrono_literals;
using bs::e2e::ChildProcess;
using bs::e2e::readFile;

// ---- Pictures ---------------------------------------------------------------------

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB per pixel, rows top to bottom

    bool empty() const { return px.empty(); }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Picture loadPng(const std::string& path) {
    Picture p;
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return p;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return p;
    p.w = s->w;
    p.h = s->h;
    p.px.resize(static_cast<size_t>(p.w) * p.h);
    for (int y = 0; y < p.h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < p.w; ++x)
            p.px[static_cast<size_t>(y) * p.w + x] = uint32_t(row[4 * x]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2];
    }
    SDL_FreeSurface(s);
    return p;
}

size_t distinctColours(const Picture& p) {
    std::set<uint32_t> seen(p.px.begin(), p.px.end());
    return seen.size();
}

struct Box {
    int x0, y0, x1, y1;  // pixels, [x0, x1) × [y0, y1)
};

/// Share of the pixels in `box` whose colour differs clearly between `a` and `b`.
double changedShare(const Picture& a, const Picture& b, Box box) {
    box.x0 = std::clamp(box.x0, 0, a.w);
    box.x1 = std::clamp(box.x1, 0, a.w);
    box.y0 = std::clamp(box.y0, 0, a.h);
    box.y1 = std::clamp(box.y1, 0, a.h);
    long changed = 0, total = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            const int d = std::abs(int(p >> 16) - int(q >> 16)) + std::abs(int((p >> 8) & 0xFF) - int((q >> 8) & 0xFF)) +
                          std::abs(int(p & 0xFF) - int(q & 0xFF));
            changed += d > 48;
            ++total;
        }
    return total ? double(changed) / double(total) : 0.0;
}

// ---- Layout of a capture ------------------------------------------------------------

struct Placed {
    float x = 0, y = 0, w = 0, h = 0;  // centre and size, pixels
    bool ui = false;
};

using Layout = std::map<std::string, Placed>;

Layout parseLayout(const std::string& text) {
    Layout out;
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return out;
    for (const auto& o : j) {
        Placed p;
        p.x = o.value("x", 0.f);
        p.y = o.value("y", 0.f);
        p.w = o.value("w", 0.f);
        p.h = o.value("h", 0.f);
        p.ui = o.value("ui", false);
        out.emplace(o.value("name", std::string()), p);  // the first of a name wins
    }
    return out;
}

// ---- The game on a private X server -------------------------------------------------

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = bs::e2e::findOnPath("Xvfb");
        xdotool_ = bs::e2e::findOnPath("xdotool");
        if (xvfb_.empty() || xdotool_.empty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both); the window test needs them";
        char tmpl[] = "/tmp/breakshot-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/data");
        std::filesystem::create_directories(dir_ + "/captures");
        ASSERT_TRUE(startXServer()) << "Xvfb did not come up";
    }

    void TearDown() override {
        game_.stop();
        xserver_.stop();
        if (dir_.empty()) return;
        // Kept for a look when something failed, or when asked to.
        if (!HasFailure() && !std::getenv("BREAKSHOT_E2E_KEEP")) std::filesystem::remove_all(dir_);
        else std::printf("captures and logs kept in %s\n", dir_.c_str());
    }

    /// Xvfb on the first free display; it writes the number it took to a pipe.
    bool startXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        bs::e2e::SpawnOptions opt;
        opt.keepFd = fds[1];
        opt.stderrFile = dir_ + "/xvfb.log";
        const bool started = xserver_.start(
            {xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "2560x2560x24", "-nolisten", "tcp"}, opt);
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        const auto end = std::chrono::steady_clock::now() + 20s;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < end && xserver_.running()) {
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n == 1) {
                if (c == '\n') break;
                number += c;
            } else if (n == 0) {
                break;
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        ::close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }

    std::vector<std::string> childEnv() const {
        return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy"};
    }

    /// Starts the game with `extraArgs` and waits for its window and scene.
    void startGame(const std::vector<std::string>& extraArgs, const std::string& readyScene,
                   const std::string& windowSize = "1280x720") {
        std::vector<std::string> argv{BREAKSHOT_EXE, "--window", windowSize, "--data-dir", dir_ + "/data",
                                      "--capture-dir", dir_ + "/captures"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        bs::e2e::SpawnOptions opt;
        opt.env = childEnv();
        opt.stdoutFile = dir_ + "/game.out";
        opt.stderrFile = dir_ + "/game.err";
        ASSERT_TRUE(game_.start(argv, opt));

        const auto found = tool({"search", "--sync", "--name", "Breakshot"}, 30s);
        ASSERT_TRUE(found) << "the game window did not appear; log:\n" << readFile(dir_ + "/game.err");
        window_ = firstLine(*found);
        ASSERT_FALSE(window_.empty());
        // The capture signal is only safe once the program is in its frame
        // loop; it says so by announcing the first scene.
        ASSERT_TRUE(waitFor([&] { return readFile(dir_ + "/game.err").find("scene loaded: " + readyScene) != std::string::npos; },
                            60s))
            << "scene " << readyScene << " never loaded; log:\n" << readFile(dir_ + "/game.err");
        std::this_thread::sleep_for(500ms);
    }

    /// Asks the running game for a capture and waits for it.
    struct Shot {
        Picture picture;
        Layout layout;
    };
    std::optional<Shot> capture() {
        const int n = ++captures_;
        if (!game_.signal(SIGUSR1)) {
            ADD_FAILURE() << "the game is not running (signal " << game_.termSignal() << ")";
            return std::nullopt;
        }
        const std::string png = dir_ + "/captures/capture-" + std::to_string(n) + ".png";
        const bool ok = waitFor([&] { return readFile(dir_ + "/game.out").find("captured " + png) != std::string::npos; }, 15s);
        if (!ok) {
            ADD_FAILURE() << "no capture " << n << "; log:\n" << readFile(dir_ + "/game.err");
            return std::nullopt;
        }
        Shot s{loadPng(png), parseLayout(readFile(dir_ + "/captures/capture-" + std::to_string(n) + ".json"))};
        if (s.picture.empty()) ADD_FAILURE() << "unreadable capture " << png << ": " << IMG_GetError();
        return s;
    }

    /// Asks for a run of consecutive frames (SIGUSR2 starts and ends it) and
    /// returns them in order; at least `frames` of them.
    std::vector<Shot> captureRun(int frames) {
        std::vector<Shot> out;
        const int first = captures_ + 1;
        if (!game_.signal(SIGUSR2)) {
            ADD_FAILURE() << "the game is not running";
            return out;
        }
        auto pngOf = [&](int n) { return dir_ + "/captures/capture-" + std::to_string(n) + ".png"; };
        const bool ok = waitFor(
            [&] { return readFile(dir_ + "/game.out").find("captured " + pngOf(first + frames - 1)) != std::string::npos; },
            60s);
        game_.signal(SIGUSR2);
        if (!ok) {
            ADD_FAILURE() << "the run of captures stopped short; log:\n" << readFile(dir_ + "/game.err");
            return out;
        }
        // Let the run end, then take what it wrote.
        std::this_thread::sleep_for(500ms);
        const std::string printed = readFile(dir_ + "/game.out");
        for (int n = first; printed.find("captured " + pngOf(n) + "\n") != std::string::npos; ++n) {
            out.push_back({loadPng(pngOf(n)),
                           parseLayout(readFile(dir_ + "/captures/capture-" + std::to_string(n) + ".json"))});
            captures_ = n;
        }
        return out;
    }

    std::optional<std::string> tool(std::vector<std::string> args, std::chrono::milliseconds timeout = 10s) {
        args.insert(args.begin(), xdotool_);
        return bs::e2e::runTool(args, childEnv(), dir_ + "/xdotool.out", timeout);
    }

    /// Real pointer events: move to (x, y) in window pixels.
    void moveTo(float x, float y) {
        ASSERT_TRUE(tool({"mousemove", "--window", window_, std::to_string(std::lround(x)), std::to_string(std::lround(y))}));
    }
    void button(bool down) { ASSERT_TRUE(tool({down ? "mousedown" : "mouseup", "1"})); }
    void click(float x, float y) {
        moveTo(x, y);
        std::this_thread::sleep_for(100ms);
        button(true);
        std::this_thread::sleep_for(80ms);
        button(false);
    }

    template <class Pred>
    static bool waitFor(Pred pred, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

    std::string xvfb_, xdotool_, dir_, display_, window_;
    ChildProcess xserver_;
    ChildProcess game_;
    int captures_ = 0;
};

const Placed* find(const Layout& l, const std::string& name) {
    auto it = l.find(name);
    return it == l.end() ? nullptr : &it->second;
}

float moved(const Layout& a, const Layout& b, const std::string& name) {
    const Placed* p = find(a, name);
    const Placed* q = find(b, name);
    if (!p || !q) return 0.f;
    return std::hypot(p->x - q->x, p->y - q->y);
}

int ballsMoved(const Layout& a, const Layout& b, float byPixels) {
    int n = 0;
    for (int k = 1; k <= 15; ++k) n += moved(a, b, "Ball" + std::to_string(k)) > byPixels;
    return n;
}

TEST_F(GameWindowTest, PullingThePowerHandleWithTheMouseBreaksTheRack) {
    startGame({"--offline"}, "GameScene");
    if (HasFatalFailure()) return;

    auto before = capture();
    ASSERT_TRUE(before);
    EXPECT_GT(distinctColours(before->picture), 2000u) << "the first frame looks blank";
    const Layout& l0 = before->layout;
    const Placed* handle = find(l0, "PowerHandle");
    const Placed* end = find(l0, "PowerEnd");
    const Placed* white = find(l0, "WhiteBall");
    const Placed* pot1 = find(l0, "Pot1");
    const Placed* pot3 = find(l0, "Pot3");
    ASSERT_TRUE(handle && end && white && pot1 && pot3) << "the capture lacks the power control, the cue ball or pockets";
    ASSERT_GT(end->y, handle->y + 100.f) << "the handle's full-pull mark should lie well below it";
    ASSERT_EQ(ballsMoved(l0, l0, -1.f), 15) << "all 15 object balls should be in the capture";

    // A player's pull: press on the handle, drag it down past full power in
    // small steps, hold a moment, let go.
    moveTo(handle->x, handle->y);
    std::this_thread::sleep_for(150ms);
    button(true);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        moveTo(handle->x, handle->y + (end->y + 20.f - handle->y) * i / steps);
        std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(200ms);
    button(false);

    // The balls take a moment to spread; wait until most of the rack has.
    std::optional<Shot> after;
    const bool broke = waitFor(
        [&] {
            std::this_thread::sleep_for(400ms);
            after = capture();
            return after && moved(l0, after->layout, "WhiteBall") > 20.f && ballsMoved(l0, after->layout, 10.f) >= 8;
        },
        15s);
    ASSERT_TRUE(after);
    ASSERT_TRUE(broke) << "the rack did not break: cue ball moved " << moved(l0, after->layout, "WhiteBall")
                       << " px, " << ballsMoved(l0, after->layout, 10.f) << " balls moved";
    ASSERT_TRUE(game_.running()) << "the game ended during the shot";
    EXPECT_GT(distinctColours(after->picture), 2000u) << "the frame after the shot looks blank";
    ASSERT_EQ(after->picture.w, before->picture.w);
    ASSERT_EQ(after->picture.h, before->picture.h);

    // The picture changed where the balls were: around the cue ball's start
    // and over the rack. Pixels per world unit from the corner pockets.
    const float ppu = std::fabs(pot3->x - pot1->x) /
                      std::fabs(bs::table::kPockets[2].centre.x - bs::table::kPockets[0].centre.x);
    const int r = static_cast<int>(bs::table::kBallRadius * ppu);
    ASSERT_GT(r, 3);
    const Box cueBox{int(white->x) - r, int(white->y) - r, int(white->x) + r, int(white->y) + r};
    Box rack{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (int k = 1; k <= 15; ++k) {
        const Placed* b = find(l0, "Ball" + std::to_string(k));
        rack = {std::min(rack.x0, int(b->x) - r), std::min(rack.y0, int(b->y) - r), std::max(rack.x1, int(b->x) + r),
                std::max(rack.y1, int(b->y) + r)};
    }
    EXPECT_GT(changedShare(before->picture, after->picture, cueBox), 0.4) << "the cue ball's start looks the same";
    EXPECT_GT(changedShare(before->picture, after->picture, rack), 0.25) << "the rack looks the same";

    // A part of the screen the shot has nothing to do with stays put.
    if (const Placed* prize = find(l0, "PrizePanel")) {
        const Box box{int(prize->x - prize->w / 2), int(prize->y - prize->h / 2), int(prize->x + prize->w / 2),
                      int(prize->y + prize->h / 2)};
        EXPECT_LT(changedShare(before->picture, after->picture, box), 0.02) << "the prize panel changed";
    }
}

TEST_F(GameWindowTest, MouseClicksLeadFromTheStartScreenToAMatch) {
    startGame({}, "LoginSplash");
    if (HasFatalFailure()) return;

    // The start screen's play button, then the menu's offline button.
    auto start = capture();
    ASSERT_TRUE(start);
    const Placed* play = find(start->layout, "ButtonContinue");
    ASSERT_TRUE(play && play->ui) << "no play button on the start screen";
    click(play->x, play->y);

    std::optional<Shot> menu;
    ASSERT_TRUE(waitFor(
        [&] {
            std::this_thread::sleep_for(300ms);
            menu = capture();
            return menu && find(menu->layout, "ButtonPlayOffline");
        },
        20s))
        << "the menu did not open";
    EXPECT_GT(distinctColours(menu->picture), 500u);
    const Placed* offline = find(menu->layout, "ButtonPlayOffline");
    ASSERT_TRUE(offline->ui);
    click(offline->x, offline->y);

    std::optional<Shot> match;
    ASSERT_TRUE(waitFor(
        [&] {
            std::this_thread::sleep_for(300ms);
            match = capture();
            return match && find(match->layout, "WhiteBall") && find(match->layout, "PowerHandle");
        },
        30s))
        << "the match did not start";
    EXPECT_EQ(ballsMoved(match->layout, match->layout, -1.f), 15);
    EXPECT_GT(distinctColours(match->picture), 2000u);
    EXPECT_TRUE(game_.running());
}


// ---- The turn clock's ring ------------------------------------------------------------

/// Pixels of the ring's green in the band between the avatar picture and the
/// ring's outer edge of the clock placed at `p`.
int ringPixels(const Picture& pic, const Placed& p) {
    int n = 0;
    const float outer = p.w * 0.5f, inner = outer * (88.0f / 112.0f);
    for (int y = int(p.y - outer); y <= int(p.y + outer); ++y)
        for (int x = int(p.x - outer); x <= int(p.x + outer); ++x) {
            if (x < 0 || y < 0 || x >= pic.w || y >= pic.h) continue;
            const float d = std::hypot(x + 0.5f - p.x, y + 0.5f - p.y);
            if (d < inner || d > outer) continue;
            const uint32_t c = pic.at(x, y);
            const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            n += g > 150 && g > r + 70 && g > b + 50;
        }
    return n;
}

// At 1280x720 the ring once vanished in most frames: a point of its fan on
// the rect's edge got a texture coordinate a rounding below 0, and the
// renderer refused the whole fan.
class GameWindowRingTest : public GameWindowTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(GameWindowRingTest, AtTheBreakOneRingRunsOnTheBreakersSideInEveryFrame) {
    const auto [w, h] = GetParam();
    startGame({"--offline"}, "GameScene", std::to_string(w) + "x" + std::to_string(h));
    if (HasFatalFailure()) return;
    const std::vector<Shot> frames = captureRun(40);
    ASSERT_GE(frames.size(), 40u);
    int full = 0;  // the ring's pixels in the first frame, the whole ring nearly
    for (size_t i = 0; i < frames.size(); ++i) {
        const Shot& f = frames[i];
        ASSERT_EQ(f.picture.w, w);
        ASSERT_EQ(f.picture.h, h);
        const Placed* c1 = find(f.layout, "AvatarClock1");
        const Placed* c2 = find(f.layout, "AvatarClock2");
        ASSERT_TRUE(c1 && c2) << "frame " << i << " lacks the clocks";
        const int on1 = ringPixels(f.picture, *c1), on2 = ringPixels(f.picture, *c2);
        if (i == 0) full = on1;
        EXPECT_GT(on1, 200) << "frame " << i << ": the breaker's ring is missing";
        EXPECT_GT(on1, full / 2) << "frame " << i << ": the breaker's ring lost most of itself at once";
        EXPECT_LT(on2, 20) << "frame " << i << ": a ring shows on the side that waits";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GameWindowRingTest, ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// ---- Window shapes ----------------------------------------------------------------------

struct WindowShape {
    int w, h;
};

class GameWindowShapeTest : public GameWindowTest, public ::testing::WithParamInterface<WindowShape> {};

TEST_P(GameWindowShapeTest, TheMatchFillsTheWindowWithTheTableAlongItsLongSide) {
    const WindowShape s = GetParam();
    startGame({"--offline"}, "GameScene", std::to_string(s.w) + "x" + std::to_string(s.h));
    if (HasFatalFailure()) return;
    auto shot = capture();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->picture.w, s.w);
    ASSERT_EQ(shot->picture.h, s.h);
    EXPECT_GT(distinctColours(shot->picture), 2000u);
    const Placed* pot1 = find(shot->layout, "Pot1");
    const Placed* pot3 = find(shot->layout, "Pot3");
    const Placed* clock = find(shot->layout, "AvatarClock1");
    ASSERT_TRUE(pot1 && pot3 && clock);
    // Pockets 1 and 3 are the ends of one long cushion.
    const bool tall = s.h > s.w;
    const float along = tall ? std::fabs(pot3->y - pot1->y) : std::fabs(pot3->x - pot1->x);
    const float across = tall ? std::fabs(pot3->x - pot1->x) : std::fabs(pot3->y - pot1->y);
    EXPECT_GT(along, 0.4f * std::max(s.w, s.h)) << "the table is small or lies across the window";
    EXPECT_LT(across, 2.0f) << "the table lies askew";
    for (int k = 1; k <= 6; ++k) {
        const Placed* pot = find(shot->layout, "Pot" + std::to_string(k));
        ASSERT_TRUE(pot);
        EXPECT_TRUE(pot->x > 0 && pot->x < s.w && pot->y > clock->y + clock->h * 0.5f && pot->y < s.h)
            << "pocket " << k << " off the window or under the top bar at " << pot->x << "," << pot->y;
    }
    // The layout is in the picture's pixels; the capture is the whole window,
    // bars beside a picture too wide for the game included.
    // (Wider than 12:5 the picture is drawn 12:5 between bars.)
    const Placed* middle = find(shot->layout, "PrizePanel");  // top centre of the picture
    ASSERT_TRUE(middle && middle->ui);
    Placed ring = *clock;
    ring.x += (float(shot->picture.w) - middle->x * 2.f) * 0.5f;
    EXPECT_GT(ringPixels(shot->picture, ring), 200) << "the breaker's ring is missing";
    // Up to 12:5 (the widest phones and monitors) the picture is the whole
    // window: the top bar's avatars reach both of its edges.
    if (float(s.w) / float(s.h) <= 12.f / 5.f + 1e-3f) {
        const Placed* other = find(shot->layout, "AvatarClock2");
        ASSERT_TRUE(other);
        EXPECT_NEAR(middle->x, s.w * 0.5f, 1.f) << "the picture is not the window's width";
        EXPECT_LT(clock->x - clock->w * 0.5f, 40.f) << "bars left of the picture";
        EXPECT_GT(other->x + other->w * 0.5f, s.w - 40.f) << "bars right of the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GameWindowShapeTest,
                         ::testing::Values(WindowShape{1280, 720}, WindowShape{720, 1280}, WindowShape{1920, 1080},
                                           WindowShape{2560, 1080}, WindowShape{2400, 1080}, WindowShape{1080, 2520},
                                           WindowShape{2000, 720}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

}  // namespace
