// The match state: first-use defaults, one instance, and what resetAllData
// returns to its starting values and what it must leave alone.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/game_manager.h"

namespace bs {
namespace {

// Runs first in this program (and alone under CTest), so the instance it
// sees is the one made by the first read.
TEST(GameManagerInstance, FirstReadYieldsTheStartingValuesAndLaterReadsTheSameObject) {
    // Both names are references, so comparing their addresses shows there is one object and not
    // two equal ones. The object lives as long as the program, and whatever one test writes is
    // still there for the next test in the same process.
    GameManager& a = GameManager::Instance();
    GameManager& b = GameManager::Instance();
    EXPECT_EQ(&a, &b);

    EXPECT_FLOAT_EQ(a.playerTime, 60.0f);
    EXPECT_EQ(a.payoutCoins, 15000000);
    EXPECT_TRUE(a.opponentActive);
    EXPECT_EQ(a.offlinePlayerTurn, 1);
    EXPECT_TRUE(a.offlinePlayer1OwnSolid);
    // Owned items are kept as text with each index in single quotes. A new account therefore
    // already holds item 0, and a second item joins it after a semicolon, as in the '0';'3' used
    // further down.
    EXPECT_EQ(a.ownedCues, "'0'");
    EXPECT_EQ(a.ownedChats, "");
    EXPECT_EQ(a.faultMessage, "");
    EXPECT_TRUE(a.ballTouchBeforeStrike.empty());
    EXPECT_TRUE(a.friendsIDForStatus.empty());
    EXPECT_TRUE(a.friendsStatuses.empty());

    // Everything else starts zero, false or null.
    EXPECT_FALSE(a.offlineMode || a.readyToAnimateCoins || a.showTargetLines ||
                 a.callPocketBlack || a.callPocketAll || a.inviteFriendActivated ||
                 a.stopTimer || a.ownSolids || a.playersHaveTypes || a.firstBallTouched ||
                 a.wasFault || a.validPot || a.hasCueInHand || a.ballsStriked || a.iWon ||
                 a.iLost || a.calledPocket || a.noTypesPotedStriped || a.noTypesPotedSolid ||
                 a.receivedInitPositions || a.logged || a.playerDisconnected || a.roomOwner ||
                 a.opponentDisconnected);
    // Thirteen counters are checked through one sum, so a failure reports the total and not which
    // field moved. A new integer field that starts at zero can be added to the sum.
    EXPECT_EQ(a.validPotsCount + a.solidPoted + a.stripedPoted + a.ballTouchedBand +
                  a.coinsCount + a.tableNumber + a.calledPocketID + a.cueIndex + a.cuePower +
                  a.cueAim + a.cueTime + a.opponentCueIndex + a.opponentCueTime,
              0);
    EXPECT_FLOAT_EQ(a.messageTime, 0.0f);
    EXPECT_TRUE(a.balls.empty());
    EXPECT_TRUE(a.initPositions.empty());
    EXPECT_TRUE(a.audioSources.empty());
    EXPECT_FALSE(a.whiteBall);
    EXPECT_FALSE(a.cueController);
    EXPECT_FALSE(a.gameControllerScript);
    EXPECT_TRUE(a.nameMy.empty() && a.nameOpponent.empty() && a.challengedFriendID.empty());
    EXPECT_EQ(a.avatarMy, nullptr);
    EXPECT_EQ(a.chatClient, nullptr);
}

// Every match field resetAllData touches, with a value different from its
// starting value, and how to read it back.
struct MatchField {
    // Printed with each check, because all rows go through one loop and the line of the failure
    // alone would not tell which field it was.
    const char* name;
    // Must write a value that isStartingValue rejects. For a flag that starts true, such as
    // opponentActive, that means writing false.
    std::function<void(GameManager&)> dirty;
    // Compares with the field's own starting value, which is not zero for every row:
    // offlinePlayerTurn goes back to 1, and opponentActive and offlinePlayer1OwnSolid go back to
    // true.
    std::function<bool(const GameManager&)> isStartingValue;
};

// A field that resetAllData starts to reset needs a row here to be covered, since the loop below
// knows only the fields in this list. A field that must survive a reset belongs in the test after
// it instead.
std::vector<MatchField> matchFields() {
    return {
        {"readyToAnimateCoins", [](GameManager& g) { g.readyToAnimateCoins = true; },
         [](const GameManager& g) { return !g.readyToAnimateCoins; }},
        {"opponentDisconnected", [](GameManager& g) { g.opponentDisconnected = true; },
         [](const GameManager& g) { return !g.opponentDisconnected; }},
        {"offlineMode", [](GameManager& g) { g.offlineMode = true; },
         [](const GameManager& g) { return !g.offlineMode; }},
        {"solidPoted", [](GameManager& g) { g.solidPoted = 5; },
         [](const GameManager& g) { return g.solidPoted == 0; }},
        {"stripedPoted", [](GameManager& g) { g.stripedPoted = 3; },
         [](const GameManager& g) { return g.stripedPoted == 0; }},
        {"messageTime", [](GameManager& g) { g.messageTime = 12.5f; },
         [](const GameManager& g) { return g.messageTime == 0.0f; }},
        {"validPotsCount", [](GameManager& g) { g.validPotsCount = 4; },
         [](const GameManager& g) { return g.validPotsCount == 0; }},
        {"stopTimer", [](GameManager& g) { g.stopTimer = true; },
         [](const GameManager& g) { return !g.stopTimer; }},
        {"ownSolids", [](GameManager& g) { g.ownSolids = true; },
         [](const GameManager& g) { return !g.ownSolids; }},
        {"playersHaveTypes", [](GameManager& g) { g.playersHaveTypes = true; },
         [](const GameManager& g) { return !g.playersHaveTypes; }},
        {"firstBallTouched", [](GameManager& g) { g.firstBallTouched = true; },
         [](const GameManager& g) { return !g.firstBallTouched; }},
        {"wasFault", [](GameManager& g) { g.wasFault = true; },
         [](const GameManager& g) { return !g.wasFault; }},
        {"validPot", [](GameManager& g) { g.validPot = true; },
         [](const GameManager& g) { return !g.validPot; }},
        {"opponentActive", [](GameManager& g) { g.opponentActive = false; },
         [](const GameManager& g) { return g.opponentActive; }},
        {"offlinePlayerTurn", [](GameManager& g) { g.offlinePlayerTurn = 2; },
         [](const GameManager& g) { return g.offlinePlayerTurn == 1; }},
        {"offlinePlayer1OwnSolid", [](GameManager& g) { g.offlinePlayer1OwnSolid = false; },
         [](const GameManager& g) { return g.offlinePlayer1OwnSolid; }},
        {"hasCueInHand", [](GameManager& g) { g.hasCueInHand = true; },
         [](const GameManager& g) { return !g.hasCueInHand; }},
        {"ballsStriked", [](GameManager& g) { g.ballsStriked = true; },
         [](const GameManager& g) { return !g.ballsStriked; }},
        {"faultMessage", [](GameManager& g) { g.faultMessage = "You poted cue ball"; },
         [](const GameManager& g) { return g.faultMessage.empty(); }},
        {"ballTouchBeforeStrike", [](GameManager& g) { g.ballTouchBeforeStrike = {"Ball3"}; },
         [](const GameManager& g) { return g.ballTouchBeforeStrike.empty(); }},
        {"ballTouchedBand", [](GameManager& g) { g.ballTouchedBand = 7; },
         [](const GameManager& g) { return g.ballTouchedBand == 0; }},
        {"receivedInitPositions", [](GameManager& g) { g.receivedInitPositions = true; },
         [](const GameManager& g) { return !g.receivedInitPositions; }},
    };
}

// Takes the fields one at a time through reset, dirty, reset. For solidPoted that reads 0, then 5,
// then 0 again.
TEST(GameManagerReset, ReturnsEveryMatchFieldToItsStartingValue) {
    GameManager& gm = GameManager::Instance();
    for (const MatchField& f : matchFields()) {
        // The instance is shared, so this first reset removes what earlier tests or the previous
        // row left behind, and each row starts from the same state.
        gm.resetAllData();
        f.dirty(gm);
        // Without this check, a row whose dirty value equals the starting value would pass even if
        // resetAllData never touched the field. Being fatal, it ends the loop at the first such
        // row.
        ASSERT_FALSE(f.isStartingValue(gm)) << f.name << ": the dirty value must differ";
        gm.resetAllData();
        EXPECT_TRUE(f.isStartingValue(gm)) << f.name;
    }
}

// Every value written here differs from the one a first read gives, for example 2500 against
// 15000000 for payoutCoins and 4 against 0 for calledPocketID. A reset that wrongly included one
// of these fields would therefore show. The values stay in the shared instance afterwards, which
// is why the test of the starting values has to run before this one.
TEST(GameManagerReset, LeavesTheOutcomeThePocketCallTheTableAndTheAccountAlone) {
    GameManager& gm = GameManager::Instance();
    // A win and a loss are set together only so that one reset can check both flags.
    gm.iWon = true;
    gm.iLost = true;
    gm.calledPocket = true;
    gm.calledPocketID = 4;
    gm.noTypesPotedSolid = true;
    gm.noTypesPotedStriped = true;
    gm.roomOwner = true;
    gm.tableNumber = 5;
    gm.payoutCoins = 2500;
    gm.nameOpponent = "Rival";
    gm.opponentCueIndex = 3;
    gm.opponentCueTime = 2;
    gm.coinsCount = 999;
    gm.ownedCues = "'0';'3'";
    gm.cueIndex = 3;
    gm.showTargetLines = true;
    gm.callPocketAll = true;
    // Only the number of positions is compared afterwards, so the fifteen may all be the same
    // point.
    gm.initPositions = std::vector<glm::vec3>(15, glm::vec3(1.0f));

    gm.resetAllData();

    EXPECT_TRUE(gm.iWon);
    EXPECT_TRUE(gm.iLost);
    EXPECT_TRUE(gm.calledPocket);
    EXPECT_EQ(gm.calledPocketID, 4);
    EXPECT_TRUE(gm.noTypesPotedSolid);
    EXPECT_TRUE(gm.noTypesPotedStriped);
    EXPECT_TRUE(gm.roomOwner);
    EXPECT_EQ(gm.tableNumber, 5);
    EXPECT_EQ(gm.payoutCoins, 2500);
    EXPECT_EQ(gm.nameOpponent, "Rival");
    EXPECT_EQ(gm.opponentCueIndex, 3);
    EXPECT_EQ(gm.opponentCueTime, 2);
    EXPECT_EQ(gm.coinsCount, 999);
    EXPECT_EQ(gm.ownedCues, "'0';'3'");
    EXPECT_EQ(gm.cueIndex, 3);
    EXPECT_TRUE(gm.showTargetLines);
    EXPECT_TRUE(gm.callPocketAll);
    EXPECT_EQ(gm.initPositions.size(), 15u);
}

TEST(GameManagerReset, GivesANewCushionListAndKeepsCopiesOfTheOldOne) {
    GameManager& gm = GameManager::Instance();
    // Three entries force the list to allocate room for at least three. Calling clear() would keep
    // that room, so the capacity check below can tell a cleared list from a new one, while empty()
    // holds for both.
    gm.ballTouchBeforeStrike = {"Ball1", "Ball9", "Ball12"};
    // A vector copy owns its own strings, so it has to be taken before the reset and must not
    // change with it.
    const std::vector<std::string> kept = gm.ballTouchBeforeStrike;

    gm.resetAllData();

    EXPECT_TRUE(gm.ballTouchBeforeStrike.empty());
    // A new list, not the old one cleared: it does not carry the old storage.
    EXPECT_EQ(gm.ballTouchBeforeStrike.capacity(), 0u);
    EXPECT_EQ(kept, (std::vector<std::string>{"Ball1", "Ball9", "Ball12"}));
}

// The table number and the room owner flag survive a reset, but this flag does not. Code that
// prepares an offline match has to set it after calling resetAllData, because a value set before
// the call is lost.
TEST(GameManagerReset, ClearsOfflineModeSoANewOfflineMatchMustSetItAgain) {
    GameManager& gm = GameManager::Instance();
    gm.offlineMode = true;
    gm.resetAllData();
    EXPECT_FALSE(gm.offlineMode);
}

}  // namespace
}  // namespace bs
