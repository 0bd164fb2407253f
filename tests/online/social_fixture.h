/*
 * Gives a test its own server process, started in SetUp, and a headless engine that the test
 * builds itself with makeEngine. The user helpers talk to the server over HTTP and need no engine,
 * while runUntil steps the engine and so needs makeEngine first. Users have to exist before
 * befriend is called, because it logs each of them in with the shared password.
 */
#pragma once
// A real breakshot-server with a few users of its social provider, and a
// headless engine whose social services point at it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/engine/engine.h"
#include "tests/server/http_probe.h"
#include "tests/support/main_loop_pump.h"
#include "tests/support/server_process.h"

namespace bs::test {

class SocialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(ServerProcess::Options{});
        ASSERT_TRUE(server->start()) << server->log();
        static std::atomic<int> serial{0};
        // The process id separates test programs running side by side and the serial separates
        // tests within one: the third fixture in process 4242 gets "bs-social-4242-2".
        dataDir = std::filesystem::temp_directory_path() /
                  ("bs-social-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(dataDir);
    }
    void TearDown() override {
        // The engine goes before the directory its settings name. The error code keeps a failed
        // removal from throwing out of the teardown.
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    Engine& makeEngine() {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 11;
        s.dataDir = dataDir;
        s.timeScale = 1.5f;  // a project setting that is not the default, to see it restored
        // A second call replaces the engine, so a reference from an earlier call no longer holds.
        engine = std::make_unique<Engine>(s);
        return *engine;
    }

    /// A provider user (password "secret-1").
    void createUser(const std::string& id, const std::string& name) {
        auto r = httpRequest(server->port(), boost::beast::http::verb::post, "/social/api/CreateUser",
                             nlohmann::json{{"userId", id}, {"firstName", name}, {"password", "secret-1"}}.dump());
        ASSERT_EQ(r.status, 200) << r.body;
    }
    std::string providerToken(const std::string& id) {
        auto r = httpRequest(server->port(), boost::beast::http::verb::post, "/social/oauth/access_token",
                             nlohmann::json{{"user_id", id}, {"password", "secret-1"}}.dump());
        return r.json().value("access_token", std::string());
    }
    void befriend(const std::string& a, const std::string& b) {
        // Each side adds the other under its own token: a adds b, then b adds a.
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            auto r = httpRequest(server->port(), boost::beast::http::verb::post, "/social/api/AddFriend",
                                 nlohmann::json{{"userId", y}}.dump(), providerToken(x));
            ASSERT_EQ(r.status, 200) << r.body;
        }
    }

    /// Runs engine frames until `done` or about ten seconds of real time.
    bool runUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            // The condition is asked once more at the deadline, and that answer is the result.
            if (std::chrono::steady_clock::now() > deadline) return done();
            engine->runFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<ServerProcess> server;
    std::filesystem::path dataDir;
    std::unique_ptr<Engine> engine;
};

}  // namespace bs::test
