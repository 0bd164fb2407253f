#pragma once
// Withdrawscript: the withdraw panel. Checks the typed amount against the
// balance the server last reported ("Meta") and asks for a payout.

#include "platform/engine/component.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"

namespace bs::wallet {

class Withdrawscript : public Component {
public:
    Ref<InputField> amount;
    Ref<Text> infotext;
    float metacoin = 0;  ///< "Meta" as it was when the panel was shown

    void OnEnable() override;
    void submitRequest();
    /// Hides this panel.
    void closewithdrawpenal();
    Routine WithdrawRequest(std::string url);

private:
    void flash();
};

}  // namespace bs::wallet
