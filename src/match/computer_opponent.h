#pragma once
// Marks the next local match as one against the computer: a survivor object
// the menu makes before it loads the match scene. The match scene reads it to
// seat the computer player as player 2. Not part of online play.

#include <string>

#include "platform/engine/component.h"

namespace bs {

class Engine;

class ComputerOpponent : public Component {
public:
    /// Strength of the computer player, 1 (casual) to 3 (strong).
    int level = 2;

    /// The marker if one exists (nullptr for a two-player match on one device).
    static ComputerOpponent* find(Engine& engine);
    /// Makes (or updates) the marker with `level`; it survives scene loads.
    static ComputerOpponent& request(Engine& engine, int level);
    /// Removes the marker: the next local match is two players on one device.
    static void clear(Engine& engine);

    /// The seat the computer plays in a match against it (offline seats 1/2).
    static constexpr int kSeat = 2;
    /// The seat the computer plays in this engine's match, 0 in a match of two
    /// people (or online).
    static int seatIn(Engine& engine);
    /// The name the match shows for the computer.
    static const std::string& name();
    /// The name of a level as the menu shows it: "Casual", "Club", "Pro".
    static const char* levelName(int level);
    /// What the HUD says the match is: "Computer · Club".
    static std::string matchTitle(int level);
};

}  // namespace bs
