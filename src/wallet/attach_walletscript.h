#pragma once
// AttachWalletscript: the panel that attaches the player's external wallet
// address; on success it opens the withdraw panel.

#include "platform/engine/component.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"

namespace bs::wallet {

class AttachWalletscript : public Component {
public:
    Ref<InputField> walletAddress;
    Ref<GameObject> withdrawPanel;  ///< shown after a successful attach
    Ref<Text> infotext;

    void OnEnable() override;
    void submitRequest();
    /// Hides the withdraw panel.
    void closewithdrawpenal();
    Routine AttachRequest(std::string url);

private:
    void flash();
};

}  // namespace bs::wallet
