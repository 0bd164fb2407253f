#pragma once
// The label of the friend-invitation offer: "Invite Friend" and, below it,
// the coins an accepted invitation earns.

#include "platform/engine/component.h"

namespace bs {

class InviteRewardTextScript : public Component {
public:
    void Start() override;
};

}  // namespace bs
