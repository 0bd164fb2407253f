#pragma once
// FindNewWhiteBallPosition: a probe with a trigger volume that looks for a
// free spot for the cue ball on the long line of the table, one step of 0.1
// toward the breaking cushion per frame, starting from the centre. The match
// flow re-spots with CueController::getNewWhiteBallPosition; this probe is
// the frame-by-frame alternative for a scene that wants one.

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

/// Lives on a probe object that carries a trigger collider of a ball's size.
class FindNewWhiteBallPosition : public Component {
public:
    Ref<GameObject> ballHand;     ///< ball-in-hand marker, moved to the found spot
    bool triggerCollides = true;  ///< a ball overlaps the probe
    bool findNew = false;         ///< a search is running
    glm::vec3 newPos{0.0f};       ///< the probe's position

    /// Starts a search at (0, -0.69, -0.24): stops the cue ball, keeps it in
    /// the table plane and moves the probe there.
    void findNewPosition();

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace bs
