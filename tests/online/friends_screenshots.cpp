// Pictures of the friends screen and the challenge dialog at 1280×720,
// drawn by the real renderer on an offscreen surface: Ann's friends (Bob
// online, Cyd signed out), the question before removing Cyd, and the dialog
// on Bob's menu when Ann challenges him; and a match of two strangers with
// the add-friend button under the opponent's picture. Not a test: run it to
// look at the screens.
//
//   build/tests/friends_screenshots OUTDIR

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "menu/friends_menu.h"
#include "online/online_chat.h"
#include "platform/frontend/sdl_frontend.h"
#include "tests/menu/menu_player.h"
#include "tests/support/server_process.h"

namespace {

// Plays several clients in one process against a server it starts itself, and writes four PNG
// files into OUTDIR. A frontend is attached only to the engine about to be drawn, and is detached
// before it is destroyed. Waits that depend on two players run the frames of both, or the other
// side would stand still. The exit code is 2 for wrong usage, 1 when the server, a sign-in or a
// frontend fails, and 0 at the end.
std::unique_ptr<bs::SdlFrontend> frontendFor(bs::Engine& engine) {
    bs::SdlFrontendSettings s;
    s.offscreen = true;
    s.width = 1280;
    s.height = 720;
    std::string error;
    auto f = bs::SdlFrontend::create(s, error);
    if (!f) {
        std::fprintf(stderr, "friends_screenshots: %s\n", error.c_str());
        return nullptr;
    }
    f->attach(engine);
    return f;
}

// Twenty frames run first so that recent changes reach the picture. The path is printed only after
// a successful save, so the output lists the files really written.
bool shoot(bs::SdlFrontend& f, bs::test::Player& p, const std::filesystem::path& file) {
    for (int i = 0; i < 20; ++i) p.frame();
    if (!f.saveScreenshot(file.string())) return false;
    std::printf("%s\n", file.c_str());
    return true;
}

// A player whose chat object does not exist yet counts as not connected, so this can be polled
// from the first frame on.
bool chatUp(bs::test::Player& p) {
    auto* c = p.engine->findObjectOfType<bs::online::OnlineChat>(true);
    return c && c->online();
}

// Friendship is added in both directions, one request after the other, each sent from the adding
// player's own engine. An error sets the flag as well as a success does, so a refused request ends
// the wait at once.
void befriend(bs::test::Player& a, bs::test::Player& b) {
    for (auto [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        bool done = false;
        bs::online::OnlineServices::of(*x->engine).backend().addFriend(
            y->session->backendPlayerId, [&] { done = true; }, [&](const bs::services::BackendError&) { done = true; });
        x->runUntil([&] { return done; });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: friends_screenshots OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    bs::test::ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "%s", server.log().c_str());
        return 1;
    }
    // The process id keeps runs side by side apart, and clearing the directory first means that no
    // player starts with data left by an earlier run.
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("breakshot-friends-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);

    auto a = std::make_unique<bs::test::Player>(server.url(), data / "a", 1);
    auto b = std::make_unique<bs::test::Player>(server.url(), data / "b", 2);
    auto c = std::make_unique<bs::test::Player>(server.url(), data / "c", 3);
    if (!a->signInToMenu("Ann") || !b->signInToMenu("Bob") || !c->signInToMenu("Cyd")) return 1;
    auto fa = frontendFor(*a->engine);
    if (!fa) return 1;
    for (auto* p : {a.get(), b.get(), c.get()}) p->runUntil([&] { return chatUp(*p); });
    befriend(*a, *b);
    befriend(*a, *c);
    // Only now, because adding friends needed her session, and before the list is opened, so that
    // the picture shows her offline.
    c.reset();  // Cyd signs out

    a->click("ButtonFriends");
    auto* fm = a->engine->findObjectOfType<bs::FriendsMenu>(true);
    // Done when two entries are visible, since an entry stays hidden until its name arrives. Bob's
    // frames run inside the condition to keep his client going meanwhile.
    a->runUntil([&] {
        b->frame();
        int named = 0;
        for (auto& e : fm->friendsObjects)
            if (e && e->activeSelf()) ++named;
        return named == 2;
    });
    // The wait above looks only at visible entries, not at their lamps, so both clients get thirty
    // more frames before the picture.
    for (int i = 0; i < 30; ++i) {
        a->frame();
        b->frame();
    }
    shoot(*fa, *a, out / "friends.png");

    // Removing Cyd asks first.
    for (auto& e : fm->friendsObjects)
        if (e && bs::FriendsMenu::entryName(*e) == "Cyd")
            if (bs::Transform* t = e->transform().find("DeleteFriend")) t->gameObject().getComponent<bs::Button>()->click();
    shoot(*fa, *a, out / "remove_confirm.png");
    if (bs::GameObject* keep = a->findAny("RemoveFriendDialog/Box/ButtonRemoveFriendNo"))
        keep->getComponent<bs::Button>()->click();

    // The challenge dialog, on Bob's screen.
    a->engine->setFrontend(nullptr);
    // The engine has to let go of the frontend first, or it would keep a pointer to a destroyed
    // object. The order is the same at each later change of screen.
    fa.reset();
    auto fb = frontendFor(*b->engine);
    if (!fb) return 1;
    // The text has the form of the last two fields of a challenge message, stake and then table:
    // 100 coins at table 3.
    a->engine->findObjectOfType<bs::online::OnlineChat>(true)->challengeFriend(b->session->backendPlayerId, "100;3");
    b->runUntil([&] {
        a->frame();
        return b->shown("InvitationDialog/Box");
    });
    shoot(*fb, *b, out / "challenge_dialog.png");

    b->engine->setFrontend(nullptr);
    fb.reset();
    a.reset();
    b.reset();

    // Two strangers at a table: the add-friend button under the opponent.
    auto d = std::make_unique<bs::test::Player>(server.url(), data / "d", 4);
    auto e = std::make_unique<bs::test::Player>(server.url(), data / "e", 5);
    if (!d->signInToMenu("Dee") || !e->signInToMenu("Eve")) return 1;
    for (auto* p : {d.get(), e.get()}) p->runUntil([&] { return chatUp(*p); });
    d->menu()->startQuickGameTableNumer(1, 25);
    d->runUntil([&] { return bs::online::OnlineServices::of(*d->engine).rooms().inRoom(); });
    // Eve starts only once Dee is in a room, and with the same arguments, so that she can join
    // that room; starting together, each might open her own.
    e->menu()->startQuickGameTableNumer(1, 25);
    d->runUntil([&] {
        e->frame();
        return d->engine->activeScene().name() == "GameScene" && e->engine->activeScene().name() == "GameScene";
    }, std::chrono::seconds(60));
    auto fd = frontendFor(*d->engine);
    if (!fd) return 1;
    // Eve gets her frames here and Dee gets hers inside shoot, so the opponent's side has settled
    // before the picture.
    for (int i = 0; i < 60; ++i) e->frame();
    shoot(*fd, *d, out / "match_add_friend.png");
    d->engine->setFrontend(nullptr);
    fd.reset();
    d.reset();
    e.reset();
    // Removed last, when no engine is left that could still be using its files.
    std::filesystem::remove_all(data);
    return 0;
}
