#pragma once
// Marks the next local match as one against the computer: a survivor object
// the menu makes before it loads the match scene. The match scene reads it to
// seat the computer player as player 2. Not part of online play.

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
};

}  // namespace bs
