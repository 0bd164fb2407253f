/*
 * Checks the screen's shape each frame but moves the rects only when it flips between wide and
 * tall; a square screen counts as wide.
 */
#include "hud/hud_shape_layout.h"

#include "platform/engine/engine.h"
#include "platform/engine/rect_transform.h"

namespace bs {

// Call this while the rect still has its wide layout, which is captured here. An entry added after
// a layout was applied waits for the next flip.
void HudShapeLayout::add(RectTransform& rect, Place tall) {
    Place wide{rect.anchorMin, rect.anchorMax, rect.pivot, rect.anchoredPosition, rect.sizeDelta};
    entries.push_back({Ref<RectTransform>::from(&rect), wide, tall});
}

void HudShapeLayout::Start() { Update(); }

void HudShapeLayout::Update() {
    const glm::ivec2 s = engine().screenSize();
    if (s.x <= 0 || s.y <= 0) return;  // minimised: keep the last layout
    const int tall = s.y > s.x ? 1 : 0;
    if (tall != appliedTall_) apply(tall == 1);
}

void HudShapeLayout::apply(bool tall) {
    appliedTall_ = tall ? 1 : 0;
    for (const Entry& e : entries) {
        RectTransform* rt = e.rect.get();
        if (!rt) continue;
        const Place& p = tall ? e.tall : e.wide;
        rt->set(p.anchorMin, p.anchorMax, p.pivot, p.position, p.size);
    }
}

}  // namespace bs
