/*
 * Start records the scene's own rectangle, font sizes and smallest button side for the named
 * pieces. LateUpdate then watches the backdrop's fit and lays the pieces out again when the table
 * turns or, while it is upright, when its playing field changes. Each layout first restores the
 * recorded values, so it never builds on an earlier result. The backdrop component is looked up on
 * this same object, the pieces anywhere below its parent.
 */
#include "menu/tall_screen_layout.h"

#include <algorithm>

#include "menu/centred_backdrop.h"
#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

namespace {

// Depth first; it goes on below a match too, so nested objects of the same name are all collected.
// `t` itself is not tested.
void findAll(Transform& t, const std::string& name, std::vector<RectTransform*>& out) {
    for (int i = 0; i < t.childCount(); ++i) {
        Transform* c = t.child(i);
        if (c->gameObject().name() == name)
            if (auto* rt = c->gameObject().getComponent<RectTransform>()) out.push_back(rt);
        findAll(*c, name, out);
    }
}

}  // namespace

void TallScreenLayout::Start() {
    collect();
    LateUpdate();
}

void TallScreenLayout::collect() {
    Transform* root = transform().parent();
    if (!root) return;
    // Each entry keeps a pointer to its element of `moves`, so that vector must not grow or be
    // reassigned once Start has run.
    for (const Move& m : moves) {
        std::vector<RectTransform*> found;
        findAll(*root, m.name, found);
        for (RectTransform* rt : found)
            placed_.push_back(Placed{Ref<RectTransform>::from(rt), 0.0f, 0.5f, 0.0f, 0.0f, &m, rt->anchorMin,
                                     rt->anchorMax, rt->pivot, rt->anchoredPosition, rt->sizeDelta, {}});
    }
    for (const Piece& p : pieces) {
        std::vector<RectTransform*> found;
        findAll(*root, p.name, found);
        for (RectTransform* rt : found) {
            Placed& at = placed_.emplace_back(Placed{Ref<RectTransform>::from(rt), p.along, p.pivotY, p.length, 0.0f, nullptr, rt->anchorMin,
                                                     rt->anchorMax, rt->pivot, rt->anchoredPosition, rt->sizeDelta, {}});
            for (Text* t : rt->gameObject().getComponentsInChildren<Text>(true))
                at.fonts.emplace_back(Ref<Text>::from(t), t->fontSize);
            for (Button* b : rt->gameObject().getComponentsInChildren<Button>(true))
                if (auto* br = b->gameObject().getComponent<RectTransform>()) {
                    const float side = std::min(br->rect().z, br->rect().w);
                    // 0 stands for "no button yet", so the first one sets the value and later ones
                    // can only lower it.
                    if (at.smallestButton <= 0.0f || side < at.smallestButton) at.smallestButton = side;
                }
        }
    }
}

void TallScreenLayout::LateUpdate() {
    const CentredBackdrop* backdrop = gameObject().getComponent<CentredBackdrop>();
    // Until the fit has a positive width nothing is applied and appliedTall_ keeps its -1, so the
    // first usable frame still lays the pieces out.
    if (!backdrop || backdrop->fit().size.x <= 0.0f) return;
    const bool tall = backdrop->fit().turned;
    // The wide layout does not depend on the field, so a changed field matters only while tall.
    // The initial -1 equals neither 0 nor 1 and forces the first pass.
    if (int(tall) == appliedTall_ && (!tall || backdrop->fit().field == appliedField_)) return;
    apply(tall);
}

void TallScreenLayout::apply(bool tall) {
    appliedTall_ = tall ? 1 : 0;
    const glm::vec4 field = gameObject().getComponent<CentredBackdrop>()->fit().field;
    appliedField_ = field;
    const glm::vec2 middle{field.x + field.z * 0.5f, field.y + field.w * 0.5f};
    for (const Placed& p : placed_) {
        RectTransform* rt = p.rect.get();
        if (!rt) continue;
        // Restored before anything is measured: rect() below must give the scene's size, not the
        // one set by the last tall layout.
        rt->set(p.anchorMin, p.anchorMax, p.pivot, p.position, p.size);
        rt->transform().setLocalScale(glm::vec3(1.0f));
        for (const auto& [text, size] : p.fonts)
            if (Text* t = text.get()) t->fontSize = size;
        if (!tall) continue;
        if (p.move) {
            rt->set(p.move->anchor, p.move->anchor, p.move->pivot, p.move->position, p.move->size);
            continue;
        }
        // Size as the scene lays it out (a stretched piece takes its parent's span).
        const glm::vec2 size{rt->rect().z, rt->rect().w};
        // With a field 400 wide and a border of 10, 380 is left, so a piece 500 wide gets scale
        // 0.76. The floors of 1 avoid a division by zero and a negative room.
        const float room = std::max(1.0f, field.z - 2.0f * border);
        float scale = std::min(1.0f, room / std::max(1.0f, size.x));
        if (p.length > 0.0f) scale = std::min(scale, p.length * field.w / std::max(1.0f, size.y));
        const Canvas* canvas = rt->canvas();
        // Touch size outranks the width and length limits: a smallest side of 100 units at canvas
        // scale 1 needs 0.4 to reach 40 pixels, so a scale of 0.3 is raised to 0.4. The inner min
        // keeps the piece from growing past its own size.
        if (canvas && p.smallestButton > 0.0f)
            scale = std::max(scale, std::min(1.0f, minTouchPx / (p.smallestButton * canvas->scaleFactor())));
        // `along` counts from the middle in half-lengths: 0.5 on a field 800 long puts the pivot
        // 200 units from the middle.
        const glm::vec2 at{middle.x, middle.y + p.along * field.w * 0.5f};
        rt->set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, p.pivotY}, at, size);
        rt->transform().setLocalScale({scale, scale, 1.0f});
        // Lettering is sized in canvas units, not by the rect's scale.
        for (const auto& [text, size] : p.fonts)
            if (Text* t = text.get()) t->fontSize = std::max(1, int(float(size) * scale + 0.5f));
    }
}

}  // namespace bs
