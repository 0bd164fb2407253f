#pragma once
// DepositInWallet: the deposit panel. Shows the operator's deposit address
// (copyable) and reports a transfer to it by its transaction hash.

#include "platform/engine/component.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"

namespace bs::wallet {

class DepositInWallet : public Component {
public:
    Ref<Text> adminAccountTxt;
    Ref<InputField> transactionIdField;  ///< the transaction hash as typed
    Ref<Text> infotext;

    void OnEnable() override;
    /// Copies the deposit address to the clipboard.
    void CopyText();
    void submitRequest();
    Routine DepositRequest(std::string url);

private:
    void flash();
};

}  // namespace bs::wallet
