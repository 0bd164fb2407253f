// The message bubble: messages in the order asked, each readable for its
// reading time, hiding after 5 s, and the countdown while the opponent is away.

#include <string>

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "hud/game_controller_script.h"
#include "hud_fixture.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "scenes/match_scene_parts.h"

namespace bs {
namespace {

using testing::componentOn;
using testing::framesFor;

// Checks the message bubble by building an offline match HUD in a headless engine, asking for
// messages and stepping frames, then reading the label's text and the animator's state. The HUD
// shows its opening message during set-up, so a message asked right after has to wait its turn.
// Tests that need theirs to appear at once first run 6.5 s. The expected texts depend on these
// timings, so changing one wait shifts the checks after it.
class MessageBubbleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<Engine>(testing::headlessSettings());
        testing::prepareOfflineMatch(*engine_);
        engine_->registerScene("Hud", [](Scene& s) { scenes::buildMatchHud(s); });
        engine_->loadScene("Hud");
        engine_->runFrames(1);
        hud_ = componentOn<GameControllerScript>(*engine_, "GameController");
        label_ = componentOn<Text>(*engine_, "BubbleText");
        bubble_ = componentOn<Animator>(*engine_, "MessageBubble");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use these
        // pointers without checking them again.
        ASSERT_TRUE(hud_ && label_ && bubble_);
    }

    void run(float seconds) { engine_->runFrames(framesFor(seconds)); }

    // Declared before the engine so that it is destroyed after it, and log output from the
    // engine's teardown is still captured.
    log::ScopedCapture quiet_;
    std::unique_ptr<Engine> engine_;
    GameControllerScript* hud_ = nullptr;
    Text* label_ = nullptr;
    Animator* bubble_ = nullptr;
};

TEST_F(MessageBubbleTest, FirstMessageOfTheMatchShowsAtOnce) {
    EXPECT_EQ(label_->text, "You are breaking, good luck");
    EXPECT_EQ(bubble_->currentState(), "ShowBubble");
}

TEST_F(MessageBubbleTest, MessagesAskedTogetherAreAllShownInOrder) {
    // A foul's reason and the turn message that follows it: neither may
    // swallow the other.
    hud_->showMessage("Invalid Strike");
    hud_->showMessage("Player 2 turn");
    run(1.0f);
    hud_->showMessage("Third");
    // The checks fall just either side of each change: the first at 0.1 s before one reading time,
    // the next at 0.2 s after it. Each further step keeps that 0.2 s margin.
    const float step = GameControllerScript::kReadingTime;
    run(step - 1.0f - 0.1f);
    EXPECT_EQ(label_->text, "You are breaking, good luck");
    run(0.3f);
    EXPECT_EQ(label_->text, "Invalid Strike");
    run(step);
    EXPECT_EQ(label_->text, "Player 2 turn");
    run(step);
    EXPECT_EQ(label_->text, "Third");
    EXPECT_TRUE(hud_->waitingMessages().empty());
    EXPECT_EQ(bubble_->currentState(), "ShowBubble");
    run(5.3f);
    EXPECT_EQ(bubble_->currentState(), "HideBubble");
}

TEST_F(MessageBubbleTest, MessageAfterTheSpacingShowsAtOnceAndHidesAfterFiveSeconds) {
    run(6.5f);
    hud_->showMessage("Nice");
    engine_->runFrames(1);
    EXPECT_EQ(label_->text, "Nice");
    EXPECT_EQ(bubble_->currentState(), "ShowBubble");
    // 4.8 s is just short of the five-second limit, and the next 0.4 s brings the total to 5.2 s,
    // just past it.
    run(4.8f);
    EXPECT_EQ(bubble_->currentState(), "ShowBubble");
    run(0.4f);
    EXPECT_EQ(bubble_->currentState(), "HideBubble");
}

TEST_F(MessageBubbleTest, WaitingMessageCountsDownEveryTwoSecondsAndStaysShown) {
    MatchState::of(*engine_).opponentActive = false;
    run(6.5f);
    hud_->showMessage("Waiting for your opponent 45");
    run(2.1f);
    EXPECT_EQ(label_->text, "Waiting for your opponent 44");
    // 6.1 s have now passed since the message, so steps at 2, 4 and 6 s take 45 down to 42.
    run(4.0f);
    EXPECT_EQ(label_->text, "Waiting for your opponent 42");
    EXPECT_EQ(bubble_->currentState(), "ShowBubble");  // not hidden after 5 s

    // The opponent is back: the count stops where it was.
    MatchState::of(*engine_).opponentActive = true;
    // One more step is expected after the flag changes, from 42 to 41. A countdown still running
    // would also have stepped at 10 s and shown 40 by now, 10.6 s after the message.
    run(4.5f);
    EXPECT_EQ(label_->text, "Waiting for your opponent 41");
}

TEST_F(MessageBubbleTest, CountdownRunsOutAtZero) {
    MatchState::of(*engine_).opponentActive = false;
    run(6.5f);
    hud_->showMessage("Waiting for your opponent 45");
    // 45 steps of two seconds take 90 s; the extra 5 s would expose a count that went below zero.
    run(95.0f);
    EXPECT_EQ(label_->text, "Waiting for your opponent 0");
    EXPECT_FLOAT_EQ(hud_->waitingOpponentTime, 0.0f);
}

TEST_F(MessageBubbleTest, CountdownLeavesADisconnectTextAlone) {
    MatchState::of(*engine_).opponentActive = false;
    run(6.5f);
    hud_->showMessage("Waiting for your opponent 45");
    run(1.0f);
    // Written straight to the label one second in, before the first step is due. The 4.5 s that
    // follow span the steps due at 2 and 4 s, either of which could overwrite it.
    label_->text = "Bob disconnected from room";
    run(4.5f);
    EXPECT_EQ(label_->text, "Bob disconnected from room");
}

TEST_F(MessageBubbleTest, WaitingMessageShownTogetherWithAnotherIsNotHiddenByIt) {
    // Both are held back to the same moment; the waiting text is the later one
    // and must keep the bubble, with its countdown, after the other's 5 s.
    MatchState::of(*engine_).opponentActive = false;
    hud_->showMessage("You poted cue ball");
    hud_->showMessage("Waiting for your opponent 45");
    run(6.3f);
    EXPECT_EQ(label_->text, "Waiting for your opponent 45");
    run(5.5f);
    EXPECT_EQ(bubble_->currentState(), "ShowBubble");
    EXPECT_EQ(label_->text, "Waiting for your opponent 43");
}

TEST_F(MessageBubbleTest, ASecondWaitingMessageRestartsTheCountInsteadOfDoublingIt) {
    MatchState::of(*engine_).opponentActive = false;
    run(6.5f);
    hud_->showMessage("Waiting for your opponent 45");
    run(6.5f);
    hud_->showMessage("Waiting for your opponent 45");
    // Two steps after the restart give 43. Had the first count simply carried on, five steps in
    // 10.6 s would have left 40.
    run(4.1f);
    EXPECT_EQ(label_->text, "Waiting for your opponent 43");
}

}  // namespace
}  // namespace bs
