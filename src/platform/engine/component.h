#pragma once
// A piece of behaviour or data attached to a GameObject. The engine calls the
// virtual callbacks below; all are no-ops by default. Overrides of Update,
// FixedUpdate and LateUpdate must not call the base version: the base no-op
// is how the engine learns a component has nothing to do there and drops it
// from that frame list.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/delayed_call.h"
#include "platform/engine/object.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/routine.h"

namespace bs {

class Engine;
class GameObject;
class Transform;
class Collider;
struct Collision;
struct PointerEvent;
struct Time;

/// Registers `method` of `Class` under its own name for Invoke and animation events:
/// `BS_METHOD(CueController, showLines);` inside a member function (constructor or Awake).
#define BS_METHOD(Class, method) this->registerMethod(#method, [this] { static_cast<Class*>(this)->method(); })

class Component : public Object {
public:
    Component();
    ~Component() override;

    /// The owning object; valid for the component's whole life.
    GameObject& gameObject() const;
    Transform& transform() const;
    Engine& engine() const;
    const Time& time() const;

    /// Only enabled components on active objects get Update, FixedUpdate and LateUpdate.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    /// The object's name and tag.
    const std::string& name() const;
    const std::string& tag() const;
    bool compareTag(std::string_view t) const;

    /// Same-object component lookups.
    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;

    /// Handle to this component.
    Ref<Component> ref() { return Ref<Component>::from(this); }

    // --- callbacks ---
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void FixedUpdate();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnPointerDown(const PointerEvent&);
    /// Every frame while the pointer that pressed this object is held.
    virtual void OnPointerDrag(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerEnter(const PointerEvent&) {}
    virtual void OnPointerExit(const PointerEvent&) {}
    /// Every frame the pointer is over this object (pressed or not).
    virtual void OnPointerOver(const PointerEvent&) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    /// Deep copy for Engine::instantiate. nullptr (the default) means "not copied".
    /// Registered methods are not copied: register them in Awake for cloneable components.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }

    // --- typed delayed calls ---
    /// Calls `fn` once after `seconds` of scaled time, unless the returned handle is
    /// cancelled or this component dies first. CancelInvoke() cancels these too.
    DelayedCall after(float seconds, std::function<void()> fn);

    // --- delayed calls by method name (animation events and the by-name API) ---
    /// Makes `fn` callable by `name` through Invoke and animation events. Re-registering replaces.
    void registerMethod(std::string name, std::function<void()> fn);
    bool hasMethod(std::string_view name) const;
    /// Calls a registered method now; logs an error and returns false for an unknown name.
    bool callMethod(std::string_view name);
    /// Calls method `name` after `seconds` of scaled time. Unknown names log an error and do nothing.
    void Invoke(std::string_view name, float seconds);
    /// Calls `name` after `delay`, then every `rate` seconds until cancelled (rate <= 0: once).
    void InvokeRepeating(std::string_view name, float delay, float rate);
    /// Cancels pending calls of `name` on this component.
    void CancelInvoke(std::string_view name);
    /// Cancels every pending call on this component.
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

    // --- routines ---
    /// Runs `r` at once up to its first wait; returns its id (0 if it ended right away or was empty).
    int StartCoroutine(Routine r);
    void StopCoroutine(int id);
    void StopAllCoroutines();

    // --- convenience ---
    /// Destroys an object (or component) at the end of this frame, or after `delay` seconds.
    void Destroy(GameObject* obj, float delay = 0);
    void Destroy(const Ref<GameObject>& obj, float delay = 0);
    void Destroy(Component* c);
    /// Deep copy of `prototype` (see Engine::instantiate).
    GameObject& Instantiate(const GameObject& prototype, Transform* parent = nullptr);

protected:
    /// A copy (for clone()) starts detached, enabled as the original, with no registered methods.
    Component(const Component& other);

private:
    friend class Engine;
    friend class GameObject;

    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
    bool destroyPending_ = false;
    bool awakeQueued_ = false;
    bool startQueued_ = false;
    bool inLists_ = false;
    // Set by the base no-op callbacks: the component has nothing there.
    bool noUpdate_ = false;
    bool noFixedUpdate_ = false;
    bool noLateUpdate_ = false;
    bool pointerUnhandled_ = false;
    std::unordered_map<std::string, std::function<void()>> methods_;
};

}  // namespace bs

// Template bodies of the lookups live in game_object.h, which needs Component complete.
#include "platform/engine/game_object.h"
