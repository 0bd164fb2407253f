/*
 * Gives one scene's view of the objects its engine holds: creation goes through the engine with
 * this scene set as the target, and the queries filter the engine's objects by scene. The returned
 * pointers don't own anything.
 */
#include "platform/engine/scene.h"

#include "platform/engine/engine.h"

namespace bs {

GameObject& Scene::createObject(std::string name, Transform* parent) {
    Scene* prev = engine_->building_;
    // Objects made through a scene land in that scene, whatever is active.
    engine_->building_ = this;
    GameObject& g = engine_->createObject(std::move(name), parent);
    // Put back so that a build in progress for another scene keeps adding objects there.
    engine_->building_ = prev;
    return g;
}

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : engine_->objects())
        if (&o->scene() == this && !o->transform().parent()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Scene::allObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : engine_->objects())
        if (&o->scene() == this) out.push_back(o.get());
    return out;
}

GameObject* Scene::find(std::string_view name) const {
    GameObject* g = engine_->find(name);
    return (g && &g->scene() == this) ? g : nullptr;
}

}  // namespace bs
