/*
 * Stores an engine's MenuPort in its state, which owns it. Installing another destroys the earlier
 * one, so pointers from of() must not be kept across an install.
 */
#include "menu/menu_port.h"

#include "platform/engine/engine.h"

namespace bs {

namespace {

struct MenuPortSlot {
    std::unique_ptr<MenuPort> port;
};

}  // namespace

void MenuPort::install(Engine& engine, std::unique_ptr<MenuPort> port) {
    engine.state<MenuPortSlot>().port = std::move(port);
}

MenuPort* MenuPort::of(Engine& engine) { return engine.state<MenuPortSlot>().port.get(); }

}  // namespace bs
