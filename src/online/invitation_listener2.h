#pragma once
// The friend-request dialog of the match scene: the opponent asks to become
// friends (room event 192); accepting adds the opponent on the backend.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {
class GameObject;
}

namespace bs::online {

class InvitationListener2 : public Component {
public:
    Ref<GameObject> animator;  ///< carries the Animator with "InvitationDialogShow"/"InvitationDialogHide"
    Ref<GameObject> text;
    std::string senderID;
    std::string roomName;
    std::string type;
    Ref<GameObject> okButton;
    Ref<GameObject> rejectButton;
    Ref<GameObject> acceptButton;

    /// The name argument is not shown: the line names the match's opponent.
    void showInvitationDialog(const std::string& name, const std::string& id, const std::string& room);
    /// Adds the other player of the room as a friend; the dialog closes at once.
    void accept();
    void hideDialog(const std::string& answer);

    void Awake() override;

private:
    void play(const char* state);
};

}  // namespace bs::online
