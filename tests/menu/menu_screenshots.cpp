// Pictures of the online menu at 1280×720, drawn by the real renderer on an
// offscreen surface: the menu, the cue shop (after a purchase and a cue
// choice), the chat shop, the table selection and the waiting screen of two
// players meeting at a table. Not a test: run it to look at the screens.
//
//   build/tests/menu_screenshots OUTDIR

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "menu/cue_shop_controller.h"
#include "platform/engine/log.h"
#include "platform/frontend/sdl_frontend.h"
#include "tests/menu/menu_player.h"
#include "tests/support/server_process.h"

namespace {

std::unique_ptr<bs::SdlFrontend> frontendFor(bs::Engine& engine) {
    bs::SdlFrontendSettings s;
    s.offscreen = true;
    s.width = 1280;
    s.height = 720;
    std::string error;
    auto f = bs::SdlFrontend::create(s, error);
    if (!f) {
        std::fprintf(stderr, "menu_screenshots: %s\n", error.c_str());
        return nullptr;
    }
    f->attach(engine);
    return f;
}

bool shoot(bs::SdlFrontend& f, bs::test::Player& p, const std::filesystem::path& file) {
    p.frame();
    if (!f.saveScreenshot(file.string())) return false;
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: menu_screenshots OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    bs::test::ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "%s", server.log().c_str());
        return 1;
    }
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("breakshot-menu-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);

    auto a = std::make_unique<bs::test::Player>(server.url(), data / "a", 1);
    auto fa = frontendFor(*a->engine);
    if (!fa || !a->signInToMenu("Ann")) return 1;
    for (int i = 0; i < 10; ++i) a->frame();
    shoot(*fa, *a, out / "menu.png");

    a->menu()->showCueShop();
    auto* c3 = a->findAny("CueOffer3")->getComponent<bs::CueShopController>();
    a->findAny("ButtonCue3")->getComponent<bs::Button>()->click();
    a->runUntil([&] { return !c3->busy(); });
    auto* c1 = a->findAny("CueOffer1")->getComponent<bs::CueShopController>();
    a->findAny("ButtonCue1")->getComponent<bs::Button>()->click();
    a->runUntil([&] { return !c1->busy(); });
    a->findAny("ButtonCue3")->getComponent<bs::Button>()->click();
    a->runUntil([&] { return !c3->busy(); });
    shoot(*fa, *a, out / "cue_shop.png");

    a->menu()->showChatShop();
    shoot(*fa, *a, out / "chat_shop.png");

    a->menu()->backToMenuFromShop();
    a->menu()->showSelectTableScene(false);
    shoot(*fa, *a, out / "tables.png");

    a->menu()->backToMenuFromTableSelect();
    a->findAny("ButtonTable5")->getComponent<bs::Button>()->click();
    shoot(*fa, *a, out / "not_enough_coins.png");
    a->menu()->hideNotEnoughCoins();

    // Two players at one table: the reel stops on the opponent and the
    // stakes go into the pot.
    auto b = std::make_unique<bs::test::Player>(server.url(), data / "b", 2);
    if (!b->signInToMenu("Ben")) return 1;
    a->menu()->startQuickGameTableNumer(1, 1500);
    a->runUntil([&] { return bs::online::OnlineServices::of(*a->engine).rooms().inRoom(); });
    for (int i = 0; i < 30; ++i) a->frame();
    shoot(*fa, *a, out / "waiting_search.png");
    b->menu()->startQuickGameTableNumer(1, 1500);
    a->runUntil([&] {
        b->frame();
        return a->waiting()->startedGame;
    });
    for (int i = 0; i < 10; ++i) {
        a->frame();
        b->frame();
    }
    shoot(*fa, *a, out / "waiting_found.png");
    a->runUntil([&] {
        b->frame();
        return a->waiting()->runningStake() * 2 < 1500 && a->waiting()->runningStake() > 0;
    });
    shoot(*fa, *a, out / "waiting_pot.png");

    b.reset();
    a->engine->setFrontend(nullptr);
    fa.reset();
    a.reset();
    std::filesystem::remove_all(data);
    return 0;
}
