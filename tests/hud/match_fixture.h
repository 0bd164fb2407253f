#pragma once
// A headless offline match: the whole match scene with the physics world,
// player 1 at the table.

#include <memory>

#include <gtest/gtest.h>

#include "hud_fixture.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics.h"
#include "scenes/match_scene_parts.h"
#include "shot/cue_controller.h"

namespace bs::testing {

class OfflineMatchTest : public ::testing::Test {
protected:
    /// Loads the match on the engine SetUp made; a test may change the match
    /// state (gm()) before the scene comes up.
    void startMatch() {
        physics::install(*engine_, physics::PhysicsSettings{});
        engine_->registerScene("GameScene", [](Scene& s) { scenes::buildMatchScene(s); });
        engine_->registerScene("Menu", [](Scene&) {});
        engine_->loadScene("GameScene");
        engine_->runFrames(2);
        cc_ = componentOn<CueController>(*engine_, "WhiteBall");
        ASSERT_TRUE(cc_);
    }

    void SetUp() override {
        engine_ = std::make_unique<Engine>(headlessSettings());
        prepareOfflineMatch(*engine_);
    }

    MatchState& gm() { return MatchState::of(*engine_); }

    void run(float seconds) { engine_->runFrames(framesFor(seconds)); }

    /// A press at `from`, a drag to `to` and a release there, one frame each.
    void drag(glm::vec3 from, glm::vec3 to, bool release = true) {
        Input& in = engine_->input();
        in.injectPointerDownWorld(from);
        engine_->runFrames(1);
        in.injectPointerMoveWorld(to);
        engine_->runFrames(1);
        if (release) {
            in.injectPointerUpWorld(to);
            engine_->runFrames(1);
        }
    }

    glm::vec3 worldOf(const char* name) {
        GameObject* o = engine_->find(name);
        if (!o) {
            ADD_FAILURE() << "no object " << name;
            return glm::vec3(0.0f);
        }
        return o->transform().position();
    }

    log::ScopedCapture quiet_;
    std::unique_ptr<Engine> engine_;
    CueController* cc_ = nullptr;
};

}  // namespace bs::testing
