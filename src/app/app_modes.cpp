#include "app/app_modes.h"
#include "app/capture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "match/match_state.h"
#include "match/computer_opponent.h"
#include "platform/engine/engine.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "scenes/scenes.h"

#include "platform/physics/physics.h"
#include "app/break_simulation.h"
#include "app/online_bot.h"
#include "app/window_online.h"
// The parts below are optional in a build (a machine without SDL, a client
// built without the server); the build says which ones it has.
#if defined(BS_HAVE_BS_BOT)
#include "bot/computer_seats.h"
#include "bot/headless_match.h"
#define BS_APP_BOTS 1
#endif
#if defined(BS_HAVE_BS_SERVER)
#include "server/local_server.h"
#define BS_APP_SERVICES 1
#endif
#if defined(BS_HAVE_BS_FRONTEND)
#include "platform/frontend/sdl_audio.h"
#include "platform/frontend/sdl_frontend.h"
#define BS_APP_WINDOW 1
#endif

namespace bs::app {

namespace {

EngineSettings engineSettings(const AppOptions& o, bool headless) {
    EngineSettings es;
    es.fixedDeltaTime = o.fixedStep;
    es.timeScale = o.timeScale;
    es.randomSeed = o.seed;
    es.dataDir = o.dataDir;
    es.screenWidth = o.width;
    es.screenHeight = o.height;
    es.headless = headless;
    return es;
}

/// Sets up a local match the way the menu's buttons do, for --offline and
/// --vs-computer, which skip the menu.
void prepareLocalMatch(Engine& engine, const AppOptions& o) {
    MatchState& gm = MatchState::of(engine);
    gm.tableNumber = 0;
    gm.offlineMode = true;
    gm.roomOwner = true;
    if (o.startIn == StartIn::VsComputer) ComputerOpponent::request(engine, o.level);
}

#ifdef BS_APP_SERVICES
/// With no server configured, the menu's online side plays against the
/// local services: started in this process on 127.0.0.1:7350, or the ones
/// another window already runs there. Returns the services' URL ("" if none).
std::string startLocalServices(const AppOptions& o, server::LocalServer& local) {
    if (!o.server.empty()) return o.server;
    server::Settings s;
    s.dataDir = std::filesystem::path(o.dataDir) / "server";
    s.listenPort = static_cast<std::uint16_t>(o.localPort);
    server::LocalServer::Result r = local.startOrJoin(s);
    if (!r.error.empty()) {
        // Sign-in then finds nobody there and says so on the start screen.
        log::warn("LocalServices", r.error);
        return "http://127.0.0.1:" + std::to_string(o.localPort);
    }
    log::info(r.embedded ? "LocalServicesStarted" : "LocalServicesJoined", r.url);
    return r.url;
}
#endif

#ifdef BS_APP_WINDOW
int runWindow(const AppOptions& o) {
#ifdef BS_APP_SERVICES
    // Only a session that opens on the menu can go online; a direct local
    // match or a screenshot leaves the services alone.
    server::LocalServer localServices;
    std::string onlineUrl = o.server;
    if (o.mode == Mode::Window && o.startIn == StartIn::Menu) onlineUrl = startLocalServices(o, localServices);
#else
    std::string onlineUrl = o.server.empty() && o.mode == Mode::Window ? "http://127.0.0.1:" + std::to_string(o.localPort) : o.server;
#endif
    Engine engine(engineSettings(o, false));
    physics::install(engine, physics::PhysicsSettings{});
    scenes::registerGameScenes(engine);
#ifdef BS_APP_BOTS
    // "Play vs computer" seats the computer player as player 2.
    bot::installComputerOpponentHook(engine);
#endif

    // The capture signal handler goes in before the window opens: a signal
    // that arrives early must not end the game.
    std::unique_ptr<Capture> capture;
    if (!o.captureDir.empty()) capture = std::make_unique<Capture>(o.captureDir);

    SdlFrontendSettings fs;
    fs.width = o.width;
    fs.height = o.height;
    fs.fullscreen = o.fullscreen;
    // Screenshots must show exactly the frames asked for, not whatever vsync
    // lets through.
    fs.vsync = o.mode != Mode::Screenshot;
    std::string error;
    std::unique_ptr<SdlFrontend> frontend = SdlFrontend::create(fs, error);
    if (!frontend) {
        std::fprintf(stderr, "breakshot: %s\n", error.c_str());
        return 1;
    }
    frontend->attach(engine);
    auto audio = std::make_unique<SdlAudio>();
    engine.setAudio(std::move(audio));

    if (o.startIn == StartIn::Menu) {
        // A screenshot goes online only when a server is named.
        if (!onlineUrl.empty()) openOnline(engine, onlineUrl);
        engine.loadScene("LoginSplash");
    } else {
        prepareLocalMatch(engine, o);
        engine.loadScene("GameScene");
    }

    int status = 0;
    if (o.mode == Mode::Screenshot) {
        // Fixed frame time, so a screenshot after N frames shows the same
        // moment on every machine.
        engine.runFrames(std::max(0, o.frames - 1), 1.0f / 60.0f);
        frontend->keepNextFrame();
        engine.runFrames(1, 1.0f / 60.0f);
        if (!frontend->saveScreenshot(o.screenshotFile)) {
            std::fprintf(stderr, "breakshot: could not write the screenshot to '%s'\n", o.screenshotFile.c_str());
            status = 1;
        }
    } else {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        while (!engine.quitRequested()) {
            auto now = Clock::now();
            float dt = std::chrono::duration<float>(now - last).count();
            last = now;
            if (dt > 0.1f) dt = 0.1f;  // a stall (dragging the window) must not fast-forward the table
            // The frame is kept as it is drawn, before the window shows it.
            const bool capturing = capture && capture->requested();
            if (capturing) frontend->keepNextFrame();
            engine.runFrame(dt);
            if (capturing) {
                const std::string png = capture->take(engine);
                if (frontend->saveScreenshot(png)) std::printf("captured %s\n", png.c_str());
                std::fflush(stdout);
            }
        }
    }
    engine.keyValueStore().save();
    engine.setFrontend(nullptr);
    return status;
}
#endif

}  // namespace

int runMode(const AppOptions& opts) {
    switch (opts.mode) {
        case Mode::SimulateBreak:
            return runBreakSimulation(*opts.seed, std::cout);
        case Mode::OfflineBots:
#ifdef BS_APP_BOTS
            return runOfflineBotMatches(opts.botMatches, opts.seed.value_or(1), opts.table, opts.level, std::cout);
#else
            break;
#endif
        case Mode::OnlineBot:
#if defined(BS_HAVE_BS_ONLINE) && defined(BS_HAVE_BS_BOT)
            return runOnlineBot(opts, std::cout);
#else
            break;
#endif
        case Mode::Window:
        case Mode::Screenshot:
#ifdef BS_APP_WINDOW
            return runWindow(opts);
#else
            break;
#endif
        default:
            break;
    }
    std::fprintf(stderr, "breakshot: this mode is not part of this build\n");
    return 1;
}

}  // namespace bs::app
