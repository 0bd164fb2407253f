/*
 * Keeps one friend's presence lamp and word in step with a status number. Awake() looks the two
 * objects up by child name, and showStatus() repeats that lookup if either is still unset.
 */
#include "menu/friend_entry.h"

#include "platform/engine/color.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

void FriendEntry::Awake() {
    // A reference that is already set is kept, so a repeated call only fills gaps.
    if (!statusIndicator)
        if (auto* t = transform().find(kLampName)) statusIndicator = Ref<GameObject>::from(&t->gameObject());
    if (!statusIndicatorText)
        if (auto* t = transform().find(kWordName)) statusIndicatorText = Ref<GameObject>::from(&t->gameObject());
}

void FriendEntry::showStatus(int status) {
    if (status != 0 && status != 2) return;
    if (!statusIndicator || !statusIndicatorText) Awake();  // a copy not yet awake
    const bool online = status == 2;
    if (statusIndicatorText)
        if (auto* t = statusIndicatorText->getComponent<Text>()) t->text = online ? "Online" : "Offline";
    if (statusIndicator)
        if (auto* i = statusIndicator->getComponent<Image>())
            i->color = online ? Color(0.f, 1.f, 0.f, 1.f) : Color(1.f, 0.f, 0.f, 1.f);
}

std::unique_ptr<Component> FriendEntry::clone() const {
    // The copy finds the lamp and word among its own children in Awake.
    auto c = std::make_unique<FriendEntry>();
    // Only the id is carried over; copied references would point at the template's own lamp and
    // word.
    c->backendID = backendID;
    return c;
}

}  // namespace bs
