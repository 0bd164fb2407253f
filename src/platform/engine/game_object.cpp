/*
 * Keeps a scene object's own state and reports changes to the engine, which acts on them.
 */
#include "platform/engine/game_object.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace bs {

GameObject::GameObject(Engine& engine, Scene* scene, std::string name)
    : engine_(&engine), scene_(scene), name_(std::move(name)), transform_(*this) {}

// Runs before the members are destroyed, so the transform and components still exist during the
// call.
GameObject::~GameObject() { markDestroyed(); }

void GameObject::setLayer(int layer) {
    if (layer < 0 || layer > 31) {
        log::error("GameObject.setLayer out of range", layer);
        return;
    }
    layer_ = layer;
}

// Changes the object's own flag only; repeating the current value never reaches the engine.
void GameObject::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    engine_->onActiveChanged(*this);
}

Component& GameObject::attachComponent(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // The owner must be set before the engine is told about the component.
    ref.owner_ = this;
    components_.push_back(std::move(c));
    engine_->onComponentAttached(ref);
    return ref;
}

}  // namespace bs
