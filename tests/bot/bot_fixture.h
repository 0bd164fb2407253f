#pragma once
// A headless offline match with the computer player seated: an engine with
// physics, the match scene built, the match state reset the way the menu
// leaves it, and helpers to lay out a table by hand.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bot/computer_player.h"
#include "bot/computer_seats.h"
#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "shot/cue_controller.h"
#include "table/dont_go_through_things.h"
#include "table/table_ball.h"
#include "table/spawn_balls_script.h"

namespace bs::testing {

struct BotMatchSetup {
    bool offline = true;
    bool roomOwner = true;
    int tableNumber = 0;
    std::uint64_t seed = 99;
};

class BotMatch {
public:
    explicit BotMatch(const BotMatchSetup& setup = {}) {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = setup.seed;
        engine = std::make_unique<Engine>(s);
        // A fresh engine's match state, set up as the menu does.
        auto& gm = MatchState::of(*engine);
        gm.offlineMode = setup.offline;
        gm.roomOwner = setup.roomOwner;
        gm.tableNumber = setup.tableNumber;
        if (!setup.roomOwner) {
            // The joining device racks what the room owner sent: a row along
            // the top of the table will do.
            for (int i = 0; i < 15; ++i)
                gm.initPositions.emplace_back(-4.0f + 0.55f * static_cast<float>(i), 1.5f, table::kBallZ);
        }
        gm.receivedInitPositions = !gm.initPositions.empty();

        physics::install(*engine, physics::PhysicsSettings{});
        engine->registerScene("GameScene", [](Scene& scene) { scenes::buildMatchScene(scene); });
        engine->loadScene("GameScene");
        engine->runFrames(2);
        cc = engine->findObjectOfType<CueController>();
        rack_ = engine->findObjectOfType<SpawnBallsScript>();
    }

    MatchState& gm() { return MatchState::of(*engine); }
    GameObject* ball(int n) { return rack_->balls.at(static_cast<size_t>(n)).get(); }
    glm::vec3 at(int n) { return ball(n)->transform().position(); }
    bool potted(int n) {
        auto* lz = ball(n)->getComponent<TableBall>();
        return lz && lz->potted;
    }

    /// Seats a computer player on `seats` (offline seats 1/2).
    bot::ComputerPlayer& seat(int level, std::vector<int> seats) {
        auto& p = bot::seatComputerPlayer(*engine, level, std::move(seats), "TestComputer");
        engine->runFrames(1);
        return p;
    }

    /// Puts ball `n` at (x, y) on the cloth, at rest.
    void place(int n, float x, float y) {
        Rigidbody* rb = ball(n)->getComponent<Rigidbody>();
        rb->setVelocity(glm::vec3(0.0f));
        rb->setAngularVelocity(glm::vec3(0.0f));
        rb->setPosition(glm::vec3(x, y, table::kBallZ));
        ball(n)->transform().setPosition(glm::vec3(x, y, table::kBallZ));
        if (n == 0) {
            // The game keeps the cue at the cue ball whenever it shows it.
            Transform& cue = cc->cue->transform();
            cue.setPosition(glm::vec3(x, y, cue.position().z));
        }
    }
    /// Every object ball off the playing area (the anti-tunnelling guard is
    /// switched off: laying out a table by hand is a teleport).
    void clearTable() {
        for (int n = 0; n <= 15; ++n)
            if (auto* guard = ball(n)->getComponent<DontGoThroughThings>()) guard->setEnabled(false);
        for (int n = 1; n <= 15; ++n) place(n, -8.0f - 0.5f * static_cast<float>(n), 4.5f);
    }
    /// A table after the break: groups open, no ball in hand.
    void afterBreak() {
        gm().ballsStruck = true;
        gm().hasCueInHand = false;
        if (GameObject* hand = cc->ballHand.get()) hand->setActive(false);
    }
    /// Runs frames until `player` has played a shot and the table came to
    /// rest and was judged, or `seconds` of game time passed.
    bool playOneShot(bot::ComputerPlayer& player, float seconds = 40.0f) {
        const int before = player.shotsPlayed();
        const int frames = static_cast<int>(seconds * 60.0f);
        return engine->runUntil(
            [&] { return player.shotsPlayed() > before && !cc->shotInPlay(); }, frames);
    }

    std::unique_ptr<Engine> engine;
    CueController* cc = nullptr;

private:
    SpawnBallsScript* rack_ = nullptr;
};

}  // namespace bs::testing
