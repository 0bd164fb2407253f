#pragma once
// The invitation dialog: shows a friend's challenge, its acceptance or its
// refusal, and sends the answer. Types: 0 challenge received, 1 refused,
// 2 accepted. Answers: "accepted" and "rejected" (others only close it).

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {
class GameObject;
}

namespace bs::online {

class OnlineChat;

class InvitationListener : public Component {
public:
    Ref<GameObject> animator;  ///< carries the Animator with "InvitationDialogShow"/"InvitationDialogHide"
    Ref<GameObject> text;      ///< the dialog line (a Text)
    std::string senderID;
    std::string roomName;
    std::string type;  ///< "invited" or "accepted"
    Ref<GameObject> okButton;
    Ref<GameObject> rejectButton;
    Ref<GameObject> acceptButton;
    Ref<GameObject> matchPlayersCanvas;
    Ref<GameObject> payoutCoinsText;  ///< the stake label (a Text)

    void showInvitationDialog(int dialogType, const std::string& name, const std::string& id,
                              const std::string& room);
    void hideDialog(const std::string& answer);

    /// The dialog's line as shown ("" without a text object).
    std::string line() const;

    void Awake() override;

private:
    void play(const char* state);
    OnlineChat* chat();
};

}  // namespace bs::online
