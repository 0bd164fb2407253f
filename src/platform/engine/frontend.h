#pragma once
// What the engine needs from a window: events in, pictures out.

#include <glm/glm.hpp>

namespace bs {

class Engine;
class Input;

class Frontend {
public:
    virtual ~Frontend() = default;
    /// Feed this frame's window events into `input` (inject* calls).
    virtual void pollEvents(Input& input) = 0;
    /// Draw the world and UI of `engine` (called at the end of each frame).
    virtual void render(Engine& engine) = 0;
    /// Drawable size in pixels.
    virtual glm::ivec2 screenSize() const = 0;
    /// The user asked to close the window.
    virtual bool windowShouldClose() const = 0;
};

}  // namespace bs
