#pragma once
// A headless match: an engine with physics, the match scene loaded, the
// engine's match state set up as the menu would leave it, and a sender that
// records every event the game raises.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "protocol/event_code.h"
#include "protocol/event_content.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "shot/cue_controller.h"
#include "table/dont_go_through_things.h"
#include "table/spawn_balls_script.h"

namespace bs::testing {

/// Keeps every raised event in order.
class RecordingSender : public MatchEventSender {
public:
    struct Sent {
        protocol::EventCode code;
        protocol::EventContent content;
        long long fixedStep = 0;  ///< physics steps run when it was raised
    };
    std::vector<Sent> sent;
    const Time* clock = nullptr;  ///< the engine's clock, once it exists

    void raiseEvent(protocol::EventCode code, const protocol::EventContent& content) override {
        sent.push_back({code, content, clock ? clock->fixedStepCount : 0});
    }
    int count(protocol::EventCode c) const {
        int n = 0;
        for (const auto& s : sent) n += s.code == c ? 1 : 0;
        return n;
    }
    const protocol::EventContent* last(protocol::EventCode c) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->code == c) return &it->content;
        return nullptr;
    }
    std::vector<protocol::EventCode> codes() const {
        std::vector<protocol::EventCode> out;
        for (const auto& s : sent) out.push_back(s.code);
        return out;
    }
};

/// A rack for the device that does not own the room: the 15 balls in a row
/// along the top of the table, out of the way of the tests' shots.
inline std::vector<glm::vec3> simpleRack() {
    std::vector<glm::vec3> r;
    for (int i = 0; i < 15; ++i) r.emplace_back(-4.0f + 0.55f * static_cast<float>(i), 1.5f, table::kBallZ);
    return r;
}

/// How the match is set up before the scene loads.
struct MatchSetup {
    bool offline = true;
    bool roomOwner = true;
    int tableNumber = 0;
    int cueAim = 0;
    int cuePower = 0;
};

class Match {
public:
    explicit Match(const MatchSetup& setup = {}, std::vector<glm::vec3> rack = {}) {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 12345;
        engine = std::make_unique<Engine>(s);
        // A fresh engine brings a fresh match state; set it up as the menu does.
        auto& gm = MatchState::of(*engine);
        gm.offlineMode = setup.offline;
        gm.roomOwner = setup.roomOwner;
        gm.tableNumber = setup.tableNumber;
        Profile& me = Profile::of(*engine);
        me.cueAim = setup.cueAim;
        me.cuePower = setup.cuePower;
        gm.nameOpponent = "Ann";
        gm.initPositions = std::move(rack);
        gm.receivedInitPositions = !gm.initPositions.empty();
        sender = std::make_shared<RecordingSender>();
        sender->clock = &engine->time();
        gm.eventSender = sender;

        physics::install(*engine, physics::PhysicsSettings{});
        engine->registerScene("GameScene", [](Scene& scene) { scenes::buildMatchScene(scene); });
        engine->loadScene("GameScene");
        engine->runFrames(2);
        cc = engine->findObjectOfType<CueController>();
        rack_ = engine->findObjectOfType<SpawnBallsScript>();
    }

    MatchState& gm() { return MatchState::of(*engine); }
    GameObject* ball(int n) { return rack_->balls.at(static_cast<size_t>(n)).get(); }
    Rigidbody* body(int n) { return ball(n)->getComponent<Rigidbody>(); }

    /// Puts ball `n` at (x, y) in the table plane, at rest.
    void place(int n, float x, float y) {
        Rigidbody* rb = body(n);
        rb->setVelocity(glm::vec3(0.0f));
        rb->setAngularVelocity(glm::vec3(0.0f));
        rb->setPosition(glm::vec3(x, y, table::kBallZ));
        ball(n)->transform().setPosition(glm::vec3(x, y, table::kBallZ));
    }
    /// Moves every object ball far off the playing area, so a test can set
    /// up its own table. Laying balls out by hand is a teleport, which the
    /// balls' anti-tunnelling guard would take for a move through the
    /// cushions, so the guard is switched off for such a table.
    void clearTable() {
        for (int n = 0; n <= 15; ++n)
            if (auto* guard = ball(n)->getComponent<DontGoThroughThings>()) guard->setEnabled(false);
        for (int n = 1; n <= 15; ++n) place(n, -8.0f - 0.5f * static_cast<float>(n), 4.5f);
    }
    /// Puts the cue at the cue ball (as the game does whenever it shows it)
    /// and turns it so the aim points at `deg` degrees from +x.
    void aim(float deg) {
        Transform& cue = cc->cue->transform();
        const glm::vec3 white = ball(0)->transform().position();
        cue.setPosition(glm::vec3(white.x, white.y, cue.position().z));
        cue.setEulerAngles(glm::vec3(0.0f, 0.0f, deg));
    }
    /// Arms a strike of `steps` power steps, as a release of the power
    /// handle does.
    void strike(int steps) { cc->arm(steps); }
    /// Arms a strike and runs frames until it has been struck.
    bool shoot(int steps) {
        strike(steps);
        return engine->runUntil([&] { return cc->ballsInMovement; }, 10);
    }
    /// Runs frames until the shot in progress is over on this device.
    bool runUntilRest(int maxFrames = 60 * 40) {
        return engine->runUntil([&] { return !cc->ballsInMovement && !cc->shotInPlay(); }, maxFrames);
    }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<RecordingSender> sender;
    CueController* cc = nullptr;

private:
    SpawnBallsScript* rack_ = nullptr;
};

}  // namespace bs::testing
