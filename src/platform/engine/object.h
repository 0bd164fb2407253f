#pragma once
// Base of everything a Ref can point at: game objects and components. It owns
// the small liveness record that handles share, so a handle taken before a
// destroy reads null afterwards instead of dangling.

#include <memory>

namespace bs {

namespace detail {
/// Shared between an object and every Ref to it; `alive` drops to false when
/// the object is destroyed (at the end of the frame that asked for it).
struct Liveness {
    bool alive = true;
};
}  // namespace detail

class Object {
public:
    virtual ~Object();

    /// True until the engine has destroyed the object.
    bool alive() const { return live_->alive; }

    /// The liveness record handles share. Never null.
    const std::shared_ptr<detail::Liveness>& liveness() const { return live_; }

protected:
    Object();
    /// A copy is a new object with its own liveness record.
    Object(const Object&);
    Object& operator=(const Object&) = delete;

    /// Called by the engine when the object dies; every handle reads null after it.
    void markDestroyed() { live_->alive = false; }

private:
    std::shared_ptr<detail::Liveness> live_;
    friend class Engine;
};

}  // namespace bs
