// The fine-aim strip beside the table, driven through the pointer in screen
// pixels: the cue turns by the strip's rate per pixel (and only by it: the
// drag is not also taken as a drag on the table), and the strip neither shows
// nor turns anything while this player may not aim.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "match_fixture.h"
#include "platform/engine/sprite_renderer.h"
#include "shot/fine_aim_strip.h"

namespace bs {
namespace {

using testing::componentOn;

class FineAimTest : public testing::OfflineMatchTest {
protected:
    void SetUp() override {
        OfflineMatchTest::SetUp();
        startMatch();
        strip_ = componentOn<FineAimStrip>(*engine_, "FineAim");
        ASSERT_TRUE(strip_);
        run(0.5f);
        at_ = engine_->worldToScreen(worldOf("FineAim"));
    }

    float cueTurn() { return engine_->find("Cue")->transform().eulerAngles().z; }

    /// A press on the strip, moves by each of `steps` pixels (one frame
    /// each) and a release where the last one ended.
    void roll(const std::vector<float>& steps) {
        Input& in = engine_->input();
        glm::vec2 p = at_;
        in.injectPointerDown(p);
        engine_->runFrames(1);
        for (float dy : steps) {
            p.y += dy;
            in.injectPointerMove(p);
            engine_->runFrames(1);
        }
        in.injectPointerUp(p);
        engine_->runFrames(1);
    }

    /// Press, move by `dy` and release, all in one frame.
    void flick(float dy) {
        Input& in = engine_->input();
        in.injectPointerDown(at_);
        in.injectPointerMove(at_ + glm::vec2(0.0f, dy));
        in.injectPointerUp(at_ + glm::vec2(0.0f, dy));
        engine_->runFrames(1);
    }

    /// Degrees from `from` to `to`, the short way round.
    static float turned(float from, float to) { return std::fmod(to - from + 540.0f, 360.0f) - 180.0f; }

public:
    Engine& engine() { return *engine_; }

protected:
    FineAimStrip* strip_ = nullptr;
    glm::vec2 at_{0.0f};
};

struct RollCase {
    const char* name;
    std::vector<float> steps;  // pixels per frame, screen y down
    float pixels;                        // their sum
};

class FineAimRollTest : public FineAimTest, public ::testing::WithParamInterface<RollCase> {};

TEST_P(FineAimRollTest, TurnsTheCueByItsRatePerPixel) {
    const RollCase& c = GetParam();
    ASSERT_TRUE(strip_->shown());
    const float before = cueTurn();
    roll(c.steps);
    EXPECT_NEAR(turned(before, cueTurn()), -c.pixels * FineAimStrip::kDegreesPerPixel, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Drags, FineAimRollTest,
                         ::testing::Values(RollCase{"Up", {-10.0f, -20.0f, -30.0f}, -60.0f},
                                           RollCase{"Down", {40.0f, 35.0f}, 75.0f},
                                           RollCase{"BackAndForth", {30.0f, -45.0f, 5.0f}, -10.0f},
                                           RollCase{"OnePixel", {1.0f}, 1.0f},
                                           // Long enough for the table's aiming steps to see it too.
                                           RollCase{"Slow", {-4.0f, -4.0f, -4.0f, -4.0f, -4.0f, -4.0f, -4.0f, -4.0f,
                                                             -4.0f, -4.0f}, -40.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FineAimTest, ADragThatArrivesInOneFrameTurnsTheCueAsMuch) {
    const float before = cueTurn();
    flick(-50.0f);
    EXPECT_NEAR(turned(before, cueTurn()), 50.0f * FineAimStrip::kDegreesPerPixel, 1e-3f);
}

struct NotMyAimCase {
    const char* name;
    void (*arrange)(FineAimTest&, CueController&);
    /// Nothing else turns the cue either, so any turn would be the strip's.
    bool cueLocked;
};

class FineAimIdleTest : public FineAimTest, public ::testing::WithParamInterface<NotMyAimCase> {
public:
    /// Pulls the power handle half way and lets go: the strike goes.
    void strike() {
        const glm::vec3 rest = worldOf("PowerHandle");
        const glm::vec3 end = worldOf("PowerEnd");
        drag(rest, rest - glm::vec3(0.0f, 0.5f * (rest.y - end.y), 0.0f));
        run(0.2f);
    }
};

TEST_P(FineAimIdleTest, NeitherShowsNorTurnsTheCue) {
    GetParam().arrange(*this, *cc_);
    if (HasFatalFailure()) return;
    engine_->runFrames(2);
    EXPECT_FALSE(strip_->shown());
    auto* picture = engine_->find("FineAim")->getComponent<SpriteRenderer>();
    EXPECT_FALSE(picture->enabled());
    EXPECT_NE(engine_->raycastWorld(at_), &strip_->gameObject()) << "a hidden strip takes presses";
    const float before = cueTurn();
    roll({-30.0f, -30.0f});
    EXPECT_FALSE(strip_->held());
    flick(40.0f);
    EXPECT_FALSE(strip_->held());
    if (GetParam().cueLocked) EXPECT_FLOAT_EQ(cueTurn(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FineAimIdleTest,
    ::testing::Values(NotMyAimCase{"OpponentsTurn", [](FineAimTest&, CueController& cc) { cc.isServer = false; }, true},
                      NotMyAimCase{"ComputersTurn",
                                   [](FineAimTest& t, CueController&) {
                                       ComputerOpponent::request(t.engine(), 2);
                                       MatchState::of(t.engine()).offlinePlayerTurn = 2;
                                   },
                                   false},
                      NotMyAimCase{"ShotInPlay",
                                   [](FineAimTest& t, CueController& cc) {
                                       static_cast<FineAimIdleTest&>(t).strike();
                                       ASSERT_TRUE(cc.shotInPlay());
                                   },
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs
