#pragma once
// A headless match table for the table tests: engine with physics, the match
// scene built offline (or as either device of an online match), and helpers
// to place balls and roll them where a test wants them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "shot/cue_controller.h"
#include "table/table_ball.h"
#include "table/spawn_balls_script.h"

namespace bs::testing_support {

class TableFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void TearDown() override { engine_.reset(); }

    /// Builds the match scene. Offline by default (the device racks itself).
    void buildTable(std::uint64_t seed = 1, bool offline = true, bool roomOwner = true) {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = seed;
        engine_ = std::make_unique<Engine>(s);
        // The new engine's match state starts fresh; set it up as the menu does.
        MatchState& gm = MatchState::of(*engine_);
        gm.offlineMode = offline;
        gm.roomOwner = roomOwner;
        gm.eventSender = sender_;
        if (!receivedRack_.empty()) {
            gm.initPositions = receivedRack_;
            gm.receivedInitPositions = true;
        }
        physics::install(*engine_, physics::PhysicsSettings{});
        engine_->registerScene("GameScene", [](Scene& sc) { scenes::buildMatchScene(sc); });
        engine_->loadScene("GameScene");
        engine_->runFrames(1, kFrame);
        spawn_ = engine_->findObjectOfType<SpawnBallsScript>();
        ASSERT_NE(spawn_, nullptr);
    }

    Engine& engine() { return *engine_; }
    SpawnBallsScript& spawn() { return *spawn_; }
    GameObject* ball(int n) { return spawn_->balls.at(n).get(); }
    Rigidbody* body(int n) { return spawn_->rigidbodies.at(n).get(); }
    TableBall* lock(int n) { return spawn_->ballScripts.at(n).get(); }

    /// Makes this device the shooter (or the observer).
    void setShooter(bool shooter) {
        CueController* cc = engine_->findObjectOfType<CueController>();
        ASSERT_NE(cc, nullptr) << "the match scene must carry the cue controller";
        cc->isServer = shooter;
    }

    /// Takes every ball but `keep` off the table (deactivated).
    void keepOnly(const std::vector<int>& keep) {
        for (int n = 0; n < SpawnBallsScript::kBallCount; ++n) {
            bool kept = false;
            for (int k : keep) kept = kept || k == n;
            if (!kept && ball(n)) ball(n)->setActive(false);
        }
    }

    /// Puts ball `n` at (x, y) on the table with velocity `v` (units/s) and no spin.
    void place(int n, glm::vec2 at, glm::vec2 v = {0.0f, 0.0f}) {
        Rigidbody* rb = body(n);
        ASSERT_NE(rb, nullptr);
        rb->setPosition({at.x, at.y, table::kBallZ});
        rb->setAngularVelocity(glm::vec3(0.0f));
        rb->setVelocity({v.x, v.y, 0.0f});
        rb->WakeUp();
    }

    /// Rolls ball `n` into pocket `pocket` (1..6) from a short way out.
    void rollIntoPocket(int n, int pocket, float speed = 3.0f) {
        const table::Pocket& p = table::kPockets.at(pocket - 1);
        // Straight down the middle of the pocket: the diagonal for a corner,
        // across the rail for a side pocket.
        const glm::vec2 off = p.centre - table::kTableCentre;
        const float sx = off.x > 0.0f ? 1.0f : -1.0f, sy = off.y > 0.0f ? 1.0f : -1.0f;
        const glm::vec2 toPocket = p.kind == table::PocketKind::Side
                                       ? glm::vec2(0.0f, sy)
                                       : glm::normalize(glm::vec2(sx, sy));
        place(n, p.centre - toPocket * 1.0f, toPocket * speed);
    }

    /// Rolls ball `n` into `pocket` and runs until it has dropped.
    bool potNow(int n, int pocket) {
        rollIntoPocket(n, pocket, 4.0f);
        return engine_->runUntil([&] { return !lock(n)->ballActive; }, 120, kFrame);
    }

    void run(float seconds) { engine_->runFrames(static_cast<int>(seconds / kFrame + 0.5f), kFrame); }

    std::unique_ptr<Engine> engine_;
    SpawnBallsScript* spawn_ = nullptr;
    /// Installed as the event sender of the next buildTable.
    std::shared_ptr<MatchEventSender> sender_;
    /// Given to the next buildTable as the rack received from the room owner.
    std::vector<glm::vec3> receivedRack_;
};

}  // namespace bs::testing_support
