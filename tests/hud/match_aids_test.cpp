// Aids around the match that a player switches on or closes, and the match
// remembers in the preferences: the frame counter (F3) and the first-match
// hints.

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "hud/hudfps.h"
#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "match_fixture.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "shot/first_match_hints.h"

namespace bs {
namespace {

using testing::componentOn;

/// Offline matches one after another on the same device (one data dir).
class DeviceMatches : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id too: other builds on this machine run these tests
        // in the same temp dir at the same time.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("aids-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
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

    /// The hints on show, by name.
    std::vector<std::string> hintsShown() {
        std::vector<std::string> shown;
        auto* hints = componentOn<FirstMatchHints>(*engine_, "FirstMatchHints");
        if (!hints) {
            ADD_FAILURE() << "no hints in the match";
            return shown;
        }
        for (const FirstMatchHints::Hint& h : hints->hints) {
            GameObject* o = h.panel.get();
            if (!o) ADD_FAILURE() << "hint " << h.key << " has no picture";
            if (o && o->activeInHierarchy()) shown.push_back(o->name());
        }
        return shown;
    }

    glm::vec2 centreOf(const char* name) {
        GameObject* o = engine_->find(name);
        auto* rt = o ? o->getComponent<RectTransform>() : nullptr;
        if (!rt) {
            ADD_FAILURE() << "no UI rect " << name;
            return glm::vec2(0.0f);
        }
        const glm::vec4 r = rt->screenRect();
        return glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    }

    void tap(glm::vec2 at) {
        engine_->input().injectPointerDown(at);
        engine_->runFrames(1);
        engine_->input().injectPointerUp(at);
        engine_->runFrames(2);
    }

    void dragWorld(glm::vec3 from, glm::vec3 to) {
        Input& in = engine_->input();
        in.injectPointerDownWorld(from);
        engine_->runFrames(1);
        for (int i = 1; i <= 4; ++i) {
            in.injectPointerMoveWorld(from + (to - from) * (float(i) / 4.0f));
            engine_->runFrames(1);
        }
        in.injectPointerUpWorld(to);
        engine_->runFrames(2);
    }

    CueController* cc() { return componentOn<CueController>(*engine_, "WhiteBall"); }
    glm::vec3 worldOf(const char* name) { return engine_->find(name)->transform().position(); }

    using Hints = std::vector<std::string>;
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

TEST_F(DeviceMatches, FirstMatchHintsComeOneByOneCloseWithATapAndStayClosed) {
    startMatch();
    for (const char* hint : {"HintAim", "HintPower", "HintSpin"}) {
        ASSERT_EQ(hintsShown(), Hints{hint});
        tap(centreOf(hint));
    }
    EXPECT_EQ(hintsShown(), Hints{});

    startMatch();
    engine_->runFrames(30);
    EXPECT_EQ(hintsShown(), Hints{}) << "a closed hint came back in the next match";
}

TEST_F(DeviceMatches, HintsShowOnTheFirstMatchOnly) {
    startMatch();
    ASSERT_EQ(hintsShown(), Hints{"HintAim"});
    tap(centreOf("HintAim"));
    ASSERT_EQ(hintsShown(), Hints{"HintPower"});

    startMatch();  // the power and spin hints were never closed
    engine_->runFrames(30);
    EXPECT_EQ(hintsShown(), Hints{});
}

TEST_F(DeviceMatches, DoingWhatAHintSaysClosesIt) {
    startMatch();
    ASSERT_EQ(hintsShown(), Hints{"HintAim"});
    // A drag on the upper cloth, clear of the hint (so no tap on it closes
    // it), turns the cue.
    const glm::vec3 from(-1.0f, 1.2f, 0.0f), to(1.0f, 1.2f, 0.0f);
    EXPECT_FALSE(engine_->raycastUI(engine_->worldToScreen(from)));
    EXPECT_FALSE(engine_->raycastUI(engine_->worldToScreen(to)));
    dragWorld(from, to);
    ASSERT_EQ(hintsShown(), Hints{"HintPower"});

    // A pull on the handle; the spin hint waits while it is held and while
    // the shot runs, and comes when the player may aim again.
    Input& in = engine_->input();
    const glm::vec3 handle = worldOf("PowerHandle");
    in.injectPointerDownWorld(handle);
    engine_->runFrames(1);
    in.injectPointerMoveWorld(handle - glm::vec3(0.0f, 1.0f, 0.0f));
    engine_->runFrames(2);
    EXPECT_EQ(hintsShown(), Hints{}) << "a hint over the pull";
    EXPECT_EQ(engine_->keyValueStore().getInt("Hint.Power", 0), 1);
    in.injectPointerUpWorld(handle - glm::vec3(0.0f, 1.0f, 0.0f));
    engine_->runFrames(5);
    ASSERT_TRUE(cc()->shotInPlay());
    for (int frame = 0; frame < 60 * 30 && !cc()->canTurnCue(); ++frame) {
        engine_->runFrames(1);
        if (cc()->shotInPlay()) EXPECT_EQ(hintsShown(), Hints{}) << "a hint while the balls roll";
    }
    engine_->runFrames(2);
    ASSERT_EQ(hintsShown(), Hints{"HintSpin"});

    tap(engine_->worldToScreen(worldOf("SpinIcon")));
    EXPECT_EQ(hintsShown(), Hints{});
    EXPECT_EQ(engine_->keyValueStore().getInt("Hint.Spin", 0), 1);
}

TEST_F(DeviceMatches, AHintWaitsWhileThePlayerMayNotAim) {
    startMatch();
    ASSERT_EQ(hintsShown(), Hints{"HintAim"});
    auto* cc = componentOn<CueController>(*engine_, "WhiteBall");
    ASSERT_TRUE(cc);
    cc->isServer = false;  // the other side's turn
    engine_->runFrames(2);
    EXPECT_EQ(hintsShown(), Hints{});
    cc->isServer = true;
    engine_->runFrames(2);
    EXPECT_EQ(hintsShown(), Hints{"HintAim"}) << "the hint was dropped, not just held back";

    // Against the computer, while the computer (seat 2) has the table.
    ComputerOpponent::request(*engine_, 2);
    MatchState::of(*engine_).offlinePlayerTurn = 2;
    engine_->runFrames(2);
    EXPECT_EQ(hintsShown(), Hints{}) << "a hint on the computer's turn";
    MatchState::of(*engine_).offlinePlayerTurn = 1;
    engine_->runFrames(2);
    EXPECT_EQ(hintsShown(), Hints{"HintAim"});
}

}  // namespace
}  // namespace bs
