#include "platform/engine/object.h"

namespace bs {

Object::Object() : live_(std::make_shared<detail::Liveness>()) {}
Object::Object(const Object&) : live_(std::make_shared<detail::Liveness>()) {}
Object::~Object() {
    // Handles outlive the object; make sure they read null even when the object goes
    // away without the engine (a component deleted with an unattached owner).
    live_->alive = false;
}

}  // namespace bs
