/*
 * Creates scene objects that carry a ComputerPlayer with its level and seats. The installed hook
 * runs the marker check on a match scene's engine, and that check ends in the same seating call
 * other code can make directly.
 */
#include "bot/computer_seats.h"

#include "bot/computer_player.h"
#include "match/computer_opponent.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "scenes/match_scene_parts.h"

namespace bs::bot {

ComputerPlayer& seatComputerPlayer(Engine& engine, int level, std::vector<int> seats, const char* name) {
    GameObject& go = engine.createObject(name);
    auto& player = go.addComponent<ComputerPlayer>();
    player.setLevel(level);
    player.seats = std::move(seats);
    return player;
}

ComputerPlayer* attachComputerPlayers(Engine& engine) {
    ComputerOpponent* marker = ComputerOpponent::find(engine);
    if (!marker) return nullptr;
    // A ComputerPlayer found here ends the call, so a repeat never gives player 2 a second one.
    if (engine.findObjectOfType<ComputerPlayer>(true)) return nullptr;
    log::info("bot: computer plays player 2, level", marker->level);
    return &seatComputerPlayer(engine, marker->level, {2}, "ComputerPlayer");
}

void installComputerOpponentHook(Engine& engine) {
    scenes::addMatchSceneExtra(engine, [](Scene& scene) { attachComputerPlayers(scene.engine()); });
}

}  // namespace bs::bot
