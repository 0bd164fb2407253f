// PhysicsWorld: one fixed step. Bullet integrates, finds pairs and contacts
// and resolves everything that is not a ball in play; the cloth and the
// impacts of balls in play are ours (ball_dynamics.h), resolved in time order
// within the step so a break's chain of impacts happens as it would.

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "platform/physics/ball_dynamics.h"
#include "platform/physics/physics_world_impl.h"

namespace bs::physics {

// Runs one fixed step in which Bullet and the billiard model take turns on the same bodies. step()
// enters Bullet, which calls back into this sequence: the cloth changes ball velocities,
// prediction and detection find pairs and contacts, and ball impacts are resolved before Bullet's
// solver and integrator run. Resolution leaves corrected start positions and final velocities, so
// the integration that follows lands each ball where its path within the step ends. Touching pairs
// are then compared with those of the last step to make events. The order matters, since later
// stages read what earlier ones wrote.
void BilliardDynamicsWorld::internalSingleStepSimulation(btScalar dt) {
    // Bullet's own sequence with the billiard work spliced in.
    owner_.beforeDetection(dt);
    // Must come before detection: the broadphase boxes are stretched to the predicted transforms,
    // which lets a pair that only meets later in the step become a candidate.
    predictUnconstraintMotion(dt);
    btDispatcherInfo& info = getDispatchInfo();
    info.m_timeStep = dt;
    info.m_stepCount = 0;
    info.m_debugDraw = getDebugDrawer();
    createPredictiveContacts(dt);
    performDiscreteCollisionDetection();
    // Needs the pairs and manifolds detection has just refreshed, and must finish before
    // integration, which moves the balls with the velocities set here.
    owner_.resolveBallContacts(dt);
    calculateSimulationIslands();
    getSolverInfo().m_timeStep = dt;
    solveConstraints(getSolverInfo());
    // Cap spins after every impulse of the step, before they turn the bodies.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* b = m_nonStaticRigidBodies[i];
        if (!b->isActive()) continue;
        const float cap = owner_.slotOf(b).maxAngularVelocity;
        const btVector3 w = b->getAngularVelocity();
        const float len2 = w.length2();
        // Scales the whole vector, so the spin axis is kept: (6, 8, 0) has length 10, and a cap of
        // 5 turns it into (3, 4, 0). The length cannot be zero here, as its square exceeds the
        // squared cap.
        if (len2 > cap * cap) b->setAngularVelocity(w * (cap / std::sqrt(len2)));
    }
    integrateTransforms(dt);
    updateActions(dt);
    updateActivationState(dt);
    owner_.afterIntegration();
}

void BilliardDynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    // Only the broadphase reads the prediction. A sphere's box does not turn,
    // so a ball's predicted transform is its moved origin (no damping: 0).
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* b = m_nonStaticRigidBodies[i];
        if (b->isStaticOrKinematicObject()) continue;
        if (owner_.slotOf(b).ballInPlay) {
            btTransform xf = b->getWorldTransform();
            // The velocity already includes this step's cloth: at 2 units/s and a dt of 0.01 the
            // origin moves 0.02.
            xf.setOrigin(xf.getOrigin() + b->getLinearVelocity() * dt);
            b->setInterpolationWorldTransform(xf);
        } else {
            // Other bodies keep Bullet's usual damping and prediction.
            b->applyDamping(dt);
            b->predictIntegratedTransform(dt, b->getInterpolationWorldTransform());
        }
    }
}

namespace {

// Copies a body into the form the ball model works on. Changes to the copy reach Bullet only when
// the caller writes the velocities back.
BallState stateOf(const BodySlot& s) {
    BallState b;
    b.v = toGlm(s.body->getLinearVelocity());
    b.w = toGlm(s.body->getAngularVelocity());
    b.mass = s.mass;
    b.radius = s.sphereRadius;
    b.freezeZ = hasConstraint(s.constraints, RigidbodyConstraints::FreezePositionZ);
    return b;
}

// A sphere taking part in this step's impacts: its state and its position
// written as x(t) = x0 + v·t, so an impulse at time t changes x0 by
// (v_old − v_new)·t and the end position stays exact.
struct Mover {
    std::uint32_t slot;
    BallState state;
    // After an impact this is no longer where the ball really started, but where it would have
    // started to reach its present place at its new velocity.
    glm::vec3 x0;
    // Only changed movers are written back to Bullet.
    bool changed = false;
    // Holds from the ball's latest impact onwards; earlier times would follow the new velocity
    // backwards.
    glm::vec3 at(float t) const { return x0 + state.v * t; }
};

}  // namespace

// Clears the results of the last step and applies the cloth. The list of touching pairs is
// deliberately left, since collectEvents compares against it.
void PhysicsWorld::Impl::beforeDetection(float dt) {
    begins.clear();
    ends.clear();
    triggers.clear();
    touchedNow.clear();
    impacts = 0;
    for (auto& sp : slots) {
        BodySlot& s = *sp;
        // A sleeping ball is skipped and stays at rest until something wakes it.
        if (!s.inWorld || !s.ballInPlay || !s.body->isActive()) continue;
        BallState b = stateOf(s);
        clothStep(b, settings, dt);
        s.body->setLinearVelocity(toBt(b.v));
        s.body->setAngularVelocity(toBt(b.w));
    }
}

// Works from event to event: it gathers candidates, finds the earliest impact still inside the
// step, applies it, and searches again with the changed velocities. This lets one ball pass its
// motion on to several others within a single step.
void PhysicsWorld::Impl::resolveBallContacts(float dt) {
    // Candidates: sphere pairs from the broadphase (its boxes already cover
    // this step's motion) and faces the narrowphase reported near a ball.
    ballPairs.clear();
    faces.clear();
    btBroadphasePairArray& pairs = world->getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        const BodySlot& s0 = slotOf(o0);
        const BodySlot& s1 = slotOf(o1);
        // One ball in play is enough; the other may be a dynamic sphere that is not in play.
        if (!(s0.ballInPlay || s1.ballInPlay)) continue;
        if (s0.type != BodyType::Dynamic || s1.type != BodyType::Dynamic) continue;
        // A radius of 0 marks a shape that is not a centred sphere, for which the distance formula
        // below would not hold.
        if (s0.sphereRadius <= 0 || s1.sphereRadius <= 0 || s0.isTrigger || s1.isTrigger) continue;
        ballPairs.emplace_back(indexOf(o0), indexOf(o1));
    }
    const int nm = dispatcher->getNumManifolds();
    for (int i = 0; i < nm; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const BodySlot& s0 = slotOf(m->getBody0());
        const BodySlot& s1 = slotOf(m->getBody1());
        // The other body must be static or kinematic and solid; two dynamic spheres are handled as
        // a pair instead.
        const bool ball0 = s0.ballInPlay && s1.type != BodyType::Dynamic && !s1.isTrigger;
        const bool ball1 = s1.ballInPlay && s0.type != BodyType::Dynamic && !s0.isTrigger;
        if (!ball0 && !ball1) continue;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            glm::vec3 n = toGlm(p.m_normalWorldOnB);
            // Bullet's normal points from body B to body A. With the ball as body 0 it already
            // points at the ball and the face point is on B; otherwise the point is on A and the
            // normal is flipped.
            glm::vec3 onFace = toGlm(ball0 ? p.getPositionWorldOnB() : p.getPositionWorldOnA());
            if (!ball0) n = -n;
            n.z = 0.0f;  // cushion faces stand upright; the cloth takes the rest
            const float len = glm::length(n);
            // Drops faces that are mostly level, such as a flat bed. A normal of (0, 0.6, 0.8)
            // keeps a length of 0.6 and is rescaled to (0, 1, 0), while (0, 0, 1) shrinks to 0 and
            // is skipped.
            if (len < 0.5f) continue;
            faces.push_back(FaceContact{indexOf(ball0 ? m->getBody0() : m->getBody1()),
                                        indexOf(ball0 ? m->getBody1() : m->getBody0()), onFace, n / len});
        }
    }
    if (ballPairs.empty() && faces.empty()) return;
    // Deterministic order whatever Bullet's internal order.
    std::sort(ballPairs.begin(), ballPairs.end(), [](auto a, auto b) {
        return pairKey(a.first, a.second) < pairKey(b.first, b.second);
    });
    std::sort(faces.begin(), faces.end(), [](const FaceContact& a, const FaceContact& b) {
        if (a.ball != b.ball) return a.ball < b.ball;
        if (a.other != b.other) return a.other < b.other;
        if (a.point.x != b.point.x) return a.point.x < b.point.x;
        return a.point.y < b.point.y;
    });

    // Movers, indexed through a slot -> mover table.
    std::vector<Mover> movers;
    std::vector<int>& moverOf = moverIndex;
    // Reset each step, because the mover list is rebuilt and the number of slots may have grown.
    moverOf.assign(slots.size(), -1);
    // Gives each slot one mover however many candidates name it, so an impact found through one
    // pair is seen by all the others. Positions are those before integration, at time 0 of the
    // step.
    const auto mover = [&](std::uint32_t slotIndex) -> int {
        if (moverOf[slotIndex] < 0) {
            const BodySlot& s = *slots[slotIndex];
            moverOf[slotIndex] = static_cast<int>(movers.size());
            movers.push_back(Mover{slotIndex, stateOf(s), toGlm(s.body->getWorldTransform().getOrigin())});
        }
        return moverOf[slotIndex];
    };
    for (auto [a, b] : ballPairs) {
        mover(a);
        mover(b);
    }
    // All movers exist before the search begins, so the references taken in the loop are not
    // broken by the vector growing.
    for (const FaceContact& f : faces) mover(f.ball);

    // Time of the latest impact within the step. It does not go back, as the waiting times added
    // to it are zero or more.
    float now = 0.0f;
    const float inf = std::numeric_limits<float>::infinity();
    // The limit bounds the work when many balls are packed together and keep striking one another.
    for (int iter = 0; iter < settings.maxImpactsPerStep; ++iter) {
        float best = inf;
        int bestPair = -1, bestFace = -1;
        for (std::size_t i = 0; i < ballPairs.size(); ++i) {
            const Mover& a = movers[static_cast<std::size_t>(moverOf[ballPairs[i].first])];
            const Mover& b = movers[static_cast<std::size_t>(moverOf[ballPairs[i].second])];
            const glm::vec3 p = b.at(now) - a.at(now);
            const glm::vec3 w = b.state.v - a.state.v;
            const float hb = glm::dot(p, w);
            // Half the linear term of the quadratic. Zero or more means the centres are parting or
            // keeping their distance; the test also keeps the divisor below positive.
            if (hb >= 0.0f) continue;  // not closing
            const float sum = a.state.radius + b.state.radius;
            const float c = glm::dot(p, p) - sum * sum;
            float tau;
            // The spheres already touch or overlap while closing, so the impact is due now.
            if (c <= 0.0f) {
                tau = 0.0f;
            } else {
                const float aa = glm::dot(w, w);
                const float disc = hb * hb - aa * c;
                // No real root: the balls pass each other without touching.
                if (disc < 0.0f) continue;
                // With p = (10, 0, 0), w = (-4, 0, 0) and radii adding to 2, hb is -40, c is 96
                // and disc is 64, so tau is 96 / (40 + 8) = 2: the gap of 8 closes at 4 units/s.
                tau = c / (-hb + std::sqrt(disc));  // stable form of (-hb - sqrt(disc)) / aa
            }
            // Impacts after dt are left to the next step. The strict comparison gives a tie to the
            // first candidate in sorted order, and to a pair before a face, which keeps the result
            // repeatable.
            if (now + tau <= dt && now + tau < best) {
                best = now + tau;
                bestPair = static_cast<int>(i);
                bestFace = -1;
            }
        }
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const FaceContact& f = faces[i];
            const Mover& m = movers[static_cast<std::size_t>(moverOf[f.ball])];
            const float vn = glm::dot(m.state.v, f.normal);
            if (vn >= 0.0f) continue;
            // Gap between the ball's surface and the plane through the face point. The plane has
            // no edges here; only the narrowphase's choice of contacts limits where a face counts.
            const float d = glm::dot(m.at(now) - f.point, f.normal) - m.state.radius;
            // Below minus one radius the ball's centre itself is behind the plane.
            if (d < -m.state.radius) continue;  // far behind the face: not this face's contact
            // A gap of 0.01 closed at 2 units/s gives 0.005 s; a ball already touching gets 0.
            const float tau = d <= 0.0f ? 0.0f : d / -vn;
            if (now + tau <= dt && now + tau < best) {
                best = now + tau;
                bestFace = static_cast<int>(i);
                bestPair = -1;
            }
        }
        if (bestPair < 0 && bestFace < 0) break;
        now = best;

        if (bestPair >= 0) {
            const auto [ia, ib] = ballPairs[static_cast<std::size_t>(bestPair)];
            Mover& a = movers[static_cast<std::size_t>(moverOf[ia])];
            Mover& b = movers[static_cast<std::size_t>(moverOf[ib])];
            const glm::vec3 xa = a.at(now), xb = b.at(now);
            glm::vec3 n = xb - xa;
            const float len = glm::length(n);
            if (len <= 1e-9f) break;
            n /= len;
            // Kept from before the impact: both the position correction and the event need the old
            // velocities.
            const glm::vec3 va = a.state.v, vb = b.state.v;
            if (!ballBallImpact(a.state, b.state, n, settings).applied) continue;
            // Moves the start points so that both balls are at the same place at time now under
            // the old and the new velocity.
            a.x0 += (va - a.state.v) * now;
            b.x0 += (vb - b.state.v) * now;
            a.changed = b.changed = true;
            ++impacts;
            const std::uint64_t key = pairKey(ia, ib);
            // The first impact of a pair in the step supplies the event's data; later ones still
            // count in impacts.
            if (!touchedNow.count(key)) {
                // Event pair (lo, hi): normal from hi towards lo, velocity lo − hi.
                const bool aLo = ia < ib;
                touchedNow[key] = TouchInfo{xa + n * a.state.radius, aLo ? -n : n, aLo ? va - vb : vb - va};
            }
        } else {
            const FaceContact& f = faces[static_cast<std::size_t>(bestFace)];
            Mover& m = movers[static_cast<std::size_t>(moverOf[f.ball])];
            const glm::vec3 v = m.state.v;
            if (!ballCushionImpact(m.state, f.normal, settings).applied) continue;
            // For a ball at 0 moving at 10 that bounces back at -8 after 0.004 s, x0 becomes 18 *
            // 0.004 = 0.072. A step of 0.01 then ends at 0.072 - 0.08 = -0.008, the same as 0.04
            // out and 0.048 back.
            m.x0 += (v - m.state.v) * now;
            m.changed = true;
            ++impacts;
            const std::uint64_t key = pairKey(f.ball, f.other);
            if (!touchedNow.count(key)) {
                const bool ballLo = f.ball < f.other;
                // The corrected x0 leaves at(now) where it was, so this is the true place of
                // impact. The face normal points towards the ball and is flipped when the ball has
                // the higher index.
                touchedNow[key] = TouchInfo{m.at(now) - f.normal * m.state.radius,
                                            ballLo ? f.normal : -f.normal, ballLo ? v : -v};
            }
        }
    }

    for (const Mover& m : movers) {
        if (!m.changed) continue;
        BodySlot& s = *slots[m.slot];
        btTransform xf = s.body->getWorldTransform();
        glm::vec3 x = m.x0;
        if (m.state.freezeZ) x.z = s.frozenZ;
        // Writes the corrected start, not the end position; integration still adds velocity times
        // dt.
        xf.setOrigin(toBt(x));
        s.body->setWorldTransform(xf);
        s.body->setLinearVelocity(toBt(m.state.v));
        s.body->setAngularVelocity(toBt(m.state.w));
        // A struck ball may have been asleep, and Bullet does not integrate sleeping bodies.
        s.body->activate(true);
    }
}

void PhysicsWorld::Impl::afterIntegration() {
    for (auto& sp : slots) {
        BodySlot& s = *sp;
        if (!s.inWorld || s.type != BodyType::Dynamic) continue;
        // Applies to any dynamic body with z frozen, not just to balls, and removes drift left by
        // the solver or by rounding.
        if (hasConstraint(s.constraints, RigidbodyConstraints::FreezePositionZ)) {
            btTransform& xf = s.body->getWorldTransform();
            btVector3 o = xf.getOrigin();
            if (o.z() != s.frozenZ) {
                o.setZ(s.frozenZ);
                xf.setOrigin(o);
            }
        }
        // The cloth stops a ball exactly; a ball at exact rest sleeps.
        if (s.ballInPlay && s.body->isActive() && s.body->getLinearVelocity().isZero() &&
            s.body->getAngularVelocity().isZero())
            s.body->setActivationState(ISLAND_SLEEPING);
    }
    // Comes after the z correction because gaps are measured at the final positions.
    collectEvents();
}

// Builds the set of pairs touching now and compares it with the previous one. Pairs that struck
// during the step count even if they have parted again, so a quick bounce still yields a begin,
// and its end follows in a later step.
void PhysicsWorld::Impl::collectEvents() {
    touchingNext.clear();
    for (const auto& [key, info] : touchedNow) touchingNext.push_back(key);
    const auto wasTouching = [&](std::uint64_t key) {
        // Relies on the list being sorted, which the sort further down ensures before the swap.
        return std::binary_search(touching.begin(), touching.end(), key);
    };
    const auto consider = [&](std::uint64_t key, float gap, const TouchInfo& info) {
        if (touchedNow.count(key)) return;
        // Two limits stop flicker if stayDistance is the larger. With limits of 0.003 to stay and
        // 0.001 to touch, a gap of 0.002 keeps an old contact but does not start a new one.
        const float limit = wasTouching(key) ? settings.stayDistance : settings.touchDistance;
        if (gap > limit) return;
        touchedNow.emplace(key, info);
        touchingNext.push_back(key);
    };

    for (auto [ia, ib] : ballPairs) {
        const BodySlot& a = *slots[ia];
        const BodySlot& b = *slots[ib];
        const glm::vec3 xa = toGlm(a.body->getWorldTransform().getOrigin());
        const glm::vec3 xb = toGlm(b.body->getWorldTransform().getOrigin());
        glm::vec3 d = xb - xa;
        const float len = glm::length(d);
        // Coincident centres have no direction, so the x axis stands in and a division by zero is
        // avoided.
        const glm::vec3 n = len > 1e-9f ? d / len : glm::vec3(1, 0, 0);
        const std::uint32_t lo = std::min(ia, ib), hi = std::max(ia, ib);
        const glm::vec3 nLo = ia == lo ? -n : n;  // from hi towards lo
        const glm::vec3 vLo = toGlm(slots[lo]->body->getLinearVelocity());
        const glm::vec3 vHi = toGlm(slots[hi]->body->getLinearVelocity());
        consider(pairKey(ia, ib), len - a.sphereRadius - b.sphereRadius,
                 TouchInfo{xa + n * a.sphereRadius, nLo, vLo - vHi});
    }
    for (const FaceContact& f : faces) {
        const BodySlot& s = *slots[f.ball];
        const glm::vec3 x = toGlm(s.body->getWorldTransform().getOrigin());
        const float gap = glm::dot(x - f.point, f.normal) - s.sphereRadius;
        const bool ballLo = f.ball < f.other;
        const glm::vec3 v = toGlm(s.body->getLinearVelocity());
        consider(pairKey(f.ball, f.other), gap,
                 TouchInfo{x - f.normal * s.sphereRadius, ballLo ? f.normal : -f.normal, ballLo ? v : -v});
    }
    // Everything else (triggers, potted balls in the pockets and the trough)
    // from Bullet's manifolds.
    const int nm = dispatcher->getNumManifolds();
    for (int i = 0; i < nm; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const BodySlot& s0 = slotOf(m->getBody0());
        const BodySlot& s1 = slotOf(m->getBody1());
        const bool ballFace = (s0.ballInPlay && s1.type != BodyType::Dynamic && !s1.isTrigger) ||
                              (s1.ballInPlay && s0.type != BodyType::Dynamic && !s0.isTrigger);
        // Faces were handled above with their flattened normals. A level face dropped there is
        // skipped here too, so a ball resting on it raises no contact event.
        if (ballFace) continue;
        // The point with the smallest distance, meaning the deepest one, stands for the whole
        // manifold.
        int bestK = 0;
        for (int k = 1; k < np; ++k)
            if (m->getContactPoint(k).getDistance() < m->getContactPoint(bestK).getDistance()) bestK = k;
        const btManifoldPoint& p = m->getContactPoint(bestK);
        const std::uint32_t i0 = indexOf(m->getBody0()), i1 = indexOf(m->getBody1());
        const bool zeroLo = i0 < i1;
        const glm::vec3 n = toGlm(p.m_normalWorldOnB);  // from body1 towards body0
        const glm::vec3 v0 = toGlm(s0.body->getLinearVelocity()), v1 = toGlm(s1.body->getLinearVelocity());
        consider(pairKey(i0, i1), p.getDistance(),
                 TouchInfo{toGlm(p.getPositionWorldOnB()), zeroLo ? n : -n, zeroLo ? v0 - v1 : v1 - v0});
    }

    // The hash map has no fixed order; sorting makes the event order repeatable and allows the
    // merge below.
    std::sort(touchingNext.begin(), touchingNext.end());
    touchingNext.erase(std::unique(touchingNext.begin(), touchingNext.end()), touchingNext.end());

    const auto emit = [&](std::uint64_t key, bool begin) {
        // Undoes pairKey: the lower index sits in the upper 32 bits.
        const std::uint32_t lo = static_cast<std::uint32_t>(key >> 32);
        const std::uint32_t hi = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
        const BodySlot& a = *slots[lo];
        const BodySlot& b = *slots[hi];
        if (!a.alive || !b.alive) return;
        if (a.isTrigger || b.isTrigger) {
            // The trigger goes first in the event. If both bodies are triggers, the lower index
            // takes that place.
            const bool aTrig = a.isTrigger;
            triggers.push_back(TriggerEvent{idOf(aTrig ? lo : hi), idOf(aTrig ? hi : lo), begin});
            return;
        }
        ContactEvent e{idOf(lo), idOf(hi)};
        if (begin) {
            // A beginning key comes from touchingNext, and whatever is listed there also has an
            // entry in touchedNow.
            const TouchInfo& info = touchedNow.at(key);
            e.point = info.point;
            e.normal = info.normal;
            e.relativeVelocity = info.relativeVelocity;
            begins.push_back(e);
        } else {
            ends.push_back(e);
        }
    };
    std::size_t i = 0, j = 0;
    // Walks both sorted lists together. With 3, 7 before and 3, 9 now, 3 is in both and stays
    // silent, 7 ends and 9 begins.
    while (i < touching.size() || j < touchingNext.size()) {
        if (j == touchingNext.size() || (i < touching.size() && touching[i] < touchingNext[j])) {
            emit(touching[i++], false);
        } else if (i == touching.size() || touchingNext[j] < touching[i]) {
            emit(touchingNext[j++], true);
        } else {
            ++i;
            ++j;
        }
    }
    // This step's pairs become the reference for the next, and both buffers keep their memory.
    touching.swap(touchingNext);
}

void PhysicsWorld::step(float dt) {
    // Also catches NaN. The event lists are emptied so that old events are not read twice, while
    // the touching pairs stay for the next real step.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        impl_->begins.clear();
        impl_->ends.clear();
        impl_->triggers.clear();
        return;
    }
    // With zero substeps allowed, Bullet takes one step of exactly dt and does not save up or
    // split time.
    impl_->world->stepSimulation(dt, 0, dt);
}

}  // namespace bs::physics
