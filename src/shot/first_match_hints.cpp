/*
 * Shows the hints of a first match one at a time, each beside the object it explains. Awake hides
 * the panels and wires their buttons, and Start picks the first hint still open. LateUpdate then
 * watches for the hinted action, closes the hint when it happens, and otherwise places and shows
 * the panel while the player may aim. current_ is the index of the hint in turn, or -1 when none
 * is left, and closed hints are remembered in the key-value store.
 */
#include "shot/first_match_hints.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "shot/cue_controller.h"
#include "shot/fine_aim_strip.h"
#include "shot/shot_power_script.h"

namespace bs {

void FirstMatchHints::Awake() {
    if (!cueScript) {
        if (GameObject* white = engine().find("WhiteBall"))
            cueScript = Ref<CueController>::from(white->getComponent<CueController>());
    }
    // The listeners reach this component through a checked Ref instead of a bare this pointer, and
    // each captures its own index by value.
    const Ref<FirstMatchHints> self = Ref<FirstMatchHints>::from(this);
    for (int i = 0; i < kCount; ++i) {
        GameObject* panel = hints[static_cast<size_t>(i)].panel.get();
        if (!panel) continue;
        if (auto* button = panel->getComponent<Button>()) {
            button->onClick.addListener([self, i] {
                if (FirstMatchHints* h = self.get()) h->close(i);
            });
        }
        panel->setActive(false);
    }
}

void FirstMatchHints::Start() {
    // This flag covers the whole set, so it ends the hints even if some were not closed one by
    // one.
    if (engine().keyValueStore().getInt(kDonePreference, 0) != 0) {
        current_ = -1;
        return;
    }
    current_ = -1;
    advance();
}

bool FirstMatchHints::panel(int which) const {
    const GameObject* p = hints[static_cast<size_t>(which)].panel.get();
    return p && p->activeSelf();
}

bool FirstMatchHints::done(const Hint& h) const {
    return engine().keyValueStore().getInt(preferenceFor(h), 0) != 0;
}

// Moves on to the next hint that is neither stored as done nor without a panel; from -1 the search
// begins at 0. The new panel stays hidden here, because LateUpdate shows it once aiming is
// allowed.
void FirstMatchHints::advance() {
    if (current_ >= 0) {
        if (GameObject* p = hints[static_cast<size_t>(current_)].panel.get()) p->setActive(false);
    }
    int next = current_ + 1;
    while (next < kCount && (done(hints[static_cast<size_t>(next)]) || !hints[static_cast<size_t>(next)].panel))
        ++next;
    current_ = next < kCount ? next : -1;
    // An angle taken for an earlier hint must not count towards the next one.
    aimKnown_ = false;
}

void FirstMatchHints::close(int which) {
    if (which < 0 || which >= kCount) return;
    KeyValueStore& prefs = engine().keyValueStore();
    prefs.setInt(preferenceFor(hints[static_cast<size_t>(which)]), 1);
    prefs.save();
    // Closing the hint in turn brings up the next; closing another one just hides its panel and
    // leaves the sequence where it is.
    if (which == current_) {
        advance();
    } else if (GameObject* p = hints[static_cast<size_t>(which)].panel.get()) {
        p->setActive(false);
    }
}

void FirstMatchHints::place(const Hint& h) {
    GameObject* panel = h.panel.get();
    GameObject* target = h.target.get();
    if (!panel || !target) return;
    auto* rt = panel->getComponent<RectTransform>();
    Canvas* canvas = panel->getComponentInParent<Canvas>();
    if (!rt || !canvas) return;

    const glm::ivec2 screenPx = engine().screenSize();
    Hint::Shape shape{h.attach, h.pivot, h.gap, h.worldOffset};
    if (h.hasTall && screenPx.y > screenPx.x) shape = h.tall;

    // The target's bounds as the screen shows them (a tall screen turns the
    // picture), and the attach point on them.
    const glm::vec3 base = target->transform().position();
    glm::vec2 screen = engine().worldToScreen(base);
    if (auto* r = target->getComponent<SpriteRenderer>()) {
        const glm::vec4 b = r->bounds();
        glm::vec2 lo(1e30f), hi(-1e30f);
        for (glm::vec2 c : {glm::vec2(b.x, b.y), glm::vec2(b.z, b.y), glm::vec2(b.x, b.w), glm::vec2(b.z, b.w)}) {
            const glm::vec2 p = engine().worldToScreen(glm::vec3(c, base.z));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const glm::vec2 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        // Attach runs from -1 to 1 across the bounds with y up, while screen y grows down. Centre
        // (400, 300), half size (50, 20) and attach (1, 1) give (450, 280), the top right corner.
        screen = centre + glm::vec2(shape.attach.x * half.x, -shape.attach.y * half.y);
    }
    // The world offset is projected as the difference of two points, so it turns and scales with
    // the picture.
    screen += engine().worldToScreen(base + glm::vec3(shape.worldOffset, 0.0f)) - engine().worldToScreen(base);
    const float scale = canvas->scaleFactor();
    if (scale <= 0.0f) return;
    const glm::vec2 size = canvas->size();
    // Canvas units from the bottom-left corner; the panel is kept whole on
    // the screen.
    glm::vec2 pos(screen.x / scale + shape.gap.x, size.y - screen.y / scale + shape.gap.y);
    const glm::vec2 extent = rt->sizeDelta;
    const glm::vec2 pv = shape.pivot;
    // A panel 200 wide with pivot 0.5 on a canvas of 1000 stays between 100 and 900. The inner max
    // keeps the upper limit from falling below the lower one, which std::clamp requires, when the
    // panel is wider than the canvas.
    pos.x = std::clamp(pos.x, extent.x * pv.x, std::max(extent.x * pv.x, size.x - extent.x * (1.0f - pv.x)));
    pos.y = std::clamp(pos.y, extent.y * pv.y, std::max(extent.y * pv.y, size.y - extent.y * (1.0f - pv.y)));
    rt->set({0.0f, 0.0f}, {0.0f, 0.0f}, pv, pos, extent);
}

void FirstMatchHints::LateUpdate() {
    if (current_ < 0) return;
    const CueController* cc = cueScript.get();

    // Doing what the hint says closes it.
    if (cc) {
        // Spin and power count even while their panel is hidden; aiming needs a press that began
        // with the panel showing.
        bool didIt = false;
        if (current_ == Spin) didIt = cc->spinShowed;
        if (current_ == Power) {
            const ShotPowerScript* power = cc->shotPowerControl.get();
            didIt = power && power->mouseDown;
        }
        if (current_ == Aim && cc->cue.get()) {
            // A turn of more than a little during one press, by a drag on
            // the table or on the fine-aim strip.
            const Input& input = engine().input();
            const float turn = cc->cue.get()->transform().eulerAngles().z;
            if (input.getMouseButtonDown(0) && panel(current_)) {
                aimAtShow_ = turn;
                aimKnown_ = true;
            }
            if (aimKnown_ && input.getMouseButton(0)) {
                const float d = std::fmod(std::fabs(turn - aimAtShow_), 360.0f);
                // The shorter way round is measured: from 359 to 2 degrees d is 357, so the turn
                // is 3 and counts.
                didIt = std::min(d, 360.0f - d) > 2.0f;
            } else {
                // Letting go forgets the start angle, so small turns from separate presses do not
                // add up.
                aimKnown_ = false;
            }
        }
        if (didIt) {
            close(current_);
            // close may have moved current_ to -1, which must not reach the array index below.
            // Otherwise the rest of this pass already handles the next hint.
            if (current_ < 0) return;
        }
    }

    // Hints wait while this player may not aim, and while the handle is
    // pulled.
    const ShotPowerScript* power = cc ? cc->shotPowerControl.get() : nullptr;
    const bool mayAim = cc && playerMayAim(*cc) && !(power && power->mouseDown);
    GameObject* panel = hints[static_cast<size_t>(current_)].panel.get();
    if (!panel) return;
    if (mayAim) {
        // Placed on every pass while visible, so it follows a resized screen, and before
        // activation, so it does not appear at its old spot.
        place(hints[static_cast<size_t>(current_)]);
        anyShown_ = true;
    }
    if (panel->activeSelf() != mayAim) panel->setActive(mayAim);
}

void FirstMatchHints::OnDestroy() {
    // One hint shown is enough to end the set for later matches; if none came up, the flag stays
    // unset and the next match tries again.
    if (!anyShown_) return;
    KeyValueStore& prefs = engine().keyValueStore();
    prefs.setInt(kDonePreference, 1);
    prefs.save();
}

}  // namespace bs
