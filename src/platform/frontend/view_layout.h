#pragma once
// Where the game's picture sits in a window. The game is laid out for every
// screen from a phone held upright (9:21) to one held sideways (21:9) and the
// widest monitors sold as 21:9 (12:5), and fills any window in that range; a
// still wider window gets dark bars left and right. Pure math, no SDL.

#include <glm/glm.hpp>

namespace bs {

class ViewLayout {
public:
    /// Widest picture shape the game is drawn at (width / height): 3840×1600,
    /// a little wider than a 21:9 phone or a 2560×1080 monitor.
    static constexpr float kMaxAspect = 12.f / 5.f;

    /// Lays out a drawable of `drawablePx` pixels for a window of `windowPx`
    /// logical pixels (they differ on high-DPI screens). Sizes below 1 count as 1.
    ViewLayout(glm::ivec2 windowPx, glm::ivec2 drawablePx);

    /// The game's picture inside the drawable: x, y (top-left), width, height in pixels.
    glm::ivec4 viewport() const { return viewport_; }
    glm::ivec2 viewportSize() const { return {viewport_.z, viewport_.w}; }

    /// Window position (logical pixels, e.g. of a mouse event) → viewport pixels.
    glm::vec2 windowToViewport(glm::vec2 windowPos) const;
    /// Normalised touch position (0..1 over the window) → viewport pixels.
    glm::vec2 touchToViewport(glm::vec2 normalised) const;

    /// Orthographic projection of a camera at `cameraPos` with half-height
    /// `orthoSize` (world units), its picture turned `rollDegrees`
    /// counter-clockwise, onto the viewport: world x-y → viewport pixels.
    static glm::vec2 worldToViewport(glm::vec3 world, glm::vec3 cameraPos, float orthoSize, glm::ivec2 viewportPx,
                                     float rollDegrees = 0.f);
    /// Visible world rect (the bounding box of the turned view): min (x, y), max (z, w).
    static glm::vec4 visibleWorld(glm::vec3 cameraPos, float orthoSize, glm::ivec2 viewportPx, float rollDegrees = 0.f);

private:
    glm::ivec2 window_;
    glm::ivec2 drawable_;
    glm::ivec4 viewport_;
};

}  // namespace bs
