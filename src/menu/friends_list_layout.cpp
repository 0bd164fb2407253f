/*
 * Stacks the active children that have a RectTransform from the top down, again in every
 * LateUpdate, so shown or hidden entries are picked up without a notice.
 */
#include "menu/friends_list_layout.h"

#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/transform.h"

namespace bs {

void FriendsListLayout::arrange() {
    float y = 0.f;
    for (Transform* c : transform().children()) {
        GameObject& entry = c->gameObject();
        if (!entry.activeSelf()) continue;
        auto* r = entry.getComponent<RectTransform>();
        if (!r) continue;
        // Across the list's width, hanging from its top.
        r->set({0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0.f, -y}, {0.f, rowHeight});
        // With 96 and 8, three entries sit at 0, -104 and -208, and the list becomes 312 high, the
        // last spacing included.
        y += rowHeight + spacing;
    }
    if (auto* self = gameObject().getComponent<RectTransform>()) self->sizeDelta.y = y;
}

void FriendsListLayout::LateUpdate() { arrange(); }

}  // namespace bs
