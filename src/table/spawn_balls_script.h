#pragma once
// SpawnBallsScript: on "SpawnBalls" in the match scene. When the scene comes
// up it builds the sixteen balls of one game: it registers the cue ball that
// stands in the scene, copies the fifteen object balls from one template,
// gives each its tag and face, and racks them. The room owner (and every
// offline game) draws a new random rack and sends its fifteen positions to
// the other device, which places its balls there instead.
//
// It also watches every shot (spawn_balls_script_shot_end.cpp): every frame
// it checks whether the balls have stopped and tells the owner of the shot
// (ShotFlow, on the cue ball), on the observer (its replay at rest) and on
// the shooter (the end of the shot).

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class TableBall;
class ShotFlow;
class Rigidbody;
class SphereRenderer;
class Texture;

class SpawnBallsScript : public Component {
public:
    /// Balls of a game, cue ball included.
    static constexpr int kBallCount = 16;

    // ---- scene fields ---------------------------------------------------------
    /// The object-ball template: sphere collider, rigid body, sphere renderer,
    /// TableBall (and its companions). Its position is the rack's apex; it
    /// stays inactive and is only copied.
    Ref<GameObject> ballTemplate;
    /// The cue ball of the scene itself (never copied); carries the owner of the shot.
    Ref<GameObject> whiteBallObject;
    /// Faces of balls 1..15: entry n-1 is ball n's.
    std::vector<std::shared_ptr<Texture>> texturesArray;

    // ---- the balls, by index (0 = cue ball) -------------------------------------
    std::vector<Ref<GameObject>> balls;
    std::vector<Ref<SphereRenderer>> meshRenderers;
    std::vector<Ref<Rigidbody>> rigidbodies;
    std::vector<Ref<TableBall>> ballScripts;
    /// The fifteen rack positions this device used (entry n-1 is ball n).
    std::vector<glm::vec3> initPositions;

    void Awake() override;
    /// The end-of-shot detection (both roles).
    void Update() override;

    /// True when every ball in play has stopped: squared speed and squared
    /// angular speed both below 9.9999994e-11 (or its body sleeps).
    bool allBallsAtRest() const;

    /// The owner of the shot on the cue ball, or nullptr while there is none.
    ShotFlow* shotFlow() const;

    /// The other device: moves balls 1..15 to MatchState::initPositions and
    /// activates them. Called at set-up; may be called again should the rack
    /// arrive after the scene came up. Logs and changes nothing when fewer
    /// than 15 positions are there.
    void placeReceivedRack();

private:
    void setUp();

    /// Frames counted while the other device's shot is replayed here.
    int replayFrames_ = 0;
    /// The shooter looks for the end of its shot every tenth frame.
    int restCheckFrame_ = 0;
};

}  // namespace bs
