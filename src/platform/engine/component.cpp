/*
 * Gives components their link to the owning object and, through it, to the engine. Scheduling,
 * routines and destruction are passed on to the engine; what is kept here is the enabled flag and
 * the table of methods callable by name. A component is detached until it gets an owner, so the
 * scheduling calls check owner_ first and log an error or do nothing without one.
 */
#include "platform/engine/component.h"

#include <cassert>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace bs {

Component::Component() = default;
// Methods are left out because BS_METHOD callables capture the original's this; copied, they would
// run on the original.
Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
Component::~Component() { markDestroyed(); }

// Needs an owner, and so do transform(), engine(), time(), name() and tag(), which come through
// here. None of them can be used in a constructor.
GameObject& Component::gameObject() const {
    assert(owner_ && "component used before it was added to an object");
    return *owner_;
}
Transform& Component::transform() const { return gameObject().transform(); }
Engine& Component::engine() const { return gameObject().engine(); }
const Time& Component::time() const { return engine().time(); }

void Component::setEnabled(bool on) {
    // Setting the same value again returns here, so the engine hears only of real changes. On a
    // detached component the flag is just stored.
    if (enabled_ == on) return;
    enabled_ = on;
    if (owner_) engine().onEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

const std::string& Component::name() const { return gameObject().name(); }
const std::string& Component::tag() const { return gameObject().tag(); }
bool Component::compareTag(std::string_view t) const { return gameObject().compareTag(t); }

// The base no-ops tell the engine this component has nothing to do in that phase.
void Component::Update() { noUpdate_ = true; }
void Component::FixedUpdate() { noFixedUpdate_ = true; }
void Component::LateUpdate() { noLateUpdate_ = true; }
void Component::OnPointerDown(const PointerEvent&) { pointerUnhandled_ = true; }

void Component::registerMethod(std::string name, std::function<void()> fn) {
    assert(fn && "registerMethod needs a callable");
    // Registering a name again assigns to the existing entry, so the address of its callable stays
    // the same.
    methods_[std::move(name)] = std::move(fn);
}

bool Component::hasMethod(std::string_view name) const { return methods_.find(std::string(name)) != methods_.end(); }

bool Component::callMethod(std::string_view name) {
    auto it = methods_.find(std::string(name));
    if (it == methods_.end()) {
        log::error("method not registered", name);
        return false;
    }
    it->second();
    return true;
}

void Component::Invoke(std::string_view name, float seconds) { InvokeRepeating(name, seconds, 0.f); }

void Component::InvokeRepeating(std::string_view name, float delay, float rate) {
    auto it = methods_.find(std::string(name));
    if (it == methods_.end()) {
        log::error("Invoke of unregistered method", name);
        return;
    }
    if (!owner_) {
        log::error("Invoke on a detached component", name);
        return;
    }
    // The engine gets the address of the stored callable. An unordered_map does not move its
    // elements when it grows, so later registrations leave that address valid.
    engine().scheduleInvoke(*this, it->first, &it->second, delay, rate);
}

DelayedCall Component::after(float seconds, std::function<void()> fn) {
    if (!owner_ || !fn) {
        log::error("after() on a detached component or with no callable", "");
        return {};
    }
    // The returned handle and the engine's pending call share this state, which is how the handle
    // can refer to the call later.
    auto state = std::make_shared<detail::DelayedCallState>();
    engine().scheduleCall(*this, std::move(fn), state, seconds);
    return DelayedCall(state);
}

void Component::CancelInvoke(std::string_view name) {
    if (owner_) engine().cancelInvokes(*this, name, false);
}
void Component::CancelInvoke() {
    // The final true asks for all calls; the empty name is not a name to match.
    if (owner_) engine().cancelInvokes(*this, {}, true);
}
bool Component::IsInvoking(std::string_view name) const { return owner_ && engine().isInvoking(*this, name, false); }
bool Component::IsInvoking() const { return owner_ && engine().isInvoking(*this, {}, true); }

int Component::StartCoroutine(Routine r) {
    if (!owner_) {
        log::error("StartCoroutine on a detached component", "");
        return 0;
    }
    return engine().startRoutine(*this, std::move(r));
}
void Component::StopCoroutine(int id) {
    if (owner_) engine().stopRoutine(*this, id);
}
void Component::StopAllCoroutines() {
    if (owner_) engine().stopRoutines(*this);
}

void Component::Destroy(GameObject* obj, float delay) {
    if (obj) engine().destroy(*obj, delay);
}
void Component::Destroy(const Ref<GameObject>& obj, float delay) { Destroy(obj.get(), delay); }
void Component::Destroy(Component* c) {
    if (c) engine().destroy(*c);
}
GameObject& Component::Instantiate(const GameObject& prototype, Transform* parent) {
    return engine().instantiate(prototype, parent);
}

}  // namespace bs
