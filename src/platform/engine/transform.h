#pragma once
// Position, rotation and scale of a GameObject, relative to its parent. The
// world axes: the table lies in x-y, the camera looks along +z, screen "up"
// is +y. Angles in degrees at the API, quaternions inside.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace bs {

class GameObject;

/// Owned by its GameObject and lives exactly as long; never create one yourself.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    /// World position (world units).
    glm::vec3 position() const;
    void setPosition(glm::vec3 world);
    glm::vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(glm::vec3 v) { localPosition_ = v; }

    /// World rotation.
    glm::quat rotation() const;
    void setRotation(glm::quat world);
    glm::quat localRotation() const { return localRotation_; }
    void setLocalRotation(glm::quat q) { localRotation_ = glm::normalize(q); }

    /// World rotation as Euler angles in degrees (x, then y, then z applied as z*y*x), each in [0, 360).
    glm::vec3 eulerAngles() const;
    void setEulerAngles(glm::vec3 degrees);
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(glm::vec3 degrees);

    glm::vec3 localScale() const { return localScale_; }
    void setLocalScale(glm::vec3 s) { localScale_ = s; }
    /// Product of the scales up the chain (ignores rotation skew).
    glm::vec3 lossyScale() const;

    /// Parent, or nullptr at the root of the scene.
    Transform* parent() const { return parent_; }
    /// Re-parents. With worldPositionStays the world pose is kept, otherwise the local one.
    /// Refuses (logs) a parent that is this transform or one of its descendants.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    /// Child at index i (0 <= i < childCount()).
    Transform* child(int i) const;
    /// Direct child by name, or a path "a/b" of names; nullptr when absent. Finds inactive ones too.
    Transform* find(std::string_view path) const;
    /// Index among the parent's children (order of creation or setSiblingIndex).
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    void setAsFirstSibling();
    /// True when `other` is this transform or one of its ancestors.
    bool isChildOf(const Transform& other) const;

    GameObject& gameObject() const { return *owner_; }

    /// World directions of local +x, +y and +z.
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::vec3 forward() const;

    /// Local-to-world matrix (translation * rotation * scale up the chain).
    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 transformPoint(glm::vec3 local) const;
    glm::vec3 inverseTransformPoint(glm::vec3 world) const;
    glm::vec3 transformDirection(glm::vec3 local) const;

    /// Moves by `v`, in world space when worldSpace, else along the local axes.
    void translate(glm::vec3 v, bool worldSpace = false);
    /// Rotates about `axis` (local axes unless worldSpace) by `degrees`.
    void rotate(glm::vec3 axis, float degrees, bool worldSpace = false);
    /// Adds Euler angles (degrees) in local space.
    void rotate(glm::vec3 eulerDegrees);
    /// Turns so forward (+z) points at `target`, keeping `worldUp` as up where possible.
    void lookAt(glm::vec3 target, glm::vec3 worldUp = glm::vec3(0, 1, 0));

    /// Engine use: the child list (no ownership).
    const std::vector<Transform*>& children() const { return children_; }

private:
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};

    friend class Engine;
    void detachFromParent();
};

}  // namespace bs
