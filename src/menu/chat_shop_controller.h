#pragma once
// One chat-pack offer of the chat shop: the pack's name, price and up to six
// preview bubbles, and the button that buys it (then "Owned" for good). The
// server sells; the offer asks through the MenuPort.

#include <array>
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

class ChatShopController : public Component {
public:
    static constexpr const char* kOwned = "Owned";
    static constexpr const char* kBuy = "Buy";
    static constexpr int kBubbles = 6;

    Ref<GameObject> priceText;   ///< carries a Text
    Ref<GameObject> chatName;    ///< carries a Text
    Ref<GameObject> button;      ///< carries a Button
    Ref<GameObject> buttonText;  ///< carries a Text
    std::int64_t price = 0;
    std::int32_t index = 0;
    /// Preview bubbles; the first child of each carries its Text.
    std::array<Ref<GameObject>, kBubbles> bubbles;

    /// Fills the offer for pack `i` (name, price, messages, owned or not).
    void fillData(int i);
    /// Takes the server's price for this pack.
    void setPrice(std::int64_t p);
    /// The button: buys the pack.
    void buyChat();
    bool busy() const { return busy_; }

private:
    void showOwned();
    bool busy_ = false;
};

}  // namespace bs
