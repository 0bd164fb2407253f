#include "menu/sign_in_port.h"

#include <utility>

#include "platform/engine/engine.h"

namespace bs {

namespace {

/// The engine-state slot that owns the port.
struct SignInPortSlot {
    std::unique_ptr<SignInPort> port;
};

}  // namespace

void SignInPort::install(Engine& engine, std::unique_ptr<SignInPort> port) {
    engine.state<SignInPortSlot>().port = std::move(port);
}

SignInPort* SignInPort::of(Engine& engine) { return engine.state<SignInPortSlot>().port.get(); }

}  // namespace bs
