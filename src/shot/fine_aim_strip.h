#pragma once
// The fine-aim strip beside the table: a ribbed wheel the player rolls up or
// down with a finger. Each screen pixel of the drag turns the cue by
// kDegreesPerPixel through CueController::turnCue, far finer than a drag on
// the table. The strip is shown, and takes presses, only while the player at
// this device may aim (playerMayAim).

#include <vector>

#include <glm/vec2.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/sprite.h"

namespace bs {

class CueController;
struct PointerEvent;

/// The player at this device may aim now: the cue may turn (see
/// CueController::canTurnCue) and the turn is not the computer's (against
/// the computer, it sits in seat 2 of the offline match).
bool playerMayAim(const CueController& cc);

class FineAimStrip : public Component {
public:
    /// Degrees the cue turns per screen pixel of drag; rolling the wheel up
    /// turns the cue anticlockwise on the screen.
    static constexpr float kDegreesPerPixel = 0.02f;
    static_assert(kDegreesPerPixel > 0.0f && kDegreesPerPixel < 0.1f, "fine aim turns by a small fraction of a degree");

    Ref<CueController> cueScript;  ///< found on "WhiteBall" when not set
    /// Pictures of the wheel rolled through one ridge period, in order; the
    /// strip shows the one for how far it has been rolled.
    std::vector<Sprite> frames;
    /// Pixels of drag that roll the wheel from one picture to the next.
    float pixelsPerFrame = 3.0f;

    /// Degrees the cue turns for a drag of `dyPixels` (screen y grows down).
    static float turnFor(float dyPixels) { return -dyPixels * kDegreesPerPixel; }

    /// The strip is held by a press that began on it.
    bool held() const { return held_; }
    /// The strip is shown (this player may aim).
    bool shown() const { return shown_; }

    void Awake() override;
    void Update() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

private:
    void rollTo(float screenY);
    /// Screen position → pixels along the strip, down its length.
    float alongStrip(glm::vec2 screen) const;
    void show(bool on);

    bool held_ = false;
    bool shown_ = true;
    float lastY_ = 0.0f;
    float roll_ = 0.0f;  // pixels rolled, within one turn of the pictures
};

}  // namespace bs
