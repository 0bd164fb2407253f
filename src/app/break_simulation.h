#pragma once
// A full-power break on a headless table, for checks from the command line
// (`breakshot --headless --simulate-break --seed S`) and for tests.

#include <cstdint>
#include <iosfwd>

namespace bs {

/// Builds the match scene offline on a headless engine whose shared random
/// generator is seeded with `seed`, strikes the cue ball from the head spot
/// towards the apex ball (centre hit, impulse 1.55), runs until every ball in
/// play rests (at most 120 s of game time) and writes one JSON line:
///   {"seed":S,"steps":N,"potted":[numbers in pot order],"cushion_balls":K,"rest":true}
/// N counts physics steps from the strike to rest, K the object balls that
/// touched a cushion, 0 in "potted" is the cue ball. Same seed, same line.
/// Returns 0, or 1 when the table could not be built (a message goes to the log).
/// Runs on an engine of its own, so it never touches a match being played.
int runBreakSimulation(std::uint64_t seed, std::ostream& out);

}  // namespace bs
