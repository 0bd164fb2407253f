#pragma once
// The headless online player: signs in by custom id, searches a table, plays
// its matches through the real protocol with the computer player at the
// table, and prints one JSON line per match:
//   {"match":i,"won":true|false,"opponent":"...","coins_before":c0,
//    "coins_after":c1,"shots":n,"digests_agreed":true|false,"tables_checked":k,
//    "opponent_left":true|false,"owner":true|false,"message":"...",
//    "waiting_first":n,"waiting_last":n,"opponent_back":true|false}
// "digests_agreed" says whether every final table the other device sent
// matched this device's own replay (k of them were compared); "opponent_left"
// that the match ended because the other player left the room; "owner" that
// this side owned the room (it racked and broke); "message" the last text
// the match's message bubble showed; "waiting_*" the first and last number
// of the "Waiting for your opponent" countdown seen during the other side's
// pause (-1: none) and "opponent_back" that it came back afterwards.
// With --challenge FRIEND_ID or --accept-challenges the bot plays challenges
// between friends instead of searching a table: once its chat is up it
// prints {"player":"<its backend id>","name":"..."} first, so the other side
// knows whom to challenge; the challenger challenges the friend at table T
// from the friends screen, the other accepts on the challenge dialog.
// BREAKSHOT_BOT_PAUSE_AFTER=S (game seconds into the first match) and
// BREAKSHOT_BOT_PAUSE_FOR=R (real seconds, default 2) put the app in the
// background once, between two shots.

#include <iosfwd>

namespace bs::app {

struct AppOptions;

/// Runs the online bot; 0 when every match was played, 1 otherwise (a
/// message goes to the log).
int runOnlineBot(const AppOptions& options, std::ostream& out);

}  // namespace bs::app
