#pragma once
// One player of the menu tests and the menu screenshots: a headless engine
// with the game's scenes, its services open against a test server, the
// menu's port installed, and helpers to find, read and press what the
// player sees.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "match/match_state.h"
#include "menu/control_avatars.h"
#include "menu/init_menu_script.h"
#include "online/match_room_link.h"
#include "online/online_menu_port.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"
#include "scenes/scenes.h"

namespace bs::test {

using namespace std::chrono_literals;

/// One player: a headless engine with the game's scenes, its services open
/// against the test server and the menu's port installed.
class Player {
public:
    Player(const std::string& url, const std::filesystem::path& dataDir, std::uint64_t seed) {
        bs::EngineSettings s;
        s.headless = true;
        s.randomSeed = seed;
        s.dataDir = dataDir;
        engine = std::make_unique<bs::Engine>(s);
        bs::physics::install(*engine, bs::physics::PhysicsSettings{});
        bs::scenes::registerGameScenes(*engine);
        bs::online::OnlineServices::of(*engine).open(*engine, url);
        bs::online::installMenuPort(*engine);
        bs::MatchRoomLink::install(*engine);
        session = &bs::OnlineSessionManager::create(*engine);
    }
    ~Player() {
        engine->keyValueStore().save();
        engine.reset();
    }

    /// Runs frames (with a little wall time for the network) until `done`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            frame();
        }
        return true;
    }
    void frame() {
        engine->runFrame(1.f / 60.f);
        std::this_thread::sleep_for(1ms);
    }

    bs::GameObject* find(const std::string& name) { return engine->find(name); }
    /// An object by name, or by a path "Object/Child/..." from it; inactive ones too.
    bs::GameObject* findAny(const std::string& path) {
        const auto slash = path.find('/');
        const std::string first = path.substr(0, slash);
        for (auto& o : engine->objects()) {
            if (o->name() != first) continue;
            if (slash == std::string::npos) return o.get();
            if (bs::Transform* t = o->transform().find(path.substr(slash + 1))) return &t->gameObject();
        }
        return nullptr;
    }
    std::string text(const std::string& name) {
        bs::GameObject* o = findAny(name);
        auto* t = o ? o->getComponent<bs::Text>() : nullptr;
        return t ? t->text : "<no " + name + ">";
    }
    bool shown(const std::string& name) {
        bs::GameObject* o = findAny(name);
        return o && o->activeInHierarchy();
    }
    void click(const std::string& name) {
        bs::GameObject* o = findAny(name);
        ASSERT_TRUE(o) << "no " << name;
        ASSERT_TRUE(o->activeInHierarchy()) << name << " is not on the screen";
        auto* b = o->getComponent<bs::Button>();
        ASSERT_TRUE(b) << name << " is no button";
        ASSERT_TRUE(b->interactable) << name << " does not take presses";
        b->click();
    }
    bs::InitMenuScript* menu() { return engine->findObjectOfType<bs::InitMenuScript>(true); }
    bs::ControlAvatars* waiting() { return engine->findObjectOfType<bs::ControlAvatars>(true); }
    bs::Profile& me() { return bs::Profile::of(*engine); }

    /// Signs in by custom id and waits for the online menu with the server's balance.
    bool signInToMenu(const std::string& name) {
        session->Login(name);
        return runUntil([&] { return menu() && shown("CoinsBox") && text("CoinsText") == balanceShown(); });
    }
    std::string balanceShown() { return std::to_string(me().coinsCount); }

    /// The server's own view of this player (not the menu's).
    bs::services::Inventory serverInventory() {
        bs::services::Inventory inv;
        bool done = false;
        bs::online::OnlineServices::of(*engine).backend().getInventory(
            [&](bs::services::Inventory i) {
                inv = std::move(i);
                done = true;
            },
            [&](const bs::services::BackendError& e) {
                ADD_FAILURE() << e.error;
                done = true;
            });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return inv;
    }

    std::unique_ptr<bs::Engine> engine;
    bs::OnlineSessionManager* session = nullptr;
};

}  // namespace bs::test
