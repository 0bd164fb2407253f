// Aids around the match that a player switches on or closes, and the match
// remembers in the preferences: the frame counter (F3) and the first-match
// hints.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "hud/hudfps.h"
#include "match_fixture.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/text.h"

namespace bs {
namespace {

using testing::componentOn;

/// Offline matches one after another on the same device (one data dir).
class DeviceMatches : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("aids-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }

    /// Closes the running match (if any) and starts a new one on the device.
    void startMatch() {
        engine_.reset();
        EngineSettings s = testing::headlessSettings();
        s.dataDir = dir_.string();
        engine_ = std::make_unique<Engine>(s);
        testing::prepareOfflineMatch(*engine_);
        physics::install(*engine_, physics::PhysicsSettings{});
        engine_->registerScene("GameScene", [](Scene& sc) { scenes::buildMatchScene(sc); });
        engine_->registerScene("Menu", [](Scene&) {});
        engine_->loadScene("GameScene");
        engine_->runFrames(3);
    }

    void press(int key) {
        engine_->input().injectKeyDown(key);
        engine_->runFrames(1);
        engine_->input().injectKeyUp(key);
        engine_->runFrames(1);
    }

    bool frameRateShown() {
        Text* t = componentOn<Text>(*engine_, "HUDFPS");
        return t && t->isActiveAndEnabled();
    }

    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(DeviceMatches, FrameCounterIsOffUntilF3AndKeepsTheChoice) {
    startMatch();
    EXPECT_FALSE(frameRateShown()) << "the frame counter shows on a first start";
    press(HUDFPS::kToggleKey);
    EXPECT_TRUE(frameRateShown());

    startMatch();
    EXPECT_TRUE(frameRateShown()) << "the next match forgot the counter was asked for";
    press(HUDFPS::kToggleKey);
    EXPECT_FALSE(frameRateShown());
    startMatch();
    EXPECT_FALSE(frameRateShown());
}

}  // namespace
}  // namespace bs
