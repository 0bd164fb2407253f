/*
 * Every call goes to the simulated body while one exists; without it, poses come from the
 * Transform and velocities from the pending fields. live() makes that choice for each accessor,
 * using the system and body handle that the physics system stores here. OnEnable and OnDisable
 * tell that system about the change, and the setters that sync do so before they touch the world,
 * so the current public settings apply to the call.
 */
#include "platform/physics/rigidbody.h"

#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_system.h"

namespace bs {

// The null test must come first, as system_ is null while unregistered; valid() then rejects a
// handle the world no longer knows.
bool Rigidbody::live() const { return system_ && system_->world().valid(body_); }

glm::vec3 Rigidbody::position() const { return live() ? system_->world().position(body_) : transform().position(); }

glm::quat Rigidbody::rotation() const { return live() ? system_->world().rotation(body_) : transform().rotation(); }

void Rigidbody::setPosition(glm::vec3 p) {
    // Written before the live() test, so the new position also holds when there is no body yet.
    transform().setPosition(p);
    if (!live()) return;
    system_->syncRigidbody(*this);
    system_->world().setPosition(body_, p);
}

void Rigidbody::setRotation(glm::quat q) {
    transform().setRotation(q);
    if (!live()) return;
    system_->world().setRotation(body_, q);
}

glm::vec3 Rigidbody::velocity() const { return live() ? system_->world().velocity(body_) : pendingVelocity_; }

void Rigidbody::setVelocity(glm::vec3 v) {
    if (!live()) {
        pendingVelocity_ = v;
        return;
    }
    system_->syncRigidbody(*this);
    system_->world().setVelocity(body_, v);
}

glm::vec3 Rigidbody::angularVelocity() const {
    return live() ? system_->world().angularVelocity(body_) : pendingAngular_;
}

void Rigidbody::setAngularVelocity(glm::vec3 w) {
    if (!live()) {
        pendingAngular_ = w;
        return;
    }
    system_->syncRigidbody(*this);
    system_->world().setAngularVelocity(body_, w);
}

void Rigidbody::AddForce(glm::vec3 f, ForceMode mode) { AddForceAtPosition(f, position(), mode); }

void Rigidbody::AddForceAtPosition(glm::vec3 f, glm::vec3 point, ForceMode mode) {
    // Without a body the push is dropped, whereas setVelocity keeps its value as pending.
    if (!live()) return;
    system_->syncRigidbody(*this);
    // Continuous modes act over the next fixed step: the same momentum as an
    // impulse of force × step.
    const float dt = time().fixedDeltaTime;
    glm::vec3 impulse = f;
    // All modes are reduced to one impulse. With mass 0.02, a VelocityChange of 5 gives 5 × 0.02 =
    // 0.1, which changes the speed by 0.1 / 0.02 = 5 whatever the mass.
    switch (mode) {
    case ForceMode::Impulse: break;
    case ForceMode::Force: impulse = f * dt; break;
    case ForceMode::VelocityChange: impulse = f * mass; break;
    case ForceMode::Acceleration: impulse = f * (mass * dt); break;
    }
    system_->world().applyImpulseAtPoint(body_, impulse, point);
}

void Rigidbody::Sleep() {
    if (!live()) {
        pendingVelocity_ = pendingAngular_ = glm::vec3(0.0f);
        return;
    }
    system_->world().sleep(body_);
}

void Rigidbody::WakeUp() {
    if (live()) system_->world().wakeUp(body_);
}

bool Rigidbody::IsSleeping() const { return live() && system_->world().isSleeping(body_); }

void Rigidbody::OnEnable() { physics::system(engine()).rigidbodyChanged(*this); }
void Rigidbody::OnDisable() {
    // The lookup may give null here, so disabling also works when the engine has no physics
    // system.
    if (auto* s = engine().getSystem<physics::PhysicsSystem>()) s->rigidbodyChanged(*this);
}

// The copy constructor is protected, which rules out std::make_unique. It copies the settings
// only, so a clone starts unregistered with zero pending velocities.
std::unique_ptr<Component> Rigidbody::clone() const { return std::unique_ptr<Component>(new Rigidbody(*this)); }

}  // namespace bs
