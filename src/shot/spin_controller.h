#pragma once
// The large spin ball: the player drags its dot to choose where the cue tip
// meets the cue ball. The small dot on the HUD's cue-ball icon follows, and
// the offset becomes the cue controller's contact-point shift.

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Animator;
class BoxCollider;
class CueController;
class GameObject;
struct PointerEvent;

class SpinController : public Component {
public:
    SpinController();

    /// How far (world units) the dot may leave the ball's centre.
    static constexpr float kMaxOffset = 1.65f;
    /// Dot offset divided by this is the contact-point shift (world units).
    static constexpr float kOffsetDivisor = -20.0f;

    // ---- Scene references ---------------------------------------------------
    Ref<GameObject> circle1;  ///< the aim dot on the large ball
    Ref<GameObject> circle2;  ///< the small dot on the HUD's cue-ball icon
    Ref<Animator> anim;       ///< of "cueSpinBallBig"
    Ref<CueController> cueControllerScript;  ///< found on "WhiteBall"
    Ref<GameObject> blackRect;  ///< dark background behind the large ball
    Ref<Animator> anim2;        ///< of blackRect
    Ref<BoxCollider> rectCollider;  ///< of blackRect

    // ---- State --------------------------------------------------------------
    bool mouseDown = false;
    glm::vec3 initialPosStart{0.0f};    ///< circle2 local position at creation (centre)
    glm::vec3 initialPos{0.0f};         ///< circle1 world position at the first touch since shown
    glm::vec3 initialPosCircle2{0.0f};  ///< circle2 local position at that touch
    bool firstTouchDone = false;
    glm::vec3 localPosInit{0.0f};  ///< circle1 local position at creation (centre)
    bool fT = false;               ///< centerStart is taken (once per match scene)
    glm::vec3 centerStart{0.0f};   ///< circle1 world position at the first touch of the match

    /// Closes the control (only while it is shown).
    void hideController();
    /// Both dots back to the centre and no spin.
    void resetPositions();
    /// The other device's spin dot, in circle2's local frame.
    void changePositionOpponent(glm::vec3 pos);

    void Awake() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

private:
    void dragTo(glm::vec3 pointerWorld);
};

}  // namespace bs
