// PhysicsSystem: colliders and rigid bodies to world bodies, transforms both
// ways around each step, and the contact and trigger callbacks.

#include "platform/physics/physics_system.h"

#include <spdlog/spdlog.h>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world_picker.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace bs::physics {
namespace {

// Pointer hits on colliders: the nearest collider along the pointer's ray.
class ColliderPicker : public WorldPicker {
public:
    explicit ColliderPicker(PhysicsSystem& s) : system_(s) {}
    std::optional<WorldHit> pick(glm::vec3 origin, glm::vec3 direction) override {
        // The pointer's ray reaches 10000 world units; colliders beyond that are not picked.
        const auto hit = system_.world().raycast(origin, direction, 1.0e4f);
        if (!hit) return std::nullopt;
        Collider* c = system_.colliderOf(hit->body);
        // Only the nearest hit is considered: when its collider is gone or its object is inactive,
        // the pick fails instead of looking for something behind it.
        if (!c || !c->gameObject().activeInHierarchy()) return std::nullopt;
        return WorldHit{&c->gameObject(), hit->distance};
    }

private:
    PhysicsSystem& system_;
};

// Every component of `obj`, by index: callbacks may add components.
template <class F>
void forEachComponent(GameObject& obj, F&& f) {
    // An object that is inactive, or that a callback deactivates, gets no further calls; the check
    // is repeated after each component.
    if (!obj.activeInHierarchy()) return;
    const auto& comps = obj.components();
    // The size is read again on every turn, so a component added by a callback is visited in the
    // same pass.
    for (std::size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (c && c->alive()) f(*c);
        if (!obj.activeInHierarchy()) return;
    }
}

}  // namespace

PhysicsSystem::PhysicsSystem(PhysicsSettings settings)
    : world_(settings), facade_(std::make_unique<Physics>(*this)) {}

PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::attach(Engine& engine) {
    engine_ = &engine;
    // The picker holds a plain reference to this system, so it may be used only while the system
    // lives.
    engine.addWorldPicker(std::make_shared<ColliderPicker>(*this));
}

PhysicsSystem::Entry* PhysicsSystem::entryOf(const Collider& c) {
    if (c.body_.isNull() || c.body_.index >= entries_.size()) return nullptr;
    Entry& e = entries_[c.body_.index];
    // Slots are reused, so the index alone proves nothing: both the collider's address and the
    // whole id must match.
    return (e.raw == &c && e.id == c.body_) ? &e : nullptr;
}

// Returns nullptr for an id the world no longer knows, for a slot now held by another body, and
// for a collider that no longer exists. Callers rely on this to skip stale ids.
Collider* PhysicsSystem::colliderOf(BodyId id) const {
    if (!world_.valid(id) || id.index >= entries_.size()) return nullptr;
    const Entry& e = entries_[id.index];
    return e.id == id ? e.collider.get() : nullptr;
}

void PhysicsSystem::addCollider(Collider& c) {
    // Registering a collider twice is harmless: the second call finds its entry and returns.
    if (entryOf(c)) return;
    Entry e;
    e.collider = Ref<Collider>::from(&c);
    e.raw = &c;
    Rigidbody* rb = c.attachedRigidbody();
    // A Rigidbody drives one body, owned by the first collider registered with it. A later
    // collider on the same object gets an entry without a Rigidbody and so becomes static.
    if (rb && !rb->body_.isNull() && world_.valid(rb->body_) && colliderOf(rb->body_) != &c) {
        spdlog::warn("physics: a second collider on a rigid body's object is static");
        rb = nullptr;
    }
    e.rigidbody = Ref<Rigidbody>::from(rb);
    createBody(e);
}

// Builds the world body from the components, caches in the entry what was sent so that the sync
// methods can spot changes, and moves the entry into its slot. `e` must not live inside entries_,
// since the resize at the end may move the slots, and it is left moved-from afterwards.
void PhysicsSystem::createBody(Entry& e) {
    Collider& c = *e.raw;
    Transform& t = c.transform();
    Rigidbody* rb = e.rigidbody.get();
    BodyDesc d;
    d.shape = c.shapeDesc(t.lossyScale());
    d.position = t.position();
    d.rotation = t.rotation();
    d.isTrigger = c.isTrigger;
    d.layer = c.gameObject().layer();
    d.material = MaterialDesc{c.material.bounciness, c.material.dynamicFriction, c.material.staticFriction};
    if (rb) {
        d.type = rb->isKinematic ? BodyType::Kinematic : BodyType::Dynamic;
        // A mass of zero or less becomes 1 for the new body. The entry caches the raw rb->mass, so
        // this substitution does not look like a change at the next sync.
        d.mass = rb->mass > 0 ? rb->mass : 1.0f;
        d.constraints = rb->constraints;
        d.useGravity = rb->useGravity;
        d.maxAngularVelocity = rb->maxAngularVelocity;
    }
    e.id = world_.createBody(d);
    // The starting pose is the baseline that syncEntry() compares with to detect a moved
    // Transform.
    e.lastPos = d.position;
    e.lastRot = d.rotation;
    e.shapeKey = c.shapeKey(t.lossyScale());
    e.isTrigger = d.isTrigger;
    e.material = c.material;
    e.layer = d.layer;
    if (rb) {
        e.mass = rb->mass;
        e.maxAngular = rb->maxAngularVelocity;
        e.useGravity = rb->useGravity;
        e.kinematic = rb->isKinematic;
        e.constraints = rb->constraints;
        rb->system_ = this;
        rb->body_ = e.id;
        // Velocities held back on the Rigidbody go to the new body once and are then cleared, so a
        // body created later does not receive them again.
        if (rb->pendingVelocity_ != glm::vec3(0.0f)) world_.setVelocity(e.id, rb->pendingVelocity_);
        if (rb->pendingAngular_ != glm::vec3(0.0f)) world_.setAngularVelocity(e.id, rb->pendingAngular_);
        rb->pendingVelocity_ = rb->pendingAngular_ = glm::vec3(0.0f);
    }
    c.body_ = e.id;
    // A body's index is also its slot in entries_. With 3 slots and index 5 the vector grows to 6,
    // and the gaps stay empty entries with a null id.
    if (entries_.size() <= e.id.index) entries_.resize(e.id.index + 1);
    entries_[e.id.index] = std::move(e);
}

// Breaks the links from the components before the slot is reset. The slot is emptied, not erased,
// so the other bodies keep their indices and a loop over entries_ can go on.
void PhysicsSystem::destroyBody(Entry& e) {
    if (world_.valid(e.id)) world_.destroyBody(e.id);
    if (Collider* c = e.collider.get()) c->body_ = BodyId{};
    if (Rigidbody* rb = e.rigidbody.get()) {
        // Cleared only while it still names this body, so a Rigidbody bound to another one keeps
        // its link.
        if (rb->body_ == e.id) {
            // Keep what it was doing for a later re-enable (the object comes back still).
            rb->body_ = BodyId{};
        }
    }
    e = Entry{};
}

void PhysicsSystem::removeCollider(Collider& c) {
    if (Entry* e = entryOf(c)) destroyBody(*e);
}

// Whether a body is static is settled when it is created, so gaining or losing an enabled
// Rigidbody replaces the body. Nothing happens when the entry already has the right one.
void PhysicsSystem::rigidbodyChanged(Rigidbody& rb) {
    Collider* c = rb.getComponent<Collider>();
    if (!c) return;
    Entry* e = entryOf(*c);
    if (!e) return;  // the collider registers (with this body) when it is enabled
    Rigidbody* want = c->attachedRigidbody();
    if (e->rigidbody.get() == want) return;
    // The links are copied out first because destroyBody() resets the entry that `e` points to.
    Entry fresh;
    fresh.collider = e->collider;
    fresh.raw = e->raw;
    fresh.rigidbody = Ref<Rigidbody>::from(want);
    // The old body must go first: destroyBody() clears the collider's body_, which would wipe the
    // new id if createBody() had already run. `e` must not be used after this.
    destroyBody(*e);
    createBody(fresh);
}

// Sends the world only the settings that differ from the copies in the entry. A Rigidbody without
// a valid body is skipped; createBody() reads its fields when one is made.
void PhysicsSystem::syncRigidbody(Rigidbody& rb) {
    if (!world_.valid(rb.body_) || rb.body_.index >= entries_.size()) return;
    Entry& e = entries_[rb.body_.index];
    const BodyId id = e.id;
    if (e.kinematic != rb.isKinematic) {
        e.kinematic = rb.isKinematic;
        world_.setKinematic(id, rb.isKinematic);
    }
    if (e.mass != rb.mass) {
        e.mass = rb.mass;
        world_.setMass(id, rb.mass);
    }
    if (e.maxAngular != rb.maxAngularVelocity) {
        e.maxAngular = rb.maxAngularVelocity;
        world_.setMaxAngularVelocity(id, rb.maxAngularVelocity);
    }
    if (e.useGravity != rb.useGravity) {
        e.useGravity = rb.useGravity;
        world_.setUseGravity(id, rb.useGravity);
    }
    if (e.constraints != rb.constraints) {
        e.constraints = rb.constraints;
        world_.setConstraints(id, rb.constraints);
    }
}

void PhysicsSystem::syncEntry(Entry& e) {
    Collider* c = e.collider.get();
    // The collider vanished without being removed, so its body is dropped here. pullTransforms()
    // can call this mid-loop because the slot stays in place.
    if (!c) {
        destroyBody(e);
        return;
    }
    Transform& t = c->transform();
    const glm::vec3 scale = t.lossyScale();
    // Comparing keys avoids building a ShapeDesc at every sync, which for a mesh would copy all
    // its points.
    const auto key = c->shapeKey(scale);
    if (key != e.shapeKey) {
        e.shapeKey = key;
        world_.setShape(e.id, c->shapeDesc(scale));
    }
    if (c->isTrigger != e.isTrigger) {
        e.isTrigger = c->isTrigger;
        world_.setTrigger(e.id, c->isTrigger);
    }
    if (!(c->material == e.material)) {
        e.material = c->material;
        world_.setMaterial(e.id, MaterialDesc{c->material.bounciness, c->material.dynamicFriction,
                                              c->material.staticFriction});
    }
    const int layer = c->gameObject().layer();
    if (layer != e.layer) {
        e.layer = layer;
        world_.setLayer(e.id, layer);
    }
    if (Rigidbody* rb = e.rigidbody.get()) syncRigidbody(*rb);
    // Moved through its Transform since the last step: teleport.
    const glm::vec3 p = t.position();
    const glm::quat q = t.rotation();
    // The comparison is exact. pushTransforms() records each pose it writes, so the simulation's
    // own motion is not taken for a teleport as long as the Transform reads back the same value.
    if (p != e.lastPos) {
        world_.setPosition(e.id, p);
        e.lastPos = p;
    }
    if (q != e.lastRot) {
        world_.setRotation(e.id, q);
        e.lastRot = q;
    }
}

// Runs before each step and before each cast or overlap query, so queries see objects moved since
// the last step.
void PhysicsSystem::pullTransforms() {
    for (Entry& e : entries_)
        if (!e.id.isNull()) syncEntry(e);
}

void PhysicsSystem::pushTransforms() {
    for (Entry& e : entries_) {
        if (e.id.isNull() || !e.rigidbody) continue;
        // A kinematic body follows its Transform, never the other way round, and a sleeping one is
        // left alone.
        if (e.kinematic || world_.isSleeping(e.id)) continue;
        Collider* c = e.collider.get();
        if (!c) continue;
        const glm::vec3 p = world_.position(e.id);
        const glm::quat q = world_.rotation(e.id);
        if (p != e.lastPos) {
            c->transform().setPosition(p);
            // Recording the written pose keeps the next syncEntry() from sending it back as a
            // teleport.
            e.lastPos = p;
        }
        if (q != e.lastRot) {
            c->transform().setRotation(q);
            e.lastRot = q;
        }
    }
}

void PhysicsSystem::deliverEvents() {
    if (world_.contactBegins().empty() && world_.triggerEvents().empty()) return;
    // Both lists are copied because callbacks may change the world while the loops below run.
    const std::vector<ContactEvent> begins = world_.contactBegins();
    const std::vector<TriggerEvent> triggers = world_.triggerEvents();
    const auto rigidbodyOf = [&](BodyId id) -> Rigidbody* {
        return id.index < entries_.size() && entries_[id.index].id == id ? entries_[id.index].rigidbody.get()
                                                                          : nullptr;
    };
    for (const ContactEvent& ev : begins) {
        for (int side = 0; side < 2; ++side) {
            const BodyId self = side == 0 ? ev.a : ev.b;
            const BodyId other = side == 0 ? ev.b : ev.a;
            // Looked up anew for each side, since the first side's callbacks may have removed
            // either collider. In that case the second side is not told.
            Collider* me = colliderOf(self);
            Collider* them = colliderOf(other);
            if (!me || !them) break;
            Collision col;
            col.collider = them;
            col.gameObject = &them->gameObject();
            col.rigidbody = rigidbodyOf(other);
            // The event is stated from the view of side a, so b gets the opposite signs: a
            // relative velocity of (3, 0, 0) for a arrives as (-3, 0, 0) at b.
            col.relativeVelocity = side == 0 ? ev.relativeVelocity : -ev.relativeVelocity;
            col.point = ev.point;
            col.normal = side == 0 ? ev.normal : -ev.normal;
            forEachComponent(me->gameObject(), [&](Component& comp) { comp.OnCollisionEnter(col); });
        }
    }
    for (const TriggerEvent& ev : triggers) {
        for (int side = 0; side < 2; ++side) {
            // Both objects are told, the trigger's first, and each receives the other's collider.
            Collider* me = colliderOf(side == 0 ? ev.trigger : ev.other);
            Collider* them = colliderOf(side == 0 ? ev.other : ev.trigger);
            if (!me || !them) break;
            forEachComponent(me->gameObject(), [&](Component& comp) {
                if (ev.enter)
                    comp.OnTriggerEnter(*them);
                else
                    comp.OnTriggerExit(*them);
            });
        }
    }
}

// The order matters: game changes go in before the simulation, and the new poses are written back
// before the callbacks, so handlers read Transforms from after the step.
void PhysicsSystem::step(float fixedDt) {
    pullTransforms();
    world_.step(fixedDt);
    pushTransforms();
    deliverEvents();
}

// ---- facade ------------------------------------------------------------------

bool Physics::fill(const std::optional<SweepHit>& h, RaycastHit& hit) const {
    if (!h) return false;
    Collider* c = system_.colliderOf(h->body);
    // A body without a live collider counts as a miss. On any miss `hit` is left untouched.
    if (!c) return false;
    hit.collider = c;
    hit.gameObject = &c->gameObject();
    hit.distance = h->distance;
    hit.point = h->point;
    hit.normal = h->normal;
    return true;
}

bool Physics::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, RaycastHit& hit, float maxDistance,
                         int layerMask) {
    system_.pullTransforms();
    // A mask of -1 converts to a value with all 32 bits set, which selects every layer.
    return fill(system_.world().sphereCast(origin, radius, direction, maxDistance,
                                           static_cast<std::uint32_t>(layerMask)),
                hit);
}

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    system_.pullTransforms();
    return fill(system_.world().raycast(origin, direction, maxDistance, static_cast<std::uint32_t>(layerMask)),
                hit);
}

std::vector<Collider*> Physics::OverlapSphere(glm::vec3 center, float radius, int layerMask) {
    system_.pullTransforms();
    std::vector<Collider*> out;
    // Ids without a live collider are dropped, so the result holds no null pointers.
    for (BodyId id : system_.world().overlapSphere(center, radius, static_cast<std::uint32_t>(layerMask)))
        if (Collider* c = system_.colliderOf(id)) out.push_back(c);
    return out;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { system_.world().ignoreLayerCollision(a, b, ignore); }

bool Physics::GetIgnoreLayerCollision(int a, int b) const { return !system_.world().layersCollide(a, b); }

PhysicsSystem& install(Engine& engine, PhysicsSettings settings) {
    // The first installation wins: when a system exists, `settings` is ignored.
    if (PhysicsSystem* s = engine.getSystem<PhysicsSystem>()) return *s;
    auto sys = std::make_shared<PhysicsSystem>(settings);
    engine.addSystem(sys);
    return *sys;
}

PhysicsSystem& system(Engine& engine) { return install(engine); }

Physics& get(Engine& engine) { return system(engine).facade(); }

}  // namespace bs::physics
