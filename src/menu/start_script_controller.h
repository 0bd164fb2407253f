#pragma once
// The start screen: shows the splash (loading) canvas when an earlier sign-in
// is stored, the login canvas otherwise.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

class StartScriptController : public Component {
public:
    Ref<GameObject> splashCanvas;
    Ref<GameObject> loginCanvas;
    Ref<GameObject> menuCanvas;

    void Start() override;
    /// Hides the splash and login canvases and shows `menuCanvas`.
    void hideAllElements();
};

}  // namespace bs
