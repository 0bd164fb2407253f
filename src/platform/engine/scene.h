#pragma once
// A loaded scene: the objects made by its build function. Owned by the engine;
// the active one is replaced on loadScene, the survivors' scene lives as long
// as the engine.

#include <string>
#include <string_view>
#include <vector>

namespace bs {

class Engine;
class GameObject;
class Transform;

class Scene {
public:
    Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return *engine_; }
    /// Creates an object in this scene (the engine owns it).
    GameObject& createObject(std::string name, Transform* parent = nullptr);
    /// Objects of this scene without a parent, in creation order.
    std::vector<GameObject*> rootObjects() const;
    /// Every object of this scene, in creation order.
    std::vector<GameObject*> allObjects() const;
    /// First active object with this name ("a/b" paths allowed) in this scene.
    GameObject* find(std::string_view name) const;
    /// Times this scene has been loaded since the engine started, counting this one.
    int loadIndex() const { return loadIndex_; }

private:
    friend class Engine;
    Engine* engine_;
    std::string name_;
    int loadIndex_ = 0;
};

}  // namespace bs
