#pragma once
// A named thing in a scene: a Transform, a tag, a layer, an active flag and
// the components attached to it. Created and destroyed through the Engine
// (or a Scene while it is being built), which owns it.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/transform.h"

namespace bs {

class Engine;
class Scene;

class GameObject : public Object {
public:
    /// Engine use: objects come from Engine::createObject / Scene::createObject.
    GameObject(Engine& engine, Scene* scene, std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    /// "Untagged" by default.
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    /// Physics/picking layer, 0..31. Out-of-range values are logged and ignored.
    int layer() const { return layer_; }
    void setLayer(int layer);

    /// The object's own flag.
    bool activeSelf() const { return activeSelf_; }
    /// Active itself and every ancestor active.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Activates/deactivates; delivers OnEnable/OnDisable down the hierarchy and stops
    /// routines of deactivated components. Awake runs at first activation.
    void setActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    /// The scene the object belongs to (the survivors' scene after DontDestroyOnLoad).
    Scene& scene() const { return *scene_; }
    Engine& engine() const { return *engine_; }

    /// Adds a component constructed from `args`; it gets Awake/OnEnable at the engine's next
    /// flush point (after the scene build, or before the next callback phase), Start before
    /// its first Update. The object owns it.
    template <class T, class... A>
    T& addComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "addComponent needs a Component type");
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *c;
        attachComponent(std::move(c));
        return ref;
    }

    /// First component of type T (or derived), nullptr if none. Components pending
    /// destruction are still found until the frame end.
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// Depth-first search of this object and its children (active ones unless includeInactive).
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (Transform* ch : transform_.children())
            if (auto* t = ch->gameObject().template getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    /// This object or its nearest ancestor carrying a T.
    template <class T>
    T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->gameObject().template getComponent<T>()) return c;
        return nullptr;
    }

    /// Every component, in the order added (owned by this object).
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Ref<GameObject> ref() { return Ref<GameObject>::from(this); }

    /// Engine use: takes ownership and schedules Awake.
    Component& attachComponent(std::unique_ptr<Component> c);

private:
    friend class Engine;
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* ch : transform_.children())
            ch->gameObject().template collectInChildren<T>(out, includeInactive);
    }

    Engine* engine_;
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool dying_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Component lookups forward to the object (declared in component.h).
template <class T>
T* Component::getComponent() const {
    return gameObject().template getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return gameObject().template getComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
    return gameObject().template getComponentInParent<T>();
}

}  // namespace bs
