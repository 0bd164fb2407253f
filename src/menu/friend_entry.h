#pragma once
// One backend friend on the friends screen: whose entry it is and its
// presence lamp and word. Copies of the entry template find their own lamp
// and word by name ("StatusIndicator", "StatusIndicatorText").

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

class FriendEntry : public Component {
public:
    static constexpr const char* kLampName = "StatusIndicator";
    static constexpr const char* kWordName = "StatusIndicatorText";

    std::string backendID;
    Ref<GameObject> statusIndicator;      ///< carries an Image
    Ref<GameObject> statusIndicatorText;  ///< carries a Text

    void Awake() override;
    /// The chat service's status number: 0 offline, 2 online; others change nothing.
    void showStatus(int status);

    std::unique_ptr<Component> clone() const override;
};

}  // namespace bs
