#pragma once
// One pocket's call button, shown when the table demands a called pocket.
// Pressing it calls that pocket: its marker appears, every call button goes
// away, and the waiting turn start goes on.

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;
struct PointerEvent;

class CallPocketButtonController : public Component {
public:
    /// Name shared by every pocket call button.
    static constexpr const char* kButtonName = "callPocket";

    Ref<GameObject> calledPocket;  ///< this pocket's marker on the shooter's table
    std::vector<Ref<GameObject>> callPockets;  ///< every object named "callPocket"
    int potNumber = 0;  ///< this pocket's number, 1..6 (as in the pocket trigger's tag)

    void Awake() override;
    void OnPointerDown(const PointerEvent& e) override;
};

}  // namespace bs
