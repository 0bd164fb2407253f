#pragma once
// Who sits where, in words: the names and sentence subjects the HUD, the
// rules' messages and the game-over screen use for the two sides of a match.
//
// Offline the sides are the seats 1 and 2 of the device. Against the computer
// the person plays seat 1 and everything is said from that side ("You"); in a
// match of two people on one device the seats are "Player 1" and "Player 2".
// Online side 1 is this device and side 2 the opponent.

#include <string>

namespace bs {

class Engine;

/// The side (1 or 2) whose turn it is on this device.
int sideToPlay(Engine& engine);
/// True when the computer plays `side` in this match.
bool sideIsComputer(Engine& engine, int side);
/// The name shown for `side`: "Player 1", "Computer", the opponent's name...
std::string sideName(Engine& engine, int side);
/// The subject of a sentence about `side`: "You" for the person at the
/// device (against the computer and online), otherwise the side's name.
std::string sideSubject(Engine& engine, int side);
/// A rule text written to the shooter ("You poted cue ball") as the person at
/// the device should read it: "You" becomes the computer's name when the
/// computer shot. Other matches keep the text.
std::string ruleTextFor(Engine& engine, int shooterSide, const std::string& text);

}  // namespace bs
