// The match scene, part 2: the cue and the aiming aids, and the cue
// controller on the cue ball.
//
//   "Cue"            the cue picture. Its origin is the cue ball's centre and it
//                    turns about z to aim; at rotation 0 it points along +x.
//                    The picture's tip sits a small gap behind the ball.
//     "PosDetector"  a point 1 unit behind the ball on the cue's axis, at the
//                    ball's depth: aim = cue ball - this point.
//     "CueMoveTo"    where the power control slides the cue back to.
//   "TargetLine"     parent of the aiming aids, hidden and shown as a whole:
//     "Line"         cue ball to ghost ball
//     "Line2"        the cue ball's deflection after the contact
//     "Line3"        the object ball's path after the contact
//     "Circle"       the ghost-ball outline (drawn in its own frame)
//       "WrongBall"  warning ring shown when the predicted ball is not allowed
//   "AudioController" the match's shared sounds: [0] turn begins, [1] match
//                    begins, [2] foul, [3] game over
// The cue ball gets one more sound player, the strike, after the four of its
// ball component, and the CueController with its scene fields.

#include <cassert>

#include "match/match_state.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "shot/circle_line_renderer.h"
#include "shot/cue_controller.h"

namespace bs::scenes {

namespace {

/// Depth of the cue picture: behind the balls' centres (further from the
/// camera), so a press on the cue ball picks the ball, not the cue.
constexpr float kCueZ = -0.1f;
/// Gap between the cue ball's surface and the cue's tip at rest.
constexpr float kTipGap = 0.08f;
/// Cue pictures offered (cue index 0..7).
constexpr int kCuePictures = 8;
/// Drawing order: table < balls < cue < aiming aids.
constexpr int kCueOrder = 30;
constexpr int kLineOrder = 40;

Sprite cueLook(int index) {
    Sprite s = art::cueSprite(index);
    const float length = s.worldSize().x;
    // The art's pivot is the tip; move it forward so the tip stops short of the ball.
    if (length > 0.0f) s.pivot.x += (table::kBallRadius + kTipGap) / length;
    return s;
}

LineRenderer& addLine(GameObject& o, float width, Color color) {
    auto& line = o.addComponent<LineRenderer>();
    line.setPositionCount(2);
    line.startWidth = width;
    line.endWidth = width;
    line.startColor = color;
    line.endColor = color;
    line.sortingOrder = kLineOrder;
    return line;
}

void addSound(GameObject& o, std::string_view name) {
    auto& src = o.addComponent<AudioSource>();
    src.clip = art::sound(name);
}

}  // namespace

void buildMatchCue(Scene& scene) {
    GameObject* white = scene.find("WhiteBall");
    assert(white && "the table part of the match scene makes the cue ball first");
    if (!white) return;
    const auto& gm = MatchState::of(scene.engine());
    const glm::vec3 ball = white->transform().position();

    // ---- the cue -------------------------------------------------------------
    GameObject& cue = scene.createObject("Cue");
    cue.transform().setPosition(glm::vec3(ball.x, ball.y, kCueZ));
    auto& cueRenderer = cue.addComponent<SpriteRenderer>(cueLook(gm.roomOwner ? Profile::of(scene.engine()).cueIndex : gm.opponentCueIndex));
    cueRenderer.sortingOrder = kCueOrder;

    GameObject& detector = scene.createObject("PosDetector", &cue.transform());
    detector.transform().setLocalPosition(glm::vec3(-1.0f, 0.0f, table::kBallZ - kCueZ));
    GameObject& moveTo = scene.createObject("CueMoveTo", &cue.transform());
    moveTo.transform().setLocalPosition(glm::vec3(-1.2f, 0.0f, 0.0f));

    // ---- the aiming aids -----------------------------------------------------
    GameObject& targetLine = scene.createObject("TargetLine");
    GameObject& line = scene.createObject("Line", &targetLine.transform());
    auto& line1 = addLine(line, 0.035f, Color{1.0f, 1.0f, 1.0f, 0.85f});
    GameObject& lineObj2 = scene.createObject("Line2", &targetLine.transform());
    auto& line2 = addLine(lineObj2, 0.03f, Color{1.0f, 1.0f, 1.0f, 0.6f});
    GameObject& lineObj3 = scene.createObject("Line3", &targetLine.transform());
    auto& line3 = addLine(lineObj3, 0.03f, Color{1.0f, 1.0f, 1.0f, 0.6f});
    line2.setEnabled(false);
    line3.setEnabled(false);

    GameObject& circle = scene.createObject("Circle", &targetLine.transform());
    circle.transform().setPosition(glm::vec3(ball.x, ball.y, CueController::kLineZ));
    auto& outline = addLine(circle, 0.03f, Color{1.0f, 1.0f, 1.0f, 0.9f});
    outline.useWorldSpace = false;
    auto& ghost = circle.addComponent<CircleLineRenderer>();
    ghost.lineRenderer = Ref<LineRenderer>::from(&outline);

    GameObject& wrong = scene.createObject("WrongBall", &circle.transform());
    auto& wrongRenderer = wrong.addComponent<SpriteRenderer>(art::uiSprite("ring"));
    wrongRenderer.color = Color{1.0f, 0.2f, 0.2f, 0.9f};
    wrongRenderer.size = glm::vec2(2.0f * table::kBallRadius);
    wrongRenderer.sortingOrder = kLineOrder + 1;
    wrong.setActive(false);

    // ---- sounds --------------------------------------------------------------
    GameObject& audio = scene.createObject("AudioController");
    addSound(audio, "turn_start");
    addSound(audio, "match_start");
    addSound(audio, "foul");
    addSound(audio, "game_over");
    addSound(*white, "strike");

    // ---- the controller --------------------------------------------------------
    auto& cc = white->addComponent<CueController>();
    cc.cue = cue.ref();
    cc.posDetector = detector.ref();
    cc.targetLine = targetLine.ref();
    cc.circle = circle.ref();
    cc.wrongBall = wrong.ref();
    cc.lineRenderer = Ref<LineRenderer>::from(&line1);
    cc.lineRenderer2 = Ref<LineRenderer>::from(&line2);
    cc.lineRenderer3 = Ref<LineRenderer>::from(&line3);
    cc.audioController = audio.ref();
    for (int i = 0; i < kCuePictures; ++i) cc.cueTextures.push_back(cueLook(i));
    // The sweeps see the balls and the cushions, not the pocket triggers.
    cc.layerMask = (1u << table::kBallLayer) | (1u << table::kCushionLayer);
}

}  // namespace bs::scenes
