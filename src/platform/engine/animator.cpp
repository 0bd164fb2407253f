/*
 * Moves properties of an object and its children along keyframed clips. Play picks a clip by name
 * and sets the playhead; advance moves it, writes the pose through apply, and passes the stretch
 * of time just covered to fireEvents, which calls methods by name on the object's components. Such
 * a method may start another state in the middle of an advance, so Play bumps serial_ and the
 * callers compare it before they touch the playback fields again.
 */
#include "platform/engine/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/graphic.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/sprite_renderer.h"

namespace bs {

namespace {
// Holds the first value before the first key and the last value after the last; keys must be
// sorted, which addClip sees to. With keys 0 at 1 s and 10 at 3 s, t = 1.5 gives u = 0.25, so
// Linear yields 2.5; Ease turns u into 0.15625 and yields 1.5625.
glm::vec4 evaluate(const std::vector<Keyframe>& keys, float t) {
    if (keys.empty()) return glm::vec4(0.f);
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t. The returns above rule out both ends, so this key and the
    // one before it exist. Keys that share a time are all passed, which makes the value jump to
    // the last of them.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float span = b.time - a.time;
    float u = span > 0 ? (t - a.time) / span : 1.f;
    switch (a.interp) {
        case Interp::Step: u = 0; break;
        case Interp::Ease: u = u * u * (3 - 2 * u); break;
        case Interp::Linear: break;
    }
    return a.value + (b.value - a.value) * u;
}

void setAlpha(GameObject& g, float a) {
    for (auto& c : g.components()) {
        if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get())) sr->color.a = a;
        if (auto* gr = dynamic_cast<Graphic*>(c.get())) gr->color.a = a;
    }
}
void setColor(GameObject& g, glm::vec4 v) {
    Color col = Color::fromVec4(v);
    for (auto& c : g.components()) {
        if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get())) sr->color = col;
        if (auto* gr = dynamic_cast<Graphic*>(c.get())) gr->color = col;
    }
}
}  // namespace

void Animator::addClip(AnimationClip clip) {
    // The sort is stable, so keys or events with equal times keep the order they were given in.
    for (auto& tr : clip.tracks)
        std::stable_sort(tr.keys.begin(), tr.keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    auto it = index_.find(clip.name);
    if (it != index_.end()) {
        // Replacing in place keeps the positions held in index_ and currentIndex_ valid.
        clips_[it->second] = std::move(clip);
        return;
    }
    index_[clip.name] = clips_.size();
    clips_.push_back(std::move(clip));
}

bool Animator::hasState(std::string_view name) const { return index_.find(std::string(name)) != index_.end(); }

// An unknown name leaves the running state as it was. Starting only sets the playhead; the pose
// follows at the next advance or sample. A start of 0.5 in a 2 s clip puts t_ at 1.
void Animator::Play(std::string_view stateName, float normalizedTime) {
    auto it = index_.find(std::string(stateName));
    if (it == index_.end()) {
        log::error("Animator.Play: no such state", stateName);
        return;
    }
    current_ = std::string(stateName);
    currentIndex_ = int(it->second);
    const AnimationClip& c = clips_[it->second];
    t_ = std::max(0.f, normalizedTime) * c.length;
    playing_ = true;
    ++serial_;
    firstSample_ = true;  // events at the start time fire on the first advance
}

void Animator::stop() { playing_ = false; }

float Animator::normalizedTime() const {
    if (currentIndex_ < 0) return 0;
    float len = clips_[size_t(currentIndex_)].length;
    return len > 0 ? t_ / len : 1.f;
}

bool Animator::getBool(std::string_view name) const {
    auto it = bools_.find(std::string(name));
    return it != bools_.end() && it->second;
}

bool Animator::consumeTrigger(std::string_view name) {
    auto it = triggers_.find(std::string(name));
    if (it == triggers_.end() || !it->second) return false;
    it->second = false;
    return true;
}

void Animator::apply(const AnimationClip& clip, float t) {
    for (const Track& tr : clip.tracks) {
        GameObject* target = &gameObject();
        if (!tr.path.empty()) {
            Transform* ch = transform().find(tr.path);
            if (!ch) continue;
            target = &ch->gameObject();
        }
        glm::vec4 v = evaluate(tr.keys, t);
        switch (tr.property) {
            case AnimProperty::LocalPosition: target->transform().setLocalPosition(glm::vec3(v)); break;
            case AnimProperty::AnchoredPosition:
                if (auto* rt = target->getComponent<RectTransform>()) rt->anchoredPosition = glm::vec2(v);
                break;
            case AnimProperty::LocalScale: target->transform().setLocalScale(glm::vec3(v)); break;
            case AnimProperty::RotationZ: {
                // Only z is animated, so x and y are read back and kept.
                glm::vec3 e = target->transform().localEulerAngles();
                target->transform().setLocalEulerAngles({e.x, e.y, v.x});
                break;
            }
            case AnimProperty::ColorAlpha: setAlpha(*target, v.x); break;
            case AnimProperty::Color: setColor(*target, v); break;
            case AnimProperty::Active:
                if (target != &gameObject()) target->setActive(v.x > 0.5f);
                break;
            case AnimProperty::FillAmount:
                if (auto* im = target->getComponent<Image>()) im->fillAmount = v.x;
                break;
        }
    }
}

void Animator::fireEvents(const AnimationClip& clip, float from, float to) {
    // Events in (from, to]; the first advance after Play includes `from` itself.
    const unsigned serial = serial_;
    for (const ClipEvent& ev : clip.events) {
        bool hit = firstSample_ ? (ev.time >= from && ev.time <= to) : (ev.time > from && ev.time <= to);
        if (!hit) continue;
        bool any = false;
        // Indexed and read afresh on each turn, since a called method may add components and
        // invalidate iterators.
        for (size_t i = 0; i < gameObject().components().size(); ++i) {
            Component* c = gameObject().components()[i].get();
            if (c->hasMethod(ev.methodName)) {
                c->callMethod(ev.methodName);
                any = true;
            }
        }
        if (!any) log::error("animation event with no receiver", ev.methodName);
        // An event may play another state or destroy the object: stop here then.
        if (serial_ != serial || !playing_ || !alive()) return;
    }
}

void Animator::advance(float dt) {
    if (!playing_ || currentIndex_ < 0) return;
    const AnimationClip* clip = &clips_[size_t(currentIndex_)];
    float len = clip->length;
    float from = t_;
    float to = t_ + dt * speed;
    if (clip->loop && len > 0) {
        // Wrap, firing the events of every pass (at most a few per frame).
        float a = std::fmod(from, len);
        // With len 2, the playhead at 1.75 and a step of 0.5, b is 2.25: events up to 2 fire, then
        // a new pass covers 0 to 0.25 and t_ ends at 0.25.
        float b = a + (to - from);
        const unsigned serial = serial_;
        while (b > len) {
            fireEvents(*clip, a, len);
            if (serial_ != serial || !playing_) return;
            // Lets the new pass include events at time 0, which the open lower bound would skip.
            firstSample_ = true;
            a = 0;
            b -= len;
        }
        fireEvents(*clip, a, b);
        if (serial_ != serial || !playing_) return;
        firstSample_ = false;
        // Must stay behind the serial check: an event that called Play has already put its own
        // start time in t_.
        t_ = b;
        apply(*clip, t_);
        return;
    }
    to = std::min(to, len);
    t_ = to;
    // The pose is written before the events fire, so handlers see it and a state they start is not
    // overwritten by the old clip.
    apply(*clip, t_);
    const unsigned serial = serial_;
    fireEvents(*clip, from, to);
    if (serial_ != serial) return;  // an event played a state
    firstSample_ = false;
    if (t_ >= len) playing_ = false;
}

void Animator::sample() {
    if (currentIndex_ >= 0) apply(clips_[size_t(currentIndex_)], t_);
}

}  // namespace bs
