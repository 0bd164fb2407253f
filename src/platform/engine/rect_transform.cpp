/*
 * Computes a UI object's layout rect from its ancestors, then converts it for scaling and for the
 * screen. rect() recurses up to the canvas, or to the screen size when there is none; worldRect()
 * adds the scales, screenRect() turns that into pixels, and contains() tests against the result.
 * Nothing is cached, so a changed anchor or scale shows in the next call.
 */
#include "platform/engine/rect_transform.h"

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"

namespace bs {

namespace {
// Nearest ancestor (not self) with a RectTransform, stopping at a canvas.
RectTransform* parentRect(const RectTransform& rt) {
    for (Transform* t = rt.transform().parent(); t; t = t->parent()) {
        // Tested before the canvas, so a canvas object that has a RectTransform itself is returned
        // as the parent.
        if (auto* r = t->gameObject().getComponent<RectTransform>()) return r;
        if (t->gameObject().getComponent<Canvas>()) return nullptr;
    }
    return nullptr;
}
}  // namespace

void RectTransform::set(glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pv, glm::vec2 pos, glm::vec2 size) {
    anchorMin = aMin;
    anchorMax = aMax;
    pivot = pv;
    anchoredPosition = pos;
    sizeDelta = size;
}

void RectTransform::stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // With left 10 and right 30 in a parent 200 wide, the width is 200 - 40 = 160 and the centre
    // moves from 100 to 90, so the rect spans 10 to 170.
    sizeDelta = {-(left + right), -(bottom + top)};
    anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

Canvas* RectTransform::canvas() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>()) return c;
    return nullptr;
}

glm::vec4 RectTransform::rect() const {
    // The canvas object's own rect is the whole canvas.
    if (auto* c = gameObject().getComponent<Canvas>()) {
        glm::vec2 s = c->size();
        return {0, 0, s.x, s.y};
    }
    glm::vec4 pr;
    if (RectTransform* p = parentRect(*this)) {
        pr = p->rect();
    } else if (Canvas* c = canvas()) {
        glm::vec2 s = c->size();
        pr = {0, 0, s.x, s.y};
    } else {
        glm::ivec2 s = engine().screenSize();
        pr = {0, 0, float(s.x), float(s.y)};
    }
    glm::vec2 pMin{pr.x, pr.y}, pSize{pr.z, pr.w};
    // For a parent spanning 0 to 200, both anchors 0.5, pivot 0, offset 10 and size 50, the
    // reference is 100, the pivot lands on 110 and the rect spans 110 to 160.
    glm::vec2 aMin = pMin + anchorMin * pSize;
    glm::vec2 aMax = pMin + anchorMax * pSize;
    glm::vec2 size = (aMax - aMin) + sizeDelta;
    glm::vec2 ref = aMin + (aMax - aMin) * pivot;  // anchor reference at the pivot's fraction
    glm::vec2 pivotPos = ref + anchoredPosition;
    glm::vec2 mn = pivotPos - size * pivot;
    return {mn.x, mn.y, size.x, size.y};
}

glm::vec4 RectTransform::worldRect() const {
    // Each level scales about its own pivot; walk up applying the ancestors' scales.
    glm::vec4 r = rect();
    glm::vec2 mn{r.x, r.y}, mx{r.x + r.z, r.y + r.w};
    // Innermost first: each pivot comes from an unscaled rect, so it fits only while the outer
    // scales are not yet applied.
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const GameObject& g = t->gameObject();
        if (g.getComponent<Canvas>()) break;
        auto* rt = g.getComponent<RectTransform>();
        if (!rt) continue;
        glm::vec3 s3 = t->localScale();
        glm::vec2 s{s3.x, s3.y};
        if (s == glm::vec2(1.f)) continue;
        glm::vec4 own = rt->rect();
        glm::vec2 pv{own.x + own.z * rt->pivot.x, own.y + own.w * rt->pivot.y};
        mn = pv + (mn - pv) * s;
        mx = pv + (mx - pv) * s;
    }
    // A negative scale swaps the corners; sorting them keeps width and height from going negative.
    glm::vec2 lo = glm::min(mn, mx), hi = glm::max(mn, mx);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

glm::vec4 RectTransform::screenRect() const {
    glm::vec4 w = worldRect();
    Canvas* c = canvas();
    float k = c ? c->scaleFactor() : 1.f;
    float screenH = float(engine().screenSize().y);
    // On a screen 800 high at factor 2, a rect at y 50 with height 100 has its top at 150 units,
    // 300 pixels up, so y becomes 500.
    return {w.x * k, screenH - (w.y + w.w) * k, w.z * k, w.w * k};
}

bool RectTransform::contains(glm::vec2 p) const {
    glm::vec4 r = screenRect();
    return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w;
}

glm::vec2 RectTransform::screenToCanvas(glm::vec2 p) const {
    Canvas* c = canvas();
    float k = c ? c->scaleFactor() : 1.f;
    float screenH = float(engine().screenSize().y);
    return {p.x / k, (screenH - p.y) / k};
}

}  // namespace bs
