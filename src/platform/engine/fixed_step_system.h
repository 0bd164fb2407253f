#pragma once
// A system stepped once per fixed step, after every component's FixedUpdate.
// The physics layer plugs in here; the engine knows nothing of physics.

namespace bs {

class Engine;

class FixedStepSystem {
public:
    virtual ~FixedStepSystem() = default;
    /// Called when added to the engine.
    virtual void attach(Engine&) {}
    /// Advance by `fixedDt` scaled seconds and deliver contact/trigger callbacks.
    virtual void step(float fixedDt) = 0;
    /// Called at the end of each frame after deferred destroys (objects may be gone).
    virtual void afterFrame() {}
};

}  // namespace bs
