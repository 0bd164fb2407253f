#pragma once
// Seating the computer player in a match on this device.

#include <vector>

namespace bs {
class Engine;
}

namespace bs::bot {

class ComputerPlayer;

/// When the menu asked for a match against the computer (the survivor
/// "ComputerOpponent" exists), seats a ComputerPlayer of that level as
/// player 2 of the match scene now loaded, on an object "ComputerPlayer".
/// Call once after the match scene is built (or from its first frame).
/// Returns the player, or nullptr when no computer was asked for (or one is
/// seated already).
ComputerPlayer* attachComputerPlayers(Engine& engine);

/// Seats a computer player of `level` for `seats` (offline seats 1 and/or 2)
/// in the active match scene, on a new object named `name`.
ComputerPlayer& seatComputerPlayer(Engine& engine, int level, std::vector<int> seats, const char* name);

/// Makes every later build of the match scene seat the computer player when
/// the marker is there (attachComputerPlayers, as a match-scene extra).
void installComputerOpponentHook(Engine& engine);

}  // namespace bs::bot
