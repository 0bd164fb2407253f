/*
 * Moves a content rect behind a viewport by changing its anchoredPosition, driven by wheel
 * notches, pointer drags or a normalized position. Wheel and drag both move first, then clamp,
 * then report the resulting position through onValueChanged. Setting a normalized position skips
 * the clamp step because its input is limited to 0..1. A drag measures from the pointer position
 * stored by the press before it.
 */
#include "platform/engine/scroll_rect.h"

#include <algorithm>

#include "platform/engine/canvas.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"

namespace bs {

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject().getComponent<RectTransform>();
}

glm::vec2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return {0, 1};
    glm::vec4 cr = c->rect(), vr = v->rect();
    // The overhang per axis; without one, the defaults (left, top) stand. Content 500 high in a
    // viewport of 200 hides 300, so a content bottom 150 below the viewport's gives 150 / 300 =
    // 0.5.
    glm::vec2 hidden{cr.z - vr.z, cr.w - vr.w};
    glm::vec2 out{0, 1};
    if (hidden.x > 0) out.x = std::clamp((vr.x - cr.x) / hidden.x, 0.f, 1.f);
    if (hidden.y > 0) out.y = std::clamp((vr.y - cr.y) / hidden.y, 0.f, 1.f);
    return out;
}

void ScrollRect::setNormalizedPosition(glm::vec2 p) {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return;
    glm::vec4 cr = c->rect(), vr = v->rect();
    glm::vec2 hidden{cr.z - vr.z, cr.w - vr.w};
    // Works out where the content's edge should be and adds the difference from where it is now.
    if (horizontal && hidden.x > 0) c->anchoredPosition.x += (vr.x - hidden.x * std::clamp(p.x, 0.f, 1.f)) - cr.x;
    if (vertical && hidden.y > 0) c->anchoredPosition.y += (vr.y - hidden.y * std::clamp(p.y, 0.f, 1.f)) - cr.y;
    onValueChanged.invoke(normalizedPosition());
}

void ScrollRect::setVerticalNormalizedPosition(float v) { setNormalizedPosition({normalizedPosition().x, v}); }

void ScrollRect::clampContent() {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return;
    glm::vec4 cr = c->rect(), vr = v->rect();
    // Content never leaves a gap inside the viewport; smaller content sticks to the top/left.
    auto fix = [](float cMin, float cSize, float vMin, float vSize) {
        if (cSize <= vSize) return (vMin + vSize - cSize) - cMin;  // top-align
        if (cMin > vMin) return vMin - cMin;
        if (cMin + cSize < vMin + vSize) return (vMin + vSize) - (cMin + cSize);
        return 0.f;
    };
    if (horizontal) {
        // For narrow content fix() would align to the far edge, which is the top in y but the
        // right in x, so the left edge is matched here.
        float d = cr.z <= vr.z ? vr.x - cr.x : fix(cr.x, cr.z, vr.x, vr.z);
        c->anchoredPosition.x += d;
    }
    if (vertical) c->anchoredPosition.y += fix(cr.y, cr.w, vr.y, vr.w);
}

void ScrollRect::scroll(float notches) {
    RectTransform* c = content.get();
    if (!c) return;
    // With both axes enabled the wheel moves y. Lowering y brings the upper part of the content
    // into view.
    if (vertical)
        c->anchoredPosition.y -= notches * scrollSensitivity;
    else if (horizontal)
        c->anchoredPosition.x += notches * scrollSensitivity;
    clampContent();
    onValueChanged.invoke(normalizedPosition());
}

void ScrollRect::OnPointerDown(const PointerEvent& e) { lastPointer_ = e.screen; }

void ScrollRect::OnPointerDrag(const PointerEvent& e) {
    RectTransform* c = content.get();
    if (!c) return;
    glm::vec2 d = e.screen - lastPointer_;
    lastPointer_ = e.screen;
    if (d == glm::vec2(0.f)) return;
    // Pointer steps are in screen pixels: 30 pixels at scale factor 2 move the content 15 canvas
    // units.
    float k = 1.f;
    if (Canvas* cv = c->canvas()) k = cv->scaleFactor();
    // Screen y grows down, canvas y grows up.
    if (horizontal) c->anchoredPosition.x += d.x / k;
    if (vertical) c->anchoredPosition.y -= d.y / k;
    clampContent();
    onValueChanged.invoke(normalizedPosition());
}

}  // namespace bs
