#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/pointer_event.h"

namespace bs {

class Graphic;

/// An on/off switch flipped by a click.
class Toggle : public Component {
public:
    bool interactable = true;
    /// Shown while on (not owned).
    Ref<Graphic> graphic;
    Event<bool> onValueChanged;

    bool isOn() const { return on_; }
    /// Sets the state; fires onValueChanged on a change unless `silently`.
    void setIsOn(bool on, bool silently = false);

    void OnPointerDown(const PointerEvent&) override { pressed_ = true; }
    void OnPointerUp(const PointerEvent& e) override;

private:
    bool on_ = false;
    bool pressed_ = false;
};

}  // namespace bs
