// Drags read as the screen shows them, held wide and held tall (where the
// table turns a quarter): a finger dragged up on the large spin ball moves its
// dot up on the screen and gives the spin a drag up gives held wide, and a
// finger circling the cue ball turns the cue the way the finger goes round.
// The pointer is driven in screen pixels, as a finger is.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "match_fixture.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "shot/spin_controller.h"

namespace bs {
namespace {

using testing::componentOn;

struct Shape {
    int w, h;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.w << "x" << s.h; }

/// An offline match on a screen of `w`×`h` pixels, driven in screen pixels.
class ScreenDrag : public testing::OfflineMatchTest {
protected:
    void open(Shape s) {
        engine_ = std::make_unique<Engine>(testing::headlessSettings(s.w, s.h));
        testing::prepareOfflineMatch(*engine_);
        startMatch();
        run(0.5f);  // the controls have slid in
    }
    glm::vec2 screenOf(const char* name) { return engine_->worldToScreen(worldOf(name)); }

    /// Opens the large spin ball with a tap on its icon and drags its dot by
    /// `by` screen pixels from the middle, holding the finger there.
    void dragSpin(glm::vec2 by) {
        Input& in = engine_->input();
        const glm::vec2 icon = screenOf("SpinIcon");
        in.injectPointerDown(icon);
        engine_->runFrames(1);
        in.injectPointerUp(icon);
        engine_->runFrames(1);
        ASSERT_TRUE(cc_->spinShowed) << "the tap on the spin icon did not open the ball";
        run(0.3f);
        centre_ = screenOf("cueSpinBallBig");
        in.injectPointerDown(centre_);
        engine_->runFrames(1);
        for (int i = 1; i <= 4; ++i) {
            in.injectPointerMove(centre_ + by * (float(i) / 4.0f));
            engine_->runFrames(1);
        }
    }

    /// The aim on the screen (y down), as an angle in degrees.
    float aimOnScreen() {
        const glm::vec3 ball = worldOf("WhiteBall");
        const glm::vec2 a = engine_->worldToScreen(ball);
        const glm::vec2 b = engine_->worldToScreen(ball + cc_->aimDirection());
        return std::atan2(b.y - a.y, b.x - a.x) * 57.29578f;
    }

    /// Presses `offset` pixels from the cue ball and drags `move` pixels in
    /// ten frames; answers how far the aim turned on the screen, degrees
    /// (positive: clockwise as the screen shows it, y being down).
    float circle(glm::vec2 offset, glm::vec2 move) {
        Input& in = engine_->input();
        const float before = aimOnScreen();
        glm::vec2 p = engine_->worldToScreen(worldOf("WhiteBall")) + offset;
        in.injectPointerDown(p);
        engine_->runFrames(2);
        for (int i = 0; i < 10; ++i) {
            p += move / 10.0f;
            in.injectPointerMove(p);
            engine_->runFrames(1);
        }
        in.injectPointerUp(p);
        engine_->runFrames(2);
        return std::remainder(aimOnScreen() - before, 360.0f);
    }

    glm::vec2 centre_{0.0f};
};

// ---- spin ---------------------------------------------------------------------------

struct SpinDrag {
    const char* name;
    glm::vec2 direction;  // on the screen, y down
};
void PrintTo(const SpinDrag& d, std::ostream* os) { *os << d.name; }

class SpinOnScreen : public ScreenDrag, public ::testing::WithParamInterface<SpinDrag> {};

TEST_P(SpinOnScreen, TheDotFollowsTheFingerAndTheSpinIsTheSameHeldEitherWay) {
    const SpinDrag d = GetParam();
    // Far past the rim, so the dot rests on it and the spin is the most the
    // ball gives that way, whatever the screen's scale.
    const auto spinFor = [&](Shape shape, glm::vec2* dotMove) {
        open(shape);
        dragSpin(d.direction * 0.4f * float(std::min(shape.w, shape.h)));
        const glm::vec2 dot = screenOf("SpinBigDot") - centre_;
        if (dotMove) *dotMove = dot;
        const glm::vec3 spin = cc_->trickShotAdd;
        engine_->input().injectPointerUp(centre_);
        engine_->runFrames(1);
        return spin;
    };
    glm::vec2 wideDot, tallDot;
    const glm::vec3 wide = spinFor({1280, 720}, &wideDot);
    const glm::vec3 tall = spinFor({720, 1280}, &tallDot);
    for (const auto& [shape, dot] : {std::pair{"held wide", wideDot}, std::pair{"held tall", tallDot}}) {
        const glm::vec2 unit = dot / std::max(1e-4f, float(std::hypot(dot.x, dot.y)));
        EXPECT_GT(unit.x * d.direction.x + unit.y * d.direction.y, 0.99f)
            << shape << ": the dot moved " << dot.x << "," << dot.y << " px for a drag " << d.name;
    }
    EXPECT_GT(std::hypot(wide.y, wide.z), 0.05f) << "a drag to the rim gives no spin";
    EXPECT_NEAR(tall.y, wide.y, 1e-3f) << "held tall, a drag " << d.name << " gives other side spin";
    EXPECT_NEAR(tall.z, wide.z, 1e-3f) << "held tall, a drag " << d.name << " gives other follow or draw";
}

INSTANTIATE_TEST_SUITE_P(Drags, SpinOnScreen,
                         ::testing::Values(SpinDrag{"up", {0.0f, -1.0f}}, SpinDrag{"down", {0.0f, 1.0f}},
                                           SpinDrag{"right", {1.0f, 0.0f}}, SpinDrag{"left", {-1.0f, 0.0f}},
                                           SpinDrag{"up and left", {-0.70710678f, -0.70710678f}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

// ---- aim ----------------------------------------------------------------------------

struct AimDrag {
    const char* name;
    glm::vec2 offset;  // where the finger goes down, screen pixels from the cue ball
    glm::vec2 move;    // and where it is dragged, screen pixels
    bool clockwise;    // round the ball as the screen shows it
};
void PrintTo(const AimDrag& d, std::ostream* os) { *os << d.name; }

class AimOnScreen : public ScreenDrag, public ::testing::WithParamInterface<std::pair<Shape, AimDrag>> {};

TEST_P(AimOnScreen, TheCueTurnsTheWayTheFingerGoesRoundTheBall) {
    const auto& [shape, d] = GetParam();
    open(shape);
    const float turned = circle(d.offset, d.move);
    EXPECT_GT(std::fabs(turned), 0.1f) << d.name << ": the cue did not turn";
    if (d.clockwise)
        EXPECT_GT(turned, 0.0f) << d.name << ": the finger went clockwise, the cue the other way";
    else
        EXPECT_LT(turned, 0.0f) << d.name << ": the finger went anticlockwise, the cue the other way";
}

// Each a finger going round the ball on the screen (y down): right of it
// moving down is clockwise, and so on round.
const AimDrag kAimDrags[] = {
    {"right_of_the_ball_down", {150.0f, 0.0f}, {0.0f, 60.0f}, true},
    {"below_the_ball_left", {0.0f, 150.0f}, {-60.0f, 0.0f}, true},
    {"left_of_the_ball_up", {-150.0f, 0.0f}, {0.0f, -60.0f}, true},
    {"above_the_ball_right", {0.0f, -150.0f}, {60.0f, 0.0f}, true},
    {"right_of_the_ball_up", {150.0f, 0.0f}, {0.0f, -60.0f}, false},
    {"above_the_ball_left", {0.0f, -150.0f}, {-60.0f, 0.0f}, false},
};

std::vector<std::pair<Shape, AimDrag>> aimCases() {
    std::vector<std::pair<Shape, AimDrag>> out;
    for (Shape s : {Shape{720, 1280}, Shape{1280, 720}})
        for (const AimDrag& d : kAimDrags) out.emplace_back(s, d);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Drags, AimOnScreen, ::testing::ValuesIn(aimCases()), [](const auto& info) {
    return std::to_string(info.param.first.w) + "x" + std::to_string(info.param.first.h) + "_" +
           info.param.second.name;
});

}  // namespace
}  // namespace bs
