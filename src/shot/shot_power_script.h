#pragma once
// The power control: the player pulls its handle down and lets go. The depth
// of the pull, in 50 steps, is the strength of the next strike; while pulling,
// the cue on the table slides back and the indicator brightens.

#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Animator;
class CueController;
class GameObject;
struct PointerEvent;

class ShotPowerScript : public Component {
public:
    ShotPowerScript();

    /// Largest power step (full pull).
    static constexpr int kMaxSteps = 50;

    // ---- Scene references ---------------------------------------------------
    Ref<CueController> cueScript;        ///< found on "WhiteBall" on creation
    Ref<GameObject> shotColorIndicator;  ///< picture that brightens with the pull
    Color initColor{1.0f, 1.0f, 1.0f, 1.0f};  ///< indicator colour at creation
    Ref<GameObject> posEnd;   ///< lowest handle position (full power)
    Ref<GameObject> cue;      ///< the handle that follows the finger
    Ref<GameObject> cueMain;  ///< the cue on the table
    Ref<GameObject> cueMainMoveTo;  ///< where the table cue slides to while pulling
    Ref<GameObject> mainObject;     ///< the whole control; its animator is `anim`
    Ref<Animator> anim;  ///< "MakeVisible" shows the control, "ShotPowerAnimation" hides it

    // ---- State --------------------------------------------------------------
    bool mouseDown = false;      ///< the handle is held
    glm::vec3 initialPos{0.0f};  ///< handle rest position (world), taken at creation
    float initYPos = 0.0f;       ///< pointer world y at the press
    bool deactivateDone = false; ///< the current pull has ended
    glm::vec3 initMainCuePos{0.0f};               ///< table cue position at the press
    glm::vec3 initMainCuePositionDetector{0.0f};  ///< slide target at the press

    /// Returns the handle, the table cue and the indicator to rest; only while held.
    void resetCue();
    /// Ends the hold (0.5 s after a release).
    void deactivate();
    /// The turn went away under the finger (a clock ran out): the handle goes
    /// back to rest and the release of this pull strikes nothing.
    void cancelPull();
    /// The current pull was cancelled and its release has not come yet.
    bool pullCancelled() const { return pullCancelled_; }
    /// Indicator grey level from the handle's distance below rest.
    void setIndicatorColor();

    /// Power steps (0..50) for the handle at world height `handleY`.
    int stepsForHandle(float handleY) const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

private:
    bool pullCancelled_ = false;
    float pointerWorldY() const;
};

}  // namespace bs
