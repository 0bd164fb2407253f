#pragma once
// One cue offer of the cue shop: its picture, price and bonus bars, and the
// button that buys it, selects it, or shows that it is in use. The server
// sells and selects; the offer asks through the MenuPort and shows what the
// server answered (owned cues and the cue in use come from the Profile).

#include <cstdint>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/sprite.h"

namespace bs {

class GameObject;
struct MenuCueOffer;

class CueShopController : public Component {
public:
    static constexpr const char* kUse = "Use";
    static constexpr const char* kUsing = "Using";
    static constexpr const char* kBuy = "Buy";

    std::int32_t index = 0;
    std::int32_t additionalPower = 0;
    std::int32_t additionalAim = 0;
    std::int32_t additionalTime = 0;
    std::int64_t price = 25;

    Ref<GameObject> priceText;  ///< carries a Text
    std::vector<Ref<GameObject>> forceIndicators, aimIndicators, timeIndicators;  ///< carry an Image
    Ref<GameObject> button;     ///< carries a Button and an Image
    Ref<GameObject> buttonText; ///< carries a Text
    Sprite blueSprite;          ///< the button of an owned cue
    Color blueTint = Color::white;  ///< and its tint
    bool own = false;

    void Start() override;

    /// The button: buys the cue, or selects an owned one.
    void buyCue();
    /// Takes the server's price and bonuses for this cue.
    void applyOffer(const MenuCueOffer& offer);
    /// Price, bars and button as the Profile has it now.
    void refresh();
    /// True while a request of this offer is on its way (the button waits).
    bool busy() const { return busy_; }

private:
    void setBusy(bool busy);
    Sprite buySprite_;
    Color buyTint_ = Color::white;
    bool buySpriteKept_ = false;
    bool busy_ = false;
};

}  // namespace bs
