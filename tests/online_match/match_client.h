#pragma once
// One real client of the online match in a test process: its own headless
// engine with physics, the game's scenes, online services on `url`, the room
// link and the session, signed in under `name` with its data in `dir/name`.
// It sits at table 1 when asked to search and starts the game as soon as an
// opponent is found. Two of them against one breakshot-server play a match.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "match/match_state.h"
#include "online/match_room_link.h"
#include "online/online_chat.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/table_fees.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"
#include "scenes/scenes.h"
#include "shot/cue_controller.h"

namespace bs::testing {

struct MatchClient {
    static constexpr int kTable = 1;

    MatchClient(const std::string& url, const std::string& name, const std::filesystem::path& dir) : name(name) {
        EngineSettings es;
        es.headless = true;
        es.randomSeed = static_cast<std::uint32_t>(std::hash<std::string>{}(name));
        es.dataDir = (dir / name).string();
        engine = std::make_unique<Engine>(es);
        physics::install(*engine, physics::PhysicsSettings{});
        scenes::registerGameScenes(*engine);
        online::OnlineServices::of(*engine).open(*engine, url);
        MatchRoomLink::install(*engine);
        OnlineSessionManager& s = OnlineSessionManager::create(*engine);
        session = Ref<OnlineSessionManager>::from(&s);
        s.onMenuReady = [this] { menuReady = true; };
        s.onOpponentFound = [this] { session->startGame(); };
        s.Login(name);
    }
    ~MatchClient() { engine.reset(); }

    void search() {
        MatchState& gm = MatchState::of(*engine);
        gm.tableNumber = kTable;
        gm.payoutCoins = online::tableFee(kTable);
        session->JoinRoomAndStartGame();
    }
    MatchState& gm() { return MatchState::of(*engine); }
    services::RoomClient& rooms() { return online::OnlineServices::of(*engine).rooms(); }
    bool inScene(const char* scene) { return engine->activeScene().name() == scene; }
    /// The match's cue controller once "GameScene" is up (with `evenInactive`,
    /// also while its object is switched off).
    CueController* cue(bool evenInactive = false) {
        return inScene("GameScene") ? engine->findObjectOfType<CueController>(evenInactive) : nullptr;
    }
    template <class T>
    T* find() {
        return engine->findObjectOfType<T>(true);
    }
    std::string textOf(const char* object) {
        GameObject* o = engine->find(object);
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "";
    }
    bool shown(const char* object) {
        GameObject* o = engine->find(object);
        return o && o->activeInHierarchy();
    }
    std::string childText(const char* object) {
        GameObject* o = engine->find(object);
        if (!o || !o->activeInHierarchy() || o->transform().childCount() == 0) return "";
        Text* t = o->transform().child(0)->gameObject().getComponent<Text>();
        return t ? t->text : "";
    }
    /// An object under a canvas of the match scene, by path; shown or not.
    GameObject* part(const char* canvas, const char* path) {
        GameObject* c = engine->find(canvas);
        Transform* t = c ? c->transform().find(path) : nullptr;
        return t ? &t->gameObject() : nullptr;
    }
    bool chatOnline() {
        auto* c = engine->findObjectOfType<online::OnlineChat>(true);
        return c && c->online();
    }
    /// The server's balance, read now.
    int serverCoins(const std::function<bool(const std::function<bool()>&)>& pumpUntil) {
        int coins = -1;
        online::OnlineServices::of(*engine).backend().getPlayerData(
            "",
            [&coins](std::map<std::string, services::PlayerDataRecord> d) {
                auto it = d.find("Coins");
                coins = it == d.end() ? -2 : std::atoi(it->second.value.c_str());
            },
            [&coins](const services::BackendError&) { coins = -3; });
        pumpUntil([&] { return coins != -1; });
        return coins;
    }

    std::string name;
    std::unique_ptr<Engine> engine;
    Ref<OnlineSessionManager> session;
    bool menuReady = false;
};

}  // namespace bs::testing
