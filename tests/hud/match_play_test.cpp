// How a match on one device reads to the people playing it: a time-out is a
// foul of its own, every message comes out in order, the call prompt comes
// with the pocket buttons, the ball-in-hand marker shows while ball in hand
// is held, results against the computer are the person's, the pause menu,
// and the game-over screen.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/static_strings.h"
#include "hud/game_controller_script.h"
#include "hud/pause_menu.h"
#include "hud/winner_controller_script.h"
#include "hud/you_win_message_change_sprite.h"
#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "match_fixture.h"
#include "platform/engine/image.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/text.h"
#include "platform/physics/rigidbody.h"
#include "scenes/winner_scene.h"
#include "shot/call_pocket_button_controller.h"
#include "shot/shot_power_script.h"
#include "table/table_geometry.h"

namespace bs {
namespace {

using testing::componentOn;

// Runs offline matches on a headless engine and reads the result back from the HUD objects and the
// match state. SetUp makes the engine, the state and the extra scene, and startMatch then builds
// the match. Choices that shape the scene, such as the computer opponent or the table number, go
// in before startMatch; the outcome of a shot is written into the state after it. Most shots are
// not simulated: a test fills in the outcome flags and calls setTurnOffline to settle the turn.
// The pause and pull tests use injected input and real frames instead.
class MatchPlayTest : public testing::OfflineMatchTest {
protected:
    void SetUp() override {
        OfflineMatchTest::SetUp();
        // The spans watched below count on a three-second turn, so a change here shifts the
        // expected message lists and the waits in the clock tests.
        gm().playerTime = 3.0f;
        engine_->registerScene("WinnerScene", [](Scene& s) { scenes::buildWinnerScene(s); });
    }
    void vsComputer(int level = 2) { ComputerOpponent::request(*engine_, level); }

    /// Runs `seconds` and returns every text the bubble showed, in order
    /// (the one up at the start included).
    std::vector<std::string> shownOver(float seconds) {
        // The label is sampled before each frame and kept only when it differs from the last
        // entry. The same text twice in a row therefore counts once, and a text set by the very
        // last frame is not seen.
        std::vector<std::string> seen;
        Text* label = componentOn<Text>(*engine_, "BubbleText");
        for (int f = 0; f < testing::framesFor(seconds); ++f) {
            if (seen.empty() || seen.back() != label->text) seen.push_back(label->text);
            engine_->runFrames(1);
        }
        return seen;
    }
    Text* text(const char* name) { return componentOn<Text>(*engine_, name); }
};

// ---- A time-out is a foul of its own ------------------------------------------

struct TimeOutCase {
    const char* name;
    // Goes into ballsStruck and must come out unchanged after the time-out.
    bool breakPlayed;
};

class TimeOutTest : public MatchPlayTest, public ::testing::WithParamInterface<TimeOutCase> {};

TEST_P(TimeOutTest, TheNextPlayerGetsBallInHandWithTheTimeOutsOwnMessage) {
    gm().opponentCueTime = 10;  // player 2's turn outlasts what is watched
    startMatch();
    // Set only once the scene is up; both rows still expect the break greeting as the first text.
    gm().ballsStruck = GetParam().breakPlayed;
    // Player 1 has placed the cue ball in the kitchen, off the head spot.
    const glm::vec3 placed(table::kHeadStringX - 1.0f, table::kTableCentre.y + 0.6f, table::kBallZ);
    // The rigid body and the transform are moved together, so the simulation and the scene object
    // agree on where the ball lies.
    cc_->gameObject().getComponent<Rigidbody>()->setPosition(placed);
    cc_->transform().setPosition(placed);

    // Three seconds of clock, one reading time for each of the two messages that follow, and half
    // a second (30 frames) to spare.
    const std::vector<std::string> seen = shownOver(3.0f + 2.0f * GameControllerScript::kReadingTime + 0.5f);
    const std::vector<std::string> expected = {"You are breaking, good luck", "You ran out of time", "Player 2 turn"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(gm().offlinePlayerTurn, 2);
    EXPECT_EQ(gm().ballsStruck, GetParam().breakPlayed) << "a time-out is not the break";
    EXPECT_TRUE(gm().hasCueInHand);
    EXPECT_TRUE(cc_->ballHand->activeSelf());
    const glm::vec3 now = cc_->transform().position();
    EXPECT_NEAR(now.x, placed.x, 1e-4f) << "the placed cue ball stays where it was";
    EXPECT_NEAR(now.y, placed.y, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeOutTest,
                         ::testing::Values(TimeOutCase{"BeforeTheBreak", false}, TimeOutCase{"LaterInTheMatch", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchPlayTest, APullHeldWhenTheClockRunsOutStrikesNothing) {
    startMatch();
    ShotPowerScript* power = componentOn<ShotPowerScript>(*engine_, "ShotPowerInd");
    ASSERT_TRUE(power);
    run(0.5f);  // the control has slid in
    const glm::vec3 handle = power->cue->transform().position();
    Input& in = engine_->input();
    in.injectPointerDownWorld(handle);
    engine_->runFrames(1);
    in.injectPointerMoveWorld(handle - glm::vec3(0.0f, 2.0f, 0.0f));
    // With the two frames of startMatch, the 30 of the slide-in and the one of the press, these
    // 180 frames make 213, about 3.55 s, which is past the three-second clock.
    run(3.0f);  // player 1's clock runs out under the finger
    ASSERT_EQ(gm().offlinePlayerTurn, 2);
    in.injectPointerUpWorld(handle - glm::vec3(0.0f, 2.0f, 0.0f));
    // The release comes in player 2's turn; 30 frames give a wrongly accepted strike time to show
    // in the shot phase.
    run(0.5f);
    EXPECT_EQ(cc_->shotPhase(), ShotPhase::Aiming) << "the pull belonged to the lost turn";
    // The sum covers both seats, so a shot booked to either player fails the test.
    EXPECT_EQ(gm().sides[0].shots + gm().sides[1].shots, 0);
}

// ---- Ball in hand and the call prompt -------------------------------------------

TEST_F(MatchPlayTest, TheHandMarkerComesBackOnceTheCueBallIsPutDown) {
    startMatch();
    ASSERT_TRUE(gm().hasCueInHand);
    const glm::vec3 at = cc_->transform().position();
    drag(at, at + glm::vec3(0.0f, 0.5f, 0.0f));
    // The drag ends with the frame of its release; one more lets the marker follow before it is
    // read.
    engine_->runFrames(1);
    EXPECT_TRUE(gm().hasCueInHand);
    EXPECT_TRUE(cc_->ballHand->activeSelf()) << "ball in hand is still held";
}

TEST_F(MatchPlayTest, CallPocketAppearsWithThePocketButtons) {
    gm().tableNumber = 4;  // every shot is called
    startMatch();
    // These flags describe a finished shot, with the break played and a ball and a band touched,
    // so the turn can be settled without rolling any balls.
    gm().ballsStruck = true;
    gm().firstBallTouched = true;
    gm().ballTouchedBand = 1;
    cc_->setTurnOffline(true);  // no pot: player 2 comes to the table
    engine_->runFrames(1);
    GameObject* prompt = engine_->find("CallPocketPrompt");
    ASSERT_TRUE(prompt) << "the prompt is up at once";
    EXPECT_EQ(prompt->getComponent<Text>()->text, StaticStrings::callPocket);
    EXPECT_TRUE(engine_->find(CallPocketButtonController::kButtonName));
    cc_->hidePocketButtons();
    engine_->runFrames(1);
    // The prompt was found a moment ago, so its absence now comes from hiding the buttons.
    EXPECT_FALSE(engine_->find("CallPocketPrompt"));
}

// ---- Against the computer ---------------------------------------------------------

TEST_F(MatchPlayTest, AgainstTheComputerMessagesSayWhoAndTheHudNamesTheMatch) {
    vsComputer(2);
    // The 3 s of playerTime and these 2 make up the computer's 5 s.
    gm().opponentCueTime = 2;  // the computer's turn: 5 s
    startMatch();
    EXPECT_EQ(text("PrizeText")->text, "Computer \u00b7 Club");
    EXPECT_EQ(text("Name2")->text, "Computer");
    // 3 s: the person's clock runs out; 8 s: the computer's; 11 s: the person's turn.
    const std::vector<std::string> seen = shownOver(12.5f);
    const std::vector<std::string> expected = {"You are breaking, good luck", "You ran out of time", "Computer turn",
                                               "Computer ran out of time", "It's your turn"};
    // The last text is due at 11 s and the watch goes on to 12.5 s, so the exact match also shows
    // that no further message came up in that time.
    EXPECT_EQ(seen, expected);
}

TEST_F(MatchPlayTest, TwoPlayersOnOneDevicePlayPractice) {
    startMatch();
    EXPECT_EQ(text("PrizeText")->text, "Practice");
    EXPECT_EQ(text("TurnLabel1")->text, "Player 1 turn");
    EXPECT_FALSE(engine_->find("TurnLabel2"));
    // The second ring's object must still be found, with only its Image switched off, whereas the
    // second turn label is not found at all.
    EXPECT_FALSE(componentOn<Image>(*engine_, "AvatarClock2")->enabled()) << "one ring: the running one";
}

// The flags are seen from the shooter's seat, the winner is an absolute seat. Seat 2 with iWon
// gives winner 2, and seat 2 with iLost gives winner 1. A foul overturns a win: seat 2 with iWon
// and wasFault gives winner 1. Without a computer the banner follows the shooter, so that last row
// expects the losing picture.
struct EndCase {
    const char* name;
    bool vsComputer;
    int shooter;
    bool iWon, iLost, wasFault;
    bool bannerLost;  // from the person's side against the computer
    int winner;
    const char* reason;
};

class MatchEndTest : public MatchPlayTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MatchEndTest, TheBannerAndTheReasonAreFromTheRightSide) {
    const EndCase& c = GetParam();
    if (c.vsComputer) vsComputer();
    startMatch();
    gm().offlinePlayerTurn = c.shooter;
    gm().playersHaveTypes = true;
    gm().ownSolids = true;
    gm().iWon = c.iWon;
    gm().iLost = c.iLost;
    gm().wasFault = c.wasFault;
    gm().faultMessage = c.wasFault ? StaticStrings::pottedCueBall : "";
    cc_->setTurnOffline(true);
    GameObject* banner = cc_->youWonMessage.get();
    ASSERT_TRUE(banner && banner->activeSelf());
    // The component's other sprite is the losing picture, so comparing textures tells which of the
    // two the banner shows.
    const Sprite losing = banner->getComponent<YouWinMessageChangeSprite>()->other;
    EXPECT_EQ(banner->getComponent<Image>()->sprite.texture == losing.texture, c.bannerLost);
    EXPECT_EQ(gm().winnerSeat, c.winner);
    EXPECT_EQ(gm().endReason, c.reason);
    // The last thing the bubble is asked to say (it may wait its turn behind
    // the break message) is why the match ended, not the foul's text.
    const auto& waiting = componentOn<GameControllerScript>(*engine_, "GameController")->waitingMessages();
    // An empty queue means the reason is already in the bubble; otherwise it must be the last
    // message waiting.
    EXPECT_EQ(waiting.empty() ? text("BubbleText")->text : waiting.back(), c.reason);
    // Looks through the whole queue, since the foul's text could also stand ahead of the reason.
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), StaticStrings::pottedCueBall), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MatchEndTest,
    ::testing::Values(
        EndCase{"ComputerPotsTheEight", true, 2, true, false, false, true, 2, "Computer potted the 8 ball"},
        EndCase{"PersonPotsTheEight", true, 1, true, false, false, false, 1, "You potted the 8 ball"},
        EndCase{"ComputerPotsTheEightEarly", true, 2, false, true, false, false, 1,
                "Computer potted the 8 ball too early"},
        EndCase{"CueBallFollowsTheEight", false, 2, true, false, true, true, 1,
                "Player 2 potted the cue ball with the 8 ball"},
        EndCase{"PlayerTwoPotsTheEight", false, 2, true, false, false, false, 2, "Player 2 potted the 8 ball"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pause menu -------------------------------------------------------------------

TEST_F(MatchPlayTest, EscapeOpensThePauseMenuAndTheClocksWait) {
    startMatch();
    PauseMenu* menu = componentOn<PauseMenu>(*engine_, "PauseCanvas");
    ASSERT_TRUE(menu);
    Image* clock = componentOn<Image>(*engine_, "AvatarClock1");
    engine_->input().injectKeyDown(27);
    engine_->runFrames(1);
    // The key is released here so that the next key down counts as a new press.
    engine_->input().injectKeyUp(27);
    ASSERT_TRUE(menu->isOpen());
    const float fill = clock->fillAmount;
    // Longer than a whole three-second turn: a clock that kept running would have passed the table
    // to player 2.
    run(4.0f);
    EXPECT_FLOAT_EQ(clock->fillAmount, fill);
    EXPECT_EQ(gm().offlinePlayerTurn, 1);

    engine_->input().injectKeyDown(27);
    engine_->runFrames(1);
    EXPECT_FALSE(menu->isOpen());
    run(1.0f);
    EXPECT_LT(clock->fillAmount, fill);
}

TEST_F(MatchPlayTest, LeavingAsksFirstThenGoesToTheMenu) {
    startMatch();
    PauseMenu* menu = componentOn<PauseMenu>(*engine_, "PauseCanvas");
    ASSERT_TRUE(menu);
    menu->open();
    menu->askLeave();
    // A scene change asked for by askLeave would show after this frame, so the check below proves
    // that asking alone does not leave.
    engine_->runFrames(1);
    EXPECT_TRUE(engine_->find("LeaveConfirm"));
    EXPECT_EQ(engine_->activeScene().name(), "GameScene");
    menu->leaveMatch();
    engine_->runFrames(1);
    EXPECT_EQ(engine_->activeScene().name(), "Menu");
}

TEST_F(MatchPlayTest, TheSoundSwitchIsKept) {
    startMatch();
    PauseMenu* menu = componentOn<PauseMenu>(*engine_, "PauseCanvas");
    ASSERT_TRUE(menu);
    menu->toggleSound();
    EXPECT_FALSE(engine_->soundSwitches.sound);
    // The fallback is 1, so reading 0 proves that the choice was really stored.
    EXPECT_EQ(engine_->keyValueStore().getInt(PauseMenu::kSoundKey, 1), 0);
    menu->toggleSound();
    EXPECT_TRUE(engine_->soundSwitches.sound);
}

// ---- Game-over screen --------------------------------------------------------------

TEST_F(MatchPlayTest, TheBannerLeadsToTheGameOverScreenAndPlayAgainKeepsTheOpponent) {
    // Level 3 differs from the default of vsComputer, so a level lost on the way to the next match
    // would be noticed.
    vsComputer(3);
    startMatch();
    // Shots first, then pots. Seat 2 starts with 7 pots and must show 8 at the end, because the
    // winning eight is added to them.
    gm().sides[0] = {12, 5};
    gm().sides[1] = {10, 7};
    gm().offlinePlayerTurn = 2;
    gm().iWon = true;
    cc_->setTurnOffline(true);
    // Called directly, so the test does not wait for the banner to lead on by itself.
    cc_->youWonMessage->getComponent<YouWinMessageChangeSprite>()->loadWinnerScene();
    engine_->runFrames(2);
    ASSERT_EQ(engine_->activeScene().name(), "WinnerScene");
    EXPECT_EQ(text("WinnerTitle")->text, "Computer wins");
    EXPECT_EQ(text("WinnerReason")->text, "Computer potted the 8 ball");
    EXPECT_EQ(text("MyStats")->text, "Shots 12 \u00b7 Pots 5");
    EXPECT_EQ(text("OppoStats")->text, "Shots 10 \u00b7 Pots 8") << "the eight counts as a pot";
    EXPECT_EQ(text("OppoName")->text, "Computer");

    componentOn<WinnerControllerScript>(*engine_, "WinnerController")->playAgain();
    engine_->runFrames(2);
    EXPECT_EQ(engine_->activeScene().name(), "GameScene");
    ASSERT_TRUE(ComputerOpponent::find(*engine_));
    EXPECT_EQ(ComputerOpponent::find(*engine_)->level, 3);
    EXPECT_TRUE(gm().offlineMode);
    // The new match starts with no winner, although the opponent and the offline mode carry over.
    EXPECT_EQ(gm().winnerSeat, 0);
    EXPECT_EQ(text("PrizeText")->text, "Computer \u00b7 Pro");
}

}  // namespace
}  // namespace bs
