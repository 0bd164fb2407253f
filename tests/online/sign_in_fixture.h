#pragma once
// A game engine on the start screen, signed in against a real
// breakshot-server: the way the window runs, without the window. Buttons are
// pressed and fields typed into through the engine's pointer and text input.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "match/match_state.h"
#include "menu/start_script_controller.h"
#include "online/match_room_link.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/sign_in_flow.h"
#include "online/social_services.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/secure_store.h"
#include "platform/engine/text.h"
#include "platform/physics/physics.h"
#include "scenes/scenes.h"
#include "tests/support/server_process.h"

namespace bs::test {

/// One device: an engine with its own data dir, its services opened at `url`.
class Device {
public:
    /// `socialUrl`: where the social network is served, when not beside the backend.
    Device(const std::filesystem::path& dataDir, const std::string& url, const std::string& socialUrl = {}) {
        EngineSettings s;
        s.headless = true;
        s.dataDir = dataDir.string();
        s.randomSeed = std::hash<std::string>{}(dataDir.string());
        engine = std::make_unique<Engine>(s);
        physics::install(*engine, physics::PhysicsSettings{});
        scenes::registerGameScenes(*engine);
        online::OnlineServices::of(*engine).open(*engine, url);
        if (!socialUrl.empty()) online::SocialServices::of(*engine).open(*engine, socialUrl);
        online::SignInFlow::install(*engine);
        MatchRoomLink::install(*engine);
        engine->loadScene("LoginSplash");
        frame();
    }
    ~Device() {
        // The services' threads end before the engine's queue does.
        engine.reset();
    }

    void frame() {
        engine->runFrame(1.f / 60.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    /// Runs frames until `done` holds (real time, so answers can arrive).
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return done();
            frame();
        }
        return true;
    }
    void runFor(std::chrono::milliseconds t) {
        const auto end = std::chrono::steady_clock::now() + t;
        while (std::chrono::steady_clock::now() < end) frame();
    }

    std::string sceneName() { return engine->activeScene().name(); }
    bool inMenu() { return sceneName() == "Menu"; }
    bool shown(const char* name) { return engine->find(name) != nullptr; }
    StartScriptController* screen() { return engine->findObjectOfType<StartScriptController>(); }
    OnlineSessionManager* session() { return OnlineSessionManager::find(*engine); }

    /// Presses and releases the middle of the shown object `name`.
    void click(const char* name) {
        GameObject* o = engine->find(name);
        ASSERT_NE(o, nullptr) << name << " is not shown";
        auto* rt = o->getComponent<RectTransform>();
        ASSERT_NE(rt, nullptr);
        const glm::vec4 r = rt->screenRect();
        const glm::vec2 at{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
        ASSERT_EQ(engine->raycastUI(at), o) << name << " is covered";
        engine->input().injectPointerDown(at);
        frame();
        engine->input().injectPointerUp(at);
        frame();
    }
    /// Focuses the field `name` and types `text` into it.
    void type(const char* name, const std::string& text) {
        click(name);
        engine->input().injectText(text);
        frame();
        GameObject* o = engine->find(name);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->getComponent<InputField>()->text(), text);
    }
    /// The text of the shown object `name` ("" when hidden).
    std::string textOf(const char* name) {
        GameObject* o = engine->find(name);
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : std::string();
    }
    std::string connectionLostMessage() {
        return shown("ConnectionLostDialog") ? textOf("ConnectionLostDialog/Dialog/Message") : std::string();
    }

    std::unique_ptr<Engine> engine;
};

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->start()) << server_->log();
        root_ = std::filesystem::temp_directory_path() /
                ("breakshot-signin-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        if (!HasFailure()) std::filesystem::remove_all(root_, ec);
    }

    std::unique_ptr<Device> device(const std::string& name, std::string url = {}) {
        return std::make_unique<Device>(root_ / name, url.empty() ? server_->url() : url);
    }
    /// Every byte of every file under `dir`.
    static std::string allBytes(const std::filesystem::path& dir) {
        std::string out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            out += s.str();
        }
        return out;
    }

    std::unique_ptr<ServerProcess> server_;
    std::filesystem::path root_;
};

}  // namespace bs::test
