/*
 * Turns a side number into the words shown for it, from the match mode, the turn and the
 * computer's seat. The sentence helpers build on sideName and sideIsComputer, so names and
 * subjects follow the same seating. Nothing is stored: each call reads the current state.
 */
#include "match/seat_names.h"

#include "config/static_strings.h"
#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "platform/engine/engine.h"

namespace bs {

int sideToPlay(Engine& engine) {
    const MatchState& gm = MatchState::of(engine);
    if (!gm.offlineMode) return 1;
    return gm.offlinePlayerTurn == 2 ? 2 : 1;
}

bool sideIsComputer(Engine& engine, int side) {
    const int seat = ComputerOpponent::seatIn(engine);
    // Seat 0 means no computer, so without the first test a side of 0 would match it.
    return seat != 0 && seat == side;
}

std::string sideName(Engine& engine, int side) {
    const MatchState& gm = MatchState::of(engine);
    if (!gm.offlineMode) {
        if (side == 2) return gm.nameOpponent;
        const std::string& me = Profile::of(engine).name;
        return me.empty() ? StaticStrings::offlineModePlayer1Name : me;
    }
    if (sideIsComputer(engine, side)) return ComputerOpponent::name();
    return side == 2 ? StaticStrings::offlineModePlayer2Name : StaticStrings::offlineModePlayer1Name;
}

std::string sideSubject(Engine& engine, int side) {
    const MatchState& gm = MatchState::of(engine);
    // With two people on one device seatIn gives 0, so neither side is "You".
    const bool personAtDevice = !gm.offlineMode ? side == 1
                                                : ComputerOpponent::seatIn(engine) != 0 && !sideIsComputer(engine, side);
    return personAtDevice ? std::string("You") : sideName(engine, side);
}

std::string ruleTextFor(Engine& engine, int shooterSide, const std::string& text) {
    if (!sideIsComputer(engine, shooterSide)) return text;
    const std::string who = sideName(engine, shooterSide);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Near the end compare sees fewer than three characters and finds no match.
        if (text.compare(i, 3, "You") == 0) {
            out += who;
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace bs
