// The match state and the profile: fresh per engine, what resetAllData returns
// to its starting values and what it must leave alone, and what a new shot clears.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "platform/engine/engine.h"

namespace bs {
namespace {

// Checks the life cycle of MatchState and Profile: their values in a fresh engine, what beginShot
// clears between shots and what resetAllData clears between matches. Each test builds its own
// headless engine and reaches both objects through their static of() functions, so nothing carries
// over from one test to the next. The reset is tested from two sides: a table of fields that must
// return to their starting values, and a list of values that must survive. A field that changes
// sides has to move from one test to the other.
EngineSettings headless() {
    EngineSettings s;
    s.headless = true;
    return s;
}

TEST(MatchStateOfEngine, StartsWithTheStartingValuesAndBelongsToItsEngineAlone) {
    Engine engine(headless());
    MatchState& a = MatchState::of(engine);
    // Both calls must give the same object; if of() made a new state on each call, values written
    // by one caller would be lost to the next.
    EXPECT_EQ(&a, &MatchState::of(engine));

    EXPECT_FLOAT_EQ(a.playerTime, 60.0f);
    EXPECT_EQ(a.payoutCoins, 15000000);
    EXPECT_TRUE(a.opponentActive);
    EXPECT_EQ(a.offlinePlayerTurn, 1);
    EXPECT_TRUE(a.offlinePlayer1OwnSolid);
    EXPECT_EQ(a.faultMessage, "");
    EXPECT_TRUE(a.ballTouchBeforeStrike.empty());

    // Everything else starts zero, false or null.
    EXPECT_FALSE(a.offlineMode || a.readyToAnimateCoins || a.showTargetLines ||
                 a.callPocketBlack || a.callPocketAll || a.inviteFriendActivated ||
                 a.stopTimer || a.ownSolids || a.playersHaveTypes || a.firstBallTouched ||
                 a.wasFault || a.validPot || a.hasCueInHand || a.ballsStruck || a.iWon ||
                 a.iLost || a.calledPocket || a.noTypesPottedStriped || a.noTypesPottedSolid ||
                 a.receivedInitPositions || a.playerDisconnected || a.roomOwner ||
                 a.opponentDisconnected);
    EXPECT_EQ(a.validPotsCount + a.solidPotted + a.stripedPotted + a.ballTouchedBand + a.tableNumber +
                  a.calledPocketID + a.opponentCueIndex + a.opponentCueTime,
              0);
    EXPECT_FLOAT_EQ(a.messageTime, 0.0f);
    EXPECT_TRUE(a.initPositions.empty());
    EXPECT_TRUE(a.nameOpponent.empty());
    EXPECT_EQ(a.avatarOpponent, nullptr);
    // A fresh state has no sender, so one must be installed before online events can go anywhere;
    // until then raiseMatchEvent returns false and logs a warning.
    EXPECT_EQ(a.eventSender, nullptr);

    const Profile& me = Profile::of(engine);
    EXPECT_FALSE(me.signedIn);
    EXPECT_TRUE(me.name.empty() && me.socialId.empty() && me.avatarUrl.empty());
    EXPECT_EQ(me.avatar, nullptr);
    // Cue 0 is owned from the start, written as a quoted index, while the chat packs start as an
    // empty list.
    EXPECT_EQ(me.ownedCues, "'0'");
    EXPECT_EQ(me.ownedChats, "");
    EXPECT_EQ(me.coinsCount + me.cueIndex + me.cuePower + me.cueAim + me.cueTime, 0);

    // A second engine (another test, another headless player) starts afresh.
    a.tableNumber = 6;
    a.faultMessage = "You poted cue ball";
    Profile::of(engine).coinsCount = 500;
    // The first engine is still alive and holds table 6, a fault message and 500 coins. State
    // shared between engines would show up below as those values instead of 0 and the empty text.
    Engine other(headless());
    EXPECT_EQ(MatchState::of(other).tableNumber, 0);
    EXPECT_EQ(MatchState::of(other).faultMessage, "");
    EXPECT_EQ(Profile::of(other).coinsCount, 0);
}

TEST(MatchStateBeginShot, ClearsTheFactsOfTheLastShotAndNothingElse) {
    Engine engine(headless());
    MatchState& gm = MatchState::of(engine);
    // Every flag is set to true and the cushion count to 3, the opposite of what beginShot must
    // leave, so a field it skips is caught.
    gm.noTypesPottedSolid = gm.noTypesPottedStriped = true;
    gm.firstBallTouched = gm.wasFault = gm.validPot = true;
    gm.ballTouchedBand = 3;
    gm.faultMessage = "Cue ball didn't strike another ball";
    // These facts span several shots: whether the balls were struck, whether the types are
    // assigned, and who has the cue ball in hand. Clearing them per shot would undo the state of
    // the match.
    gm.ballsStruck = gm.playersHaveTypes = gm.hasCueInHand = true;
    gm.solidPotted = 2;

    gm.beginShot();

    EXPECT_FALSE(gm.noTypesPottedSolid || gm.noTypesPottedStriped || gm.firstBallTouched || gm.wasFault ||
                 gm.validPot);
    EXPECT_EQ(gm.ballTouchedBand, 0);
    // The match goes on: what the shot does not own stays.
    EXPECT_EQ(gm.faultMessage, "Cue ball didn't strike another ball");
    EXPECT_TRUE(gm.ballsStruck && gm.playersHaveTypes && gm.hasCueInHand);
    EXPECT_EQ(gm.solidPotted, 2);
}

// Every match field resetAllData touches, with a value different from its
// starting value, and how to read it back.
struct MatchField {
    // Printed when a check fails, since the loop runs the same lines for all the fields.
    const char* name;
    std::function<void(MatchState&)> dirty;
    std::function<bool(const MatchState&)> isStartingValue;
};

// The table is kept by hand, so a new field that resetAllData resets is tested only once it has an
// entry here. The dirty value must differ from the starting value, which is not zero for all of
// them: opponentActive and offlinePlayer1OwnSolid start true and are dirtied with false, and
// offlinePlayerTurn starts at 1 and is dirtied with 2.
std::vector<MatchField> matchFields() {
    return {
        {"readyToAnimateCoins", [](MatchState& g) { g.readyToAnimateCoins = true; },
         [](const MatchState& g) { return !g.readyToAnimateCoins; }},
        {"opponentDisconnected", [](MatchState& g) { g.opponentDisconnected = true; },
         [](const MatchState& g) { return !g.opponentDisconnected; }},
        {"offlineMode", [](MatchState& g) { g.offlineMode = true; },
         [](const MatchState& g) { return !g.offlineMode; }},
        {"solidPotted", [](MatchState& g) { g.solidPotted = 5; },
         [](const MatchState& g) { return g.solidPotted == 0; }},
        {"stripedPotted", [](MatchState& g) { g.stripedPotted = 3; },
         [](const MatchState& g) { return g.stripedPotted == 0; }},
        {"messageTime", [](MatchState& g) { g.messageTime = 12.5f; },
         [](const MatchState& g) { return g.messageTime == 0.0f; }},
        {"validPotsCount", [](MatchState& g) { g.validPotsCount = 4; },
         [](const MatchState& g) { return g.validPotsCount == 0; }},
        {"stopTimer", [](MatchState& g) { g.stopTimer = true; },
         [](const MatchState& g) { return !g.stopTimer; }},
        {"ownSolids", [](MatchState& g) { g.ownSolids = true; },
         [](const MatchState& g) { return !g.ownSolids; }},
        {"playersHaveTypes", [](MatchState& g) { g.playersHaveTypes = true; },
         [](const MatchState& g) { return !g.playersHaveTypes; }},
        {"firstBallTouched", [](MatchState& g) { g.firstBallTouched = true; },
         [](const MatchState& g) { return !g.firstBallTouched; }},
        {"wasFault", [](MatchState& g) { g.wasFault = true; },
         [](const MatchState& g) { return !g.wasFault; }},
        {"validPot", [](MatchState& g) { g.validPot = true; },
         [](const MatchState& g) { return !g.validPot; }},
        {"opponentActive", [](MatchState& g) { g.opponentActive = false; },
         [](const MatchState& g) { return g.opponentActive; }},
        {"offlinePlayerTurn", [](MatchState& g) { g.offlinePlayerTurn = 2; },
         [](const MatchState& g) { return g.offlinePlayerTurn == 1; }},
        {"offlinePlayer1OwnSolid", [](MatchState& g) { g.offlinePlayer1OwnSolid = false; },
         [](const MatchState& g) { return g.offlinePlayer1OwnSolid; }},
        {"hasCueInHand", [](MatchState& g) { g.hasCueInHand = true; },
         [](const MatchState& g) { return !g.hasCueInHand; }},
        {"ballsStruck", [](MatchState& g) { g.ballsStruck = true; },
         [](const MatchState& g) { return !g.ballsStruck; }},
        {"faultMessage", [](MatchState& g) { g.faultMessage = "You poted cue ball"; },
         [](const MatchState& g) { return g.faultMessage.empty(); }},
        {"ballTouchBeforeStrike", [](MatchState& g) { g.ballTouchBeforeStrike = {"Ball3"}; },
         [](const MatchState& g) { return g.ballTouchBeforeStrike.empty(); }},
        {"ballTouchedBand", [](MatchState& g) { g.ballTouchedBand = 7; },
         [](const MatchState& g) { return g.ballTouchedBand == 0; }},
        {"receivedInitPositions", [](MatchState& g) { g.receivedInitPositions = true; },
         [](const MatchState& g) { return !g.receivedInitPositions; }},
    };
}

TEST(MatchStateReset, ReturnsEveryMatchFieldToItsStartingValue) {
    Engine engine(headless());
    MatchState& gm = MatchState::of(engine);
    for (const MatchField& f : matchFields()) {
        // Resetting first gives each entry the same start. For solidPotted the steps are reset,
        // write 5, see that it is not 0, reset, see 0.
        gm.resetAllData();
        f.dirty(gm);
        // Without this check, an entry whose dirty value equals the starting value would pass even
        // if resetAllData never touched the field.
        ASSERT_FALSE(f.isStartingValue(gm)) << f.name << ": the dirty value must differ";
        gm.resetAllData();
        EXPECT_TRUE(f.isStartingValue(gm)) << f.name;
    }
}

TEST(MatchStateReset, LeavesTheOutcomeThePocketCallTheTableAndTheAccountAlone) {
    Engine engine(headless());
    MatchState& gm = MatchState::of(engine);
    // Each value differs from its starting value, such as a payout of 2500 against 15000000, so a
    // reset that reached too far would change it visibly.
    gm.iWon = true;
    gm.iLost = true;
    gm.calledPocket = true;
    gm.calledPocketID = 4;
    // These two flags belong to the shot: beginShot clears them, resetAllData does not. After a
    // reset they keep their old values until beginShot runs.
    gm.noTypesPottedSolid = true;
    gm.noTypesPottedStriped = true;
    gm.roomOwner = true;
    gm.tableNumber = 5;
    gm.payoutCoins = 2500;
    gm.nameOpponent = "Rival";
    gm.opponentCueIndex = 3;
    gm.opponentCueTime = 2;
    // The profile is a separate object of the same engine; a match reset must not cost the player
    // coins or cues.
    Profile::of(engine).coinsCount = 999;
    Profile::of(engine).ownedCues = "'0';'3'";
    Profile::of(engine).cueIndex = 3;
    gm.showTargetLines = true;
    gm.callPocketAll = true;
    gm.initPositions = std::vector<glm::vec3>(15, glm::vec3(1.0f));

    gm.resetAllData();

    EXPECT_TRUE(gm.iWon);
    EXPECT_TRUE(gm.iLost);
    EXPECT_TRUE(gm.calledPocket);
    EXPECT_EQ(gm.calledPocketID, 4);
    EXPECT_TRUE(gm.noTypesPottedSolid);
    EXPECT_TRUE(gm.noTypesPottedStriped);
    EXPECT_TRUE(gm.roomOwner);
    EXPECT_EQ(gm.tableNumber, 5);
    EXPECT_EQ(gm.payoutCoins, 2500);
    EXPECT_EQ(gm.nameOpponent, "Rival");
    EXPECT_EQ(gm.opponentCueIndex, 3);
    EXPECT_EQ(gm.opponentCueTime, 2);
    EXPECT_EQ(Profile::of(engine).coinsCount, 999);
    EXPECT_EQ(Profile::of(engine).ownedCues, "'0';'3'");
    EXPECT_EQ(Profile::of(engine).cueIndex, 3);
    EXPECT_TRUE(gm.showTargetLines);
    EXPECT_TRUE(gm.callPocketAll);
    EXPECT_EQ(gm.initPositions.size(), 15u);
}

TEST(MatchStateReset, GivesANewCushionListAndKeepsCopiesOfTheOldOne) {
    Engine engine(headless());
    MatchState& gm = MatchState::of(engine);
    gm.ballTouchBeforeStrike = {"Ball1", "Ball9", "Ball12"};
    // A real copy, taken before the reset, with its own strings; it must not change when the
    // state's list is replaced.
    const std::vector<std::string> kept = gm.ballTouchBeforeStrike;

    gm.resetAllData();

    EXPECT_TRUE(gm.ballTouchBeforeStrike.empty());
    // A new list, not the old one cleared: it does not carry the old storage.
    EXPECT_EQ(gm.ballTouchBeforeStrike.capacity(), 0u);
    EXPECT_EQ(kept, (std::vector<std::string>{"Ball1", "Ball9", "Ball12"}));
}

TEST(MatchStateReset, ClearsOfflineModeSoANewOfflineMatchMustSetItAgain) {
    Engine engine(headless());
    MatchState& gm = MatchState::of(engine);
    gm.offlineMode = true;
    // The order matters when a match is set up: offlineMode set before the reset is lost, so it
    // has to be set afterwards.
    gm.resetAllData();
    EXPECT_FALSE(gm.offlineMode);
}

}  // namespace
}  // namespace bs
