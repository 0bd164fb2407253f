#pragma once
// A table button of the table selection: its table number and fee. A press
// searches an opponent at that table with that stake, or, with fewer coins
// than the fee, shows the not-enough-coins dialog and nothing else.

#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

class SelectedTabluButtonClicked : public Component {
public:
    std::int32_t tableNumber = 1;
    std::int64_t fee = 0;
    Ref<GameObject> feeText;  ///< carries a Text

    void Start() override;
    /// Takes the server's fee for this table.
    void setFee(std::int64_t f);
    void onClick();
};

}  // namespace bs
