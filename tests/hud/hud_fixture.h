#pragma once
// Shared set-up of the HUD tests: a headless engine with the match HUD alone
// (no table, no cue controller) or with the whole match scene, offline.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace bs::testing {

/// Sets the engine's (fresh) match state up as the menu does for an offline match.
inline void prepareOfflineMatch(Engine& engine) {
    MatchState& gm = MatchState::of(engine);
    gm.offlineMode = true;
    gm.roomOwner = true;
    gm.tableNumber = 0;
}

/// Engine settings for a headless test engine of `w`×`h` pixels.
inline EngineSettings headlessSettings(int w = 1280, int h = 720) {
    EngineSettings s;
    s.headless = true;
    s.randomSeed = 7;
    s.screenWidth = w;
    s.screenHeight = h;
    return s;
}

/// Finds a component on the object `name` or fails the test.
template <class T>
T* componentOn(Engine& engine, const std::string& name) {
    GameObject* o = engine.find(name);
    if (!o) {
        ADD_FAILURE() << "no active object named " << name;
        return nullptr;
    }
    T* c = o->getComponent<T>();
    if (!c) ADD_FAILURE() << name << " lacks the component";
    return c;
}

/// Seconds of game time as whole 60 Hz frames.
inline int framesFor(float seconds) { return static_cast<int>(seconds * 60.0f + 0.5f); }

}  // namespace bs::testing
