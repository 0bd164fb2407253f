/*
 * Records at start how the scene laid out the named pieces, then rearranges them whenever the
 * backdrop turns or its field changes. LateUpdate spots the change and apply does the work: it
 * puts a piece back to its recorded layout before measuring it, so one shrink does not build on
 * the last. A level table uses boxes fitted by fitInBox; an upright one places pieces along the
 * field or at their Move. Both paths end by growing buttons too small for a finger.
 */
#include "menu/backdrop_field_layout.h"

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

/// The union of `rt`'s rect and those of its shown descendants (canvas units).
void unionOfShown(const RectTransform& rt, glm::vec4& lo_hi) {
    // worldRect gives a corner and a size, while lo_hi holds two corners: a rect at 10 with width
    // 30 reaches from 10 to 40.
    const glm::vec4 r = rt.worldRect();
    lo_hi = {std::min(lo_hi.x, r.x), std::min(lo_hi.y, r.y), std::max(lo_hi.z, r.x + r.z), std::max(lo_hi.w, r.y + r.w)};
    const Transform& t = rt.transform();
    for (int i = 0; i < t.childCount(); ++i) {
        const GameObject& c = t.child(i)->gameObject();
        // A hidden child drops out with its whole subtree, so its size does not shrink the piece.
        if (!c.activeSelf()) continue;
        if (const auto* crt = c.getComponent<RectTransform>()) unionOfShown(*crt, lo_hi);
    }
}

// Searches the whole subtree below t, hidden objects and the children of matches included; t
// itself is not tested.
void findAll(Transform& t, const std::string& name, std::vector<RectTransform*>& out) {
    for (int i = 0; i < t.childCount(); ++i) {
        Transform* c = t.child(i);
        if (c->gameObject().name() == name)
            if (auto* rt = c->gameObject().getComponent<RectTransform>()) out.push_back(rt);
        findAll(*c, name, out);
    }
}

}  // namespace

void BackdropFieldLayout::Start() {
    collect();
    // Lays out at once if the backdrop already has its size; otherwise a later frame does it.
    LateUpdate();
}

void BackdropFieldLayout::collect() {
    Transform* root = transform().parent();
    if (!root) return;
    // Each entry keeps a pointer into `moves`, so that list must not change after Start. Pieces
    // are copied by value.
    for (const Move& m : moves) {
        std::vector<RectTransform*> found;
        findAll(*root, m.name, found);
        for (RectTransform* rt : found)
            placed_.push_back(Placed{Ref<RectTransform>::from(rt), 0.0f, 0.5f, 0.0f, glm::vec4(0.0f), true, false, glm::vec4(0.0f), 0.0f, &m, rt->anchorMin,
                                     rt->anchorMax, rt->pivot, rt->anchoredPosition, rt->sizeDelta, {}, {}});
    }
    for (const Piece& p : pieces) {
        std::vector<RectTransform*> found;
        findAll(*root, p.name, found);
        for (RectTransform* rt : found) {
            Placed& at = placed_.emplace_back(Placed{Ref<RectTransform>::from(rt), p.along, p.pivotY, p.length, p.wide, p.upright, p.aboveWhenRoomy, p.wideRoomy, 0.0f, nullptr, rt->anchorMin,
                                                     rt->anchorMax, rt->pivot, rt->anchoredPosition, rt->sizeDelta, {}, {}});
            // The font sizes kept here are the scene's own; later scaling starts from them.
            for (Text* t : rt->gameObject().getComponentsInChildren<Text>(true))
                at.fonts.emplace_back(Ref<Text>::from(t), t->fontSize);
            for (Button* b : rt->gameObject().getComponentsInChildren<Button>(true))
                if (auto* br = b->gameObject().getComponent<RectTransform>()) {
                    // The shorter side decides, as it is the first to become too small for a
                    // finger.
                    const float side = std::min(br->rect().z, br->rect().w);
                    if (at.smallestButton <= 0.0f || side < at.smallestButton) at.smallestButton = side;
                    // With equal anchors sizeDelta is the button's size and can be set directly. A
                    // stretched button is not grown, but it still counts towards smallestButton.
                    if (br->anchorMin == br->anchorMax) at.buttons.emplace_back(Ref<RectTransform>::from(br), br->sizeDelta);
                }
        }
    }
}

void BackdropFieldLayout::LateUpdate() {
    const CentredBackdrop* backdrop = gameObject().getComponent<CentredBackdrop>();
    if (!backdrop || backdrop->fit().size.x <= 0.0f) return;
    const bool tall = backdrop->fit().turned;
    // appliedTall_ starts at -1, which equals neither 0 nor 1, so the first fitted frame gets
    // through.
    if (int(tall) == appliedTall_ && backdrop->fit().field == appliedField_) return;
    apply(tall);
}

void BackdropFieldLayout::apply(bool tall) {
    appliedTall_ = tall ? 1 : 0;
    const glm::vec4 field = gameObject().getComponent<CentredBackdrop>()->fit().field;
    appliedField_ = field;
    const glm::vec2 middle{field.x + field.z * 0.5f, field.y + field.w * 0.5f};
    // Held wide, the room above the table (when there is any to spare): it
    // takes the pieces meant for it if each keeps enough of its size there.
    const CentredBackdrop::Fit& fit = gameObject().getComponent<CentredBackdrop>()->fit();
    const float pictureTop = fit.offset.y + fit.size.y * 0.5f;
    // The border comes off both ends: with 100 units above the picture and a border of 10, the box
    // starts 10 up and is 80 high.
    const glm::vec4 above{field.x, pictureTop + border, field.z, fit.roomAbove - 2.0f * border};
    bool roomy = !tall && above.w > 0.0f;
    bool anyAbove = false;
    for (const Placed& p : placed_) {
        RectTransform* rt = p.rect.get();
        if (!rt || !p.aboveWhenRoomy) continue;
        anyAbove = true;
        // fitInBox measures the rect as it stands, so the scene's layout and scale 1 must be back
        // first.
        rt->set(p.anchorMin, p.anchorMax, p.pivot, p.position, p.size);
        rt->transform().setLocalScale(glm::vec3(1.0f));
        // One piece that would fall below roomyScale cancels the room above for the others too.
        if (roomy && fitInBox(p, *rt, above, false) < roomyScale) roomy = false;
    }
    roomy = roomy && anyAbove;
    // The box each piece takes held wide, and whether every piece fits its
    // box with its buttons still a finger's size.
    auto boxOf = [&](const Placed& p) -> glm::vec4 {
        // A wideRoomy whose right edge is not past its left counts as not given, and the ordinary
        // box serves.
        const glm::vec4 b = roomy && p.wideRoomy.z > p.wideRoomy.x ? p.wideRoomy : p.wide;
        if (b.z <= b.x || b.w <= b.y) return glm::vec4(0.0f);
        // Shares become canvas units: on a field from -400 with width 800, shares 0.25 to 0.75
        // give a box from -200 with width 400.
        return {field.x + b.x * field.z, field.y + b.y * field.w, (b.z - b.x) * field.z, (b.w - b.y) * field.w};
    };
    bool boxesHold = true;
    for (const Placed& p : placed_) {
        RectTransform* rt = p.rect.get();
        if (tall || !rt || p.move) continue;
        const glm::vec4 b = roomy && p.aboveWhenRoomy ? above : boxOf(p);
        if (b.z <= 0.0f) continue;
        rt->set(p.anchorMin, p.anchorMax, p.pivot, p.position, p.size);
        rt->transform().setLocalScale(glm::vec3(1.0f));
        // If the buttons need 0.8 and the box allows 0.7, the limit is 0.7 * 1.12 = 0.784 and the
        // boxes are given up; at 0.72 it is 0.806 and they hold. A piece without buttons needs 0
        // and passes.
        if (touchScale(p, *rt) > fitInBox(p, *rt, b, false) * touchSlack) boxesHold = false;
    }
    for (const Placed& p : placed_) {
        RectTransform* rt = p.rect.get();
        if (!rt) continue;
        rt->set(p.anchorMin, p.anchorMax, p.pivot, p.position, p.size);
        rt->transform().setLocalScale(glm::vec3(1.0f));
        for (const auto& [text, size] : p.fonts)
            if (Text* t = text.get()) t->fontSize = size;
        for (const auto& [button, size] : p.buttons)
            if (RectTransform* b = button.get()) b->sizeDelta = size;
        if (!tall) {
            // The scene's layout was restored just above, so skipping the fit leaves the piece
            // there.
            if (!boxesHold) continue;
            const glm::vec4 b = roomy && p.aboveWhenRoomy ? above : boxOf(p);
            if (b.z > 0.0f) fitInBox(p, *rt, b);
            continue;
        }
        if (!p.upright) continue;
        if (p.move) {
            rt->set(p.move->anchor, p.move->anchor, p.move->pivot, p.move->position, p.move->size);
            continue;
        }
        // Size as the scene lays it out (a stretched piece takes its parent's span).
        const glm::vec2 size{rt->rect().z, rt->rect().w};
        // On a field 400 wide with a border of 10 the room is 380, so a piece 500 wide gets across
        // = 0.76. The floors of 1 keep the divisions away from zero.
        const float room = std::max(1.0f, field.z - 2.0f * border);
        const float across = room / std::max(1.0f, size.x);
        const float along = p.length > 0.0f ? p.length * field.w / std::max(1.0f, size.y) : 1.0f;
        // Grown back towards its own size for a finger (past its share of
        // the length if need be), but never onto the rails: beyond that its
        // small buttons grow instead.
        const float fits = std::min({1.0f, across, along});
        // With across 0.76 and along 0.6 the piece would take 0.6. Buttons needing 0.7 raise it to
        // 0.7; buttons needing 0.9 raise it to 0.76, and growButtons makes up the rest.
        const float scale = std::max(fits, std::min(touchScale(p, *rt), across));
        const glm::vec2 at{middle.x, middle.y + p.along * field.w * 0.5f};
        // The rect keeps its full size and the local scale shrinks it about the pivot, so the
        // chosen point stays at `at`.
        rt->set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, p.pivotY}, at, size);
        rt->transform().setLocalScale({scale, scale, 1.0f});
        // Lettering is sized in canvas units, not by the rect's scale.
        for (const auto& [text, size] : p.fonts)
            if (Text* t = text.get()) t->fontSize = std::max(1, int(float(size) * scale + 0.5f));
        growButtons(p, *rt, scale);
    }
}

void BackdropFieldLayout::growButtons(const Placed& p, const RectTransform& rt, float scale) const {
    const Canvas* canvas = rt.canvas();
    if (!canvas || scale <= 0.0f) return;
    // A button's side at least minTouchPx on the screen, about its own middle.
    const float least = minTouchPx * 1.01f / (scale * canvas->scaleFactor());  // a hair over, against rounding
    // At scale 0.5 and canvas factor 1 the least side is 40 * 1.01 / 0.5 = 80.8 units, so a 60 by
    // 120 button becomes 80.8 by 120.
    for (const auto& [button, size] : p.buttons) {
        RectTransform* b = button.get();
        if (!b) continue;
        const glm::vec2 grown = glm::max(size, glm::vec2(least));
        if (grown == size) continue;
        // A rect grows about its pivot, so an off-centre pivot needs a shift to hold the middle:
        // 10 units wider with pivot 0 moves it by -5.
        const glm::vec2 shift = (grown - size) * (b->pivot - glm::vec2(0.5f));
        b->sizeDelta = grown;
        b->anchoredPosition += shift;
    }
}

float BackdropFieldLayout::touchScale(const Placed& p, const RectTransform& rt) const {
    const Canvas* canvas = rt.canvas();
    if (!canvas || p.smallestButton <= 0.0f) return 0.0f;
    // A 50 unit button at canvas factor 1 needs 40 / 50 = 0.8. A 30 unit one would need more than
    // 1, which is capped because pieces are not enlarged.
    return std::min(1.0f, minTouchPx / (p.smallestButton * canvas->scaleFactor()));
}

float BackdropFieldLayout::fitInBox(const Placed& p, RectTransform& rt, glm::vec4 box, bool place) const {
    // `box` is from the backdrop's parent's middle, as the field is.
    Transform* root = transform().parent();
    const RectTransform* rootRect = root ? root->gameObject().getComponent<RectTransform>() : nullptr;
    const Transform* parent = rt.transform().parent();
    const RectTransform* parentRect = parent ? parent->gameObject().getComponent<RectTransform>() : nullptr;
    // Without both rects there is nothing to measure against; the piece stays put and counts as
    // fitting.
    if (!rootRect || !parentRect) return 1.0f;
    const glm::vec4 rootWorld = rootRect->worldRect();
    const glm::vec2 boxCentre =
        glm::vec2(rootWorld.x + rootWorld.z * 0.5f, rootWorld.y + rootWorld.w * 0.5f) + glm::vec2(box.x + box.z * 0.5f, box.y + box.w * 0.5f);

    // What must fit: the piece with whatever hangs outside it (a subtitle).
    const glm::vec4 own = rt.worldRect();
    glm::vec4 all{own.x, own.y, own.x + own.z, own.y + own.w};
    unionOfShown(rt, all);
    const glm::vec2 allSize{std::max(1.0f, all.z - all.x), std::max(1.0f, all.w - all.y)};
    float scale = std::min({1.0f, box.z / allSize.x, box.w / allSize.y});
    // Measuring stops before the finger's limit is applied, so apply can compare the two scales
    // itself.
    if (!place) return scale;
    // This may push the piece past its box; apply weighs that against touchSlack before placing.
    scale = std::max(scale, touchScale(p, rt));

    // Scaled about its own middle, the piece's middle goes where the whole
    // thing's middle lands in the box's.
    const glm::vec2 ownCentre{own.x + own.z * 0.5f, own.y + own.w * 0.5f};
    const glm::vec2 allCentre{(all.x + all.z) * 0.5f, (all.y + all.w) * 0.5f};
    // If a subtitle puts the whole's middle 10 below the piece's own, at scale 0.5 the piece goes
    // 5 above the box's middle and the whole lands on it.
    const glm::vec2 centre = boxCentre - scale * (allCentre - ownCentre);
    const glm::vec4 pw = parentRect->worldRect();
    const glm::vec2 parentCentre{pw.x + pw.z * 0.5f, pw.y + pw.w * 0.5f};
    // Anchored to its parent's middle, so the world position is made relative to that.
    rt.set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, centre - parentCentre, {own.z, own.w});
    rt.transform().setLocalScale({scale, scale, 1.0f});
    // Rounded to the nearest whole size, at least 1: 30 at scale 0.52 is 15.6 and becomes 16.
    for (const auto& [text, size] : p.fonts)
        if (Text* t = text.get()) t->fontSize = std::max(1, int(float(size) * scale + 0.5f));
    growButtons(p, rt, scale);
    return scale;
}

}  // namespace bs
