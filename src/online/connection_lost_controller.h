#pragma once
// ConnectionLostController: the connection-lost dialog. It lives on a
// survivor object of its own (it outlasts scene loads, so a dialog shown in
// the match stays up while the game falls back to the start screen) and
// carries its own canvas, "ConnectionLostCanvas", with the text "Connection
// lost" and one button that closes the game. Sign-in failures and the room
// service going away show it; sign-out destroys it. Main thread only.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Engine;
class GameObject;

class ConnectionLostController : public Component {
public:
    /// Name of the survivor object that carries the controller.
    static constexpr const char* kObjectName = "ConnectionLost";
    /// The dialog's text.
    static constexpr const char* kMessage = "Connection lost";

    /// The controller of `engine`, made (with its dialog, hidden) when there is none.
    static ConnectionLostController& create(Engine& engine);
    static ConnectionLostController* find(Engine& engine);

    /// The dialog (child of the controller's object).
    Ref<GameObject> canvas;

    void showDialog();
    bool dialogShown() const;
    /// Removes the controller and its dialog at once (sign-out).
    void destroy();
    /// The dialog's button: leaves the room service cleanly, then quits (exit code 0).
    void closeApp();
};

}  // namespace bs
