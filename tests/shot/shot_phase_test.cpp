// The shot phase: one owner (the cue controller) moves a shot from aiming to
// the strike, through the other device's replay, to the rest and the turn.

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;

// Walks one offline shot through its phases: arming alone gives Armed, the next frame strikes and
// gives Running, and rest leads straight back to Aiming because no other device has to report.
TEST(ShotPhase, OfflineAShotGoesFromArmedToRunningAndBackToAimingAtRest) {
    log::ScopedCapture quiet;
    Match m({.offline = true});
    m.clearTable();
    m.place(0, -3.0f, -0.69f);
    m.aim(0.0f);
    ASSERT_EQ(m.cc->shotPhase(), ShotPhase::Aiming);

    m.strike(8);
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Armed);
    EXPECT_EQ(m.cc->armedSteps(), 8);
    m.engine->runFrames(1);
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Running) << "struck on the next physics step";
    EXPECT_TRUE(m.cc->shotInPlay());
    EXPECT_FALSE(m.cc->awaitingRest() && m.cc->allBallsAtRest()) << "the ball is moving";

    // The strike is already running, so this arm(30) must neither change the phase nor queue a
    // second strike.
    m.cc->arm(30);
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Running) << "a second pull while the shot runs arms nothing";

    ASSERT_TRUE(m.runUntilRest());
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Aiming) << "judged and handed on at once on one device";
    EXPECT_FALSE(m.cc->shotInPlay());
}

TEST(ShotPhase, ArmingIsTakenBackByZeroStepsOrANewPress) {
    struct Case {
        const char* name;
        void (*takeBack)(Match&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case and
    // receive their match as an argument.
    const Case cases[] = {
        {"a pull under one step", [](Match& m) { m.cc->arm(0); }},
        {"a press before the strike could go", [](Match& m) {
             m.engine->input().injectPointerDownWorld(glm::vec3(8.6f, -1.6f, 0.0f));
             m.engine->runFrames(1);
         }},
    };
    // Each case builds its own match, so a strike or a press from one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::ScopedCapture quiet;
        Match m({.offline = true});
        m.gm().stopTimer = true;  // holds the strike back so it stays armed
        m.strike(12);
        m.engine->runFrames(2);
        ASSERT_EQ(m.cc->shotPhase(), ShotPhase::Armed);
        c.takeBack(m);
        EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Aiming);
        // Lifting the hold gives a strike that was still armed three frames to go. Without this
        // the last check would pass merely because the timer was stopped.
        m.gm().stopTimer = false;
        m.engine->runFrames(3);
        EXPECT_FALSE(m.cc->ballsInMovement) << "nothing is struck once taken back";
    }
}

TEST(ShotPhase, OnlineTheShotSettlesOnlyOnceTheOtherDeviceReportsItsReplayAtRest) {
    log::ScopedCapture quiet;
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    m.clearTable();
    m.place(0, -3.0f, -0.69f);
    m.aim(0.0f);
    ASSERT_TRUE(m.shoot(5));
    ASSERT_EQ(m.cc->shotPhase(), ShotPhase::Running);

    // The balls stop here first; without the observer's report the shot waits.
    ASSERT_TRUE(m.engine->runUntil([&] { return m.cc->allBallsAtRest(); }, 60 * 30));
    // Half a second's worth of extra frames at 60 per second shows that the phase really waits,
    // and is not just a frame late.
    m.engine->runFrames(30);
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Running);
    EXPECT_EQ(m.sender->count(EventCode::FinalSnapshot), 0);

    // This stands in for the other device: an empty event from player 2, which lets the shooter
    // judge the shot.
    m.cc->OnEvent(EventCode::ReplayAtRest, protocol::EventContent(), 2);
    EXPECT_EQ(m.cc->shotPhase(), ShotPhase::Settling) << "judged, waiting for the last ball here";
    ASSERT_TRUE(m.engine->runUntil([&] { return m.cc->shotPhase() == ShotPhase::Adjudicating; }, 30));
    EXPECT_EQ(m.sender->count(EventCode::FinalSnapshot), 1);
    ASSERT_TRUE(m.engine->runUntil([&] { return m.cc->shotPhase() == ShotPhase::Aiming; }, 30))
        << "the turn is announced 0.1 s later";
    // The sum is checked because the test only needs one turn announcement, whichever way the shot
    // was judged.
    EXPECT_EQ(m.sender->count(EventCode::TurnToReceiver) + m.sender->count(EventCode::ShooterKeepsTurn), 1);
}

}  // namespace
}  // namespace bs::testing
