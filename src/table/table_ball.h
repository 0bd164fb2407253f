#pragma once
// TableBall: the component on every ball where the physics world meets the
// rules. It puts slow balls to sleep, plays the ball sounds, records the facts
// of a shot that adjudication needs (first ball the cue ball touched, cushion
// contacts, pots and their pockets) in the match state, takes a potted ball off
// the table and later rolls it back into view in the return trough, and tells
// the potted-balls tray.
//
// Pockets: a pocket's trigger reports a ball whose centre is over the hole;
// the ball drops once its centre is also past the mouth line (the side holes
// reach a little over the nose line onto the table). While the trigger holds
// a ball that has not dropped (on the lip, hanging in the jaws), the ball is
// checked again after every physics step, so a touch that moves it on drops
// it without a new trigger entry.
//
// Sounds: the ball's own audio sources in this order: [0] ball-against-ball
// click, [1] drop into a pocket, [2] cushion hit, [3] rolling in the trough.
// A ball with fewer sources just stays silent for the missing ones.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/physics/physic_material.h"

namespace bs {

class AudioSource;
class Rigidbody;
class SphereRenderer;

class TableBall : public Component {
public:
    TableBall();

    // ---- scene fields ---------------------------------------------------------
    /// Squared linear speed (units²/s²) below which a ball in play may sleep.
    float minVelocity = 0.005f;
    /// Angular speed (rad/s, not squared) below which a ball in play may sleep.
    float minAngularVelocity = 0.25f;
    /// Material the sphere collider gets when the ball is potted.
    PhysicMaterial material;
    /// Drawing order of the ball's renderer (the table's drawing layer).
    int tableLayerSortingOrder = 10;

    // ---- state ----------------------------------------------------------------
    Ref<Rigidbody> rigid;
    Ref<SphereRenderer> meshRenderer;
    /// Called with the ball's number when a potted object ball (not the eight)
    /// leaves play; the potted-balls tray listens here.
    std::function<void(int)> onLeftPlay;
    std::vector<Ref<AudioSource>> audioSources;
    /// Potted; further pocket triggers are ignored. Never set on the cue ball.
    bool potted = false;
    /// In play (not potted and not in the trough).
    bool ballActive = true;
    bool ballMoved = false;
    bool audioDisabled = false;
    bool ballInactivePlayedAudio = false;
    bool firstBallPot = false;
    /// On the cue ball: number of the first object ball it touched this shot.
    int ballNumber = 0;

    // ---- engine callbacks -------------------------------------------------------
    void Awake() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<TableBall>(*this);
    }

    // ---- a potted ball's way out ------------------------------------------------
    /// Deactivates the cue-ball object (1 s after it was potted).
    void deactivateCueBall();
    /// Hides the ball (1 s after it was potted).
    void hideBall();
    /// Starts the ball's return to the trough, no sooner than 2 s after the last
    /// return (3.5 s after the pot).
    void returnToTrough();
    /// Puts the ball at the trough entry, visible and rolling.
    void moveToTroughEntry();
    /// Takes potted object ball `tag` out of play.
    void disableBall(std::string_view tag);
    /// Takes the potted cue ball out of play.
    void disableCueBall();

private:
    void play(std::size_t index, float volume);
    void playAt(std::size_t index);
    bool isShooter() const;
    void recordFirstContact(int number);
    void countPotted(int number);
    void dropOutOfPlay();
    /// Drops the ball into pocket `pocketNumber` if its centre has got there.
    void dropIfOverHole(int pocketNumber);
    /// Takes the ball into pocket `pocketNumber` and records the pot.
    void pot(int pocketNumber);

    mutable Ref<GameObject> cueBall_;  ///< found on first use
    /// The pocket whose trigger holds this ball while it has not dropped (0: none).
    int pocketHolding_ = 0;
};

}  // namespace bs
