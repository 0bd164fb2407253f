#pragma once
// Computer against computer on one device, with no window: whole offline
// matches played through the same pointer path a person uses, for the
// `--headless --offline-bots N` mode, the tests and the benchmark.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace bs {

/// What one headless match came to.
struct BotMatchResult {
    int winner = 0;          ///< 1 or 2; 0 when the match hit the time cap
    int shots = 0;           ///< strikes played
    int fouls = 0;           ///< shots that ended in a foul
    int turnChanges = 0;     ///< times the table passed to the other player
    int timeouts = 0;        ///< turns lost to the clock (the bot should never need these)
    bool eightPottedToWin = false;  ///< won by a clean pot of the eight (else by the loser's mistake)
    int potAttempts = 0;     ///< shots planned as pots
    int potsMade = 0;        ///< of those, shots that potted a ball legally
    double simSeconds = 0;   ///< game time the match took
    bool capped = false;     ///< stopped without a winner (time cap or stall): a stuck game
    bool stalled = false;    ///< stopped because no strike came for BotMatchSettings::stallSeconds
};

/// Settings of the headless matches.
struct BotMatchSettings {
    std::uint64_t seed = 1;
    int table = 0;           ///< rules of this table offline (0: the offline rules)
    int level1 = 2;          ///< computer on seat 1 (breaks)
    int level2 = 2;          ///< computer on seat 2
    double capSeconds = 3600.0;  ///< game-time limit of one match
    /// A match in which nobody strikes for this long (game seconds; the turn
    /// clocks alone pass the table on) is stuck and stopped.
    double stallSeconds = 300.0;
    bool trace = false;          ///< log every plan the computer players make
};

/// Plays match number `index` of a run (its engine is seeded from the run's
/// seed and the index, so every match can be replayed on its own).
BotMatchResult playOfflineBotMatch(const BotMatchSettings& settings, int index);

/// One JSON line: {"match":i,"winner":w,"shots":n,"fouls":f,"turn_changes":t,
/// "pot_attempts":a,"pots_made":m,"sim_seconds":x}
/// (with "capped":true, and "stalled":true when nobody could strike any more,
/// added when the match never ended).
std::string botMatchJson(int index, const BotMatchResult& r);

/// Plays `n` matches, level against level, and prints one JSON line each to
/// `out`. Returns 0.
int runOfflineBotMatches(int n, std::uint64_t seed, int table, int level, std::ostream& out);
/// The same with a level per seat (seat 1 breaks).
int runOfflineBotMatches(int n, std::uint64_t seed, int table, int level1, int level2, std::ostream& out);

}  // namespace bs
