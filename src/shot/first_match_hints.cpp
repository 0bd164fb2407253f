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

void FirstMatchHints::advance() {
    if (current_ >= 0) {
        if (GameObject* p = hints[static_cast<size_t>(current_)].panel.get()) p->setActive(false);
    }
    int next = current_ + 1;
    while (next < kCount && (done(hints[static_cast<size_t>(next)]) || !hints[static_cast<size_t>(next)].panel))
        ++next;
    current_ = next < kCount ? next : -1;
    aimKnown_ = false;
}

void FirstMatchHints::close(int which) {
    if (which < 0 || which >= kCount) return;
    KeyValueStore& prefs = engine().keyValueStore();
    prefs.setInt(preferenceFor(hints[static_cast<size_t>(which)]), 1);
    prefs.save();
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

    glm::vec3 at = target->transform().position();
    if (auto* r = target->getComponent<SpriteRenderer>()) {
        const glm::vec4 b = r->bounds();
        const glm::vec2 centre((b.x + b.z) * 0.5f, (b.y + b.w) * 0.5f);
        const glm::vec2 half((b.z - b.x) * 0.5f, (b.w - b.y) * 0.5f);
        at = glm::vec3(centre + h.attach * half, at.z);
    }
    at += glm::vec3(h.worldOffset, 0.0f);
    const float scale = canvas->scaleFactor();
    if (scale <= 0.0f) return;
    const glm::vec2 screen = engine().worldToScreen(at);
    const glm::vec2 size = canvas->size();
    // Canvas units from the bottom-left corner; the panel is kept whole on
    // the screen.
    glm::vec2 pos(screen.x / scale + h.gap.x, size.y - screen.y / scale + h.gap.y);
    const glm::vec2 extent = rt->sizeDelta;
    pos.x = std::clamp(pos.x, extent.x * h.pivot.x, std::max(extent.x * h.pivot.x, size.x - extent.x * (1.0f - h.pivot.x)));
    pos.y = std::clamp(pos.y, extent.y * h.pivot.y, std::max(extent.y * h.pivot.y, size.y - extent.y * (1.0f - h.pivot.y)));
    rt->set({0.0f, 0.0f}, {0.0f, 0.0f}, h.pivot, pos, extent);
}

void FirstMatchHints::LateUpdate() {
    if (current_ < 0) return;
    const CueController* cc = cueScript.get();

    // Doing what the hint says closes it.
    if (cc) {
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
                didIt = std::min(d, 360.0f - d) > 2.0f;
            } else {
                aimKnown_ = false;
            }
        }
        if (didIt) {
            close(current_);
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
        place(hints[static_cast<size_t>(current_)]);
        anyShown_ = true;
    }
    if (panel->activeSelf() != mayAim) panel->setActive(mayAim);
}

void FirstMatchHints::OnDestroy() {
    if (!anyShown_) return;
    KeyValueStore& prefs = engine().keyValueStore();
    prefs.setInt(kDonePreference, 1);
    prefs.save();
}

}  // namespace bs
