/*
 * Keeps the choice of playing the computer as a named engine object: while it exists the choice
 * stands, and its component carries the level. The lookups go by the same name, so asking twice
 * updates one marker instead of making a second.
 */
#include "match/computer_opponent.h"

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace bs {

namespace {
constexpr const char* kName = "ComputerOpponent";
}

ComputerOpponent* ComputerOpponent::find(Engine& engine) {
    GameObject* go = engine.find(kName);
    return go ? go->getComponent<ComputerOpponent>() : nullptr;
}

ComputerOpponent& ComputerOpponent::request(Engine& engine, int level) {
    ComputerOpponent* c = find(engine);
    if (!c) {
        GameObject& go = engine.createObject(kName);
        c = &go.addComponent<ComputerOpponent>();
        // Without this the marker would go with the scene that made it, before the match could
        // read it.
        engine.DontDestroyOnLoad(go);
    }
    // Out-of-range levels are clamped: 0 becomes 1 and 7 becomes 3.
    c->level = level < 1 ? 1 : (level > 3 ? 3 : level);
    return *c;
}

void ComputerOpponent::clear(Engine& engine) {
    if (GameObject* go = engine.find(kName)) engine.destroy(*go);
}

int ComputerOpponent::seatIn(Engine& engine) {
    // A leftover marker does not count online.
    if (!MatchState::of(engine).offlineMode || !find(engine)) return 0;
    return kSeat;
}

const std::string& ComputerOpponent::name() {
    static const std::string n = "Computer";
    return n;
}

const char* ComputerOpponent::levelName(int level) {
    switch (level) {
        case 1: return "Casual";
        case 3: return "Pro";
        default: return "Club";
    }
}

std::string ComputerOpponent::matchTitle(int level) {
    return name() + " \u00b7 " + levelName(level);
}

}  // namespace bs
