/*
 * Stores position, rotation and scale relative to the parent and derives world values on demand by
 * walking the parent_ links. Nothing is cached, so moving a parent shows at once in its
 * descendants, at the cost of a walk per query. World setters convert back into the parent's space
 * and write the local fields. parent_ and the parent's children_ list describe the same link from
 * both ends, so setParent and detachFromParent change them together.
 */
#include "platform/engine/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace bs {

namespace {
glm::mat4 trs(glm::vec3 t, glm::quat r, glm::vec3 s) {
    // Applied to a point, this scales first, then rotates, then translates.
    glm::mat4 m = glm::translate(glm::mat4(1.f), t) * glm::mat4_cast(r);
    return glm::scale(m, s);
}
float wrapDegrees(float d) {
    d = std::fmod(d, 360.f);
    if (d < 0) d += 360.f;
    // A tiny negative angle plus 360 can round to exactly 360 in float, which this brings back to
    // 0. An angle of -90 becomes 270.
    if (d >= 360.f) d -= 360.f;
    return d;
}
// Rotation z * y * x from degrees: x turned first, then y, then z.
glm::quat fromEuler(glm::vec3 deg) {
    glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.z, glm::vec3(0, 0, 1)) * glm::angleAxis(r.y, glm::vec3(0, 1, 0)) *
           glm::angleAxis(r.x, glm::vec3(1, 0, 0));
}
glm::vec3 toEuler(glm::quat q) {
    // Inverse of fromEuler for R = Rz * Ry * Rx.
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]
    float sy = -m[0][2];
    sy = std::clamp(sy, -1.f, 1.f);
    float y = std::asin(sy);
    float x, z;
    // Near y = +-90 degrees the x and z turns share one axis and cannot be told apart. The other
    // branch then sets z to 0 and gives the whole turn to x.
    if (std::abs(sy) < 0.99999f) {
        x = std::atan2(m[1][2], m[2][2]);
        z = std::atan2(m[0][1], m[0][0]);
    } else {
        x = std::atan2(-m[2][1], m[1][1]);
        z = 0;
    }
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    return {wrapDegrees(d.x), wrapDegrees(d.y), wrapDegrees(d.z)};
}
}  // namespace

glm::mat4 Transform::localToWorld() const {
    glm::mat4 m = trs(localPosition_, localRotation_, localScale_);
    // Each ancestor multiplies from the left, so the local transform applies first and the root's
    // last.
    for (const Transform* p = parent_; p; p = p->parent_) m = trs(p->localPosition_, p->localRotation_, p->localScale_) * m;
    return m;
}

// Needs nonzero scales along the whole chain, since the inverse divides by the determinant.
glm::mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

glm::vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.f));
}

void Transform::setPosition(glm::vec3 world) {
    if (!parent_) {
        localPosition_ = world;
        return;
    }
    localPosition_ = glm::vec3(parent_->worldToLocal() * glm::vec4(world, 1.f));
}

glm::quat Transform::rotation() const {
    glm::quat q = localRotation_;
    // Combines rotations alone, so scales on the chain, mirrored ones included, have no effect on
    // the result.
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

void Transform::setRotation(glm::quat world) {
    world = glm::normalize(world);
    // World rotation is parent * local, so local is inverse(parent) * world.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world;
}

glm::vec3 Transform::eulerAngles() const { return toEuler(rotation()); }
void Transform::setEulerAngles(glm::vec3 degrees) { setRotation(fromEuler(degrees)); }
glm::vec3 Transform::localEulerAngles() const { return toEuler(localRotation_); }
void Transform::setLocalEulerAngles(glm::vec3 degrees) { localRotation_ = fromEuler(degrees); }

glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

void Transform::detachFromParent() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // isChildOf() also matches the transform itself. A cycle would make the walks up parent_ run
    // forever.
    if (parent && parent->isChildOf(*this)) {
        log::error("Transform.setParent refused (cycle)", owner_->name());
        return;
    }
    // The world pose must be read before detaching, because these getters go through the old
    // parent.
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();
    detachFromParent();
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        // Divides out the new parent's scale: world scale 6 under a parent of 2 becomes local 3.
        // Where the parent's scale is 0, the world scale is kept to avoid dividing by zero.
        glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.f);
        localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    // Called once the new links are in place, and also when the transform moves to the root.
    owner_->engine().onActiveChanged(*owner_);
}

Transform* Transform::child(int i) const {
    if (i < 0 || i >= childCount()) {
        log::error("Transform.child index out of range", i);
        return nullptr;
    }
    return children_[size_t(i)];
}

// Takes one name per round and steps down a level. The first match wins among siblings of the same
// name, with no return to try a later one. An empty path gives nullptr, and "a/" finds the same
// child as "a".
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

int Transform::siblingIndex() const {
    // Root transforms have no sibling list here, so they report 0.
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The index counts positions after removal: moving A to 2 in A, B, C leaves B, C, and
    // inserting at 2 gives B, C, A.
    index = std::clamp(index, 0, int(sib.size()));
    sib.insert(sib.begin() + index, this);
}
// A deliberately oversized index that setSiblingIndex() clamps to the end.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }
void Transform::setAsFirstSibling() { setSiblingIndex(0); }

// Built from the rotation alone, so these directions do not stretch with scale.
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }

glm::vec3 Transform::transformPoint(glm::vec3 local) const {
    return glm::vec3(localToWorld() * glm::vec4(local, 1.f));
}
glm::vec3 Transform::inverseTransformPoint(glm::vec3 world) const {
    return glm::vec3(worldToLocal() * glm::vec4(world, 1.f));
}
glm::vec3 Transform::transformDirection(glm::vec3 local) const { return rotation() * local; }

void Transform::translate(glm::vec3 v, bool worldSpace) {
    // A local step is turned by the world rotation but not scaled, so its length stays in world
    // units.
    setPosition(position() + (worldSpace ? v : rotation() * v));
}

void Transform::rotate(glm::vec3 axis, float degrees, bool worldSpace) {
    // A zero axis has no direction and normalizing it would give NaN.
    if (glm::length(axis) == 0.f) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // Multiplying on the left turns about world axes, on the right about the object's own.
    // Normalizing the product keeps rounding errors from building up.
    if (worldSpace)
        setRotation(q * rotation());
    else
        localRotation_ = glm::normalize(localRotation_ * q);
}

void Transform::rotate(glm::vec3 eulerDegrees) { localRotation_ = glm::normalize(localRotation_ * fromEuler(eulerDegrees)); }

void Transform::lookAt(glm::vec3 target, glm::vec3 worldUp) {
    glm::vec3 f = target - position();
    // A target at the current position gives no direction, so the rotation is left alone.
    if (glm::length(f) < 1e-12f) return;
    f = glm::normalize(f);
    glm::vec3 up = worldUp;
    // With up nearly parallel to f the cross product below would shrink to zero. Looking along +y
    // with the default up switches to +x as the helper; other directions use +y.
    if (std::abs(glm::dot(glm::normalize(up), f)) > 0.9999f) up = std::abs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    // The order of both products matters: up +y and f +z give r = +x and u = +y, a proper rotation
    // rather than a mirrored one.
    glm::vec3 r = glm::normalize(glm::cross(up, f));
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    setRotation(glm::quat_cast(m));
}

}  // namespace bs
