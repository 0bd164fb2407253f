#pragma once
// An orthographic camera looking along +z from its object's position. Screen
// pixels have their origin top-left with y down; world y grows up.

#include <glm/glm.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace bs {

class Camera : public Component {
public:
    /// Half the visible height in world units.
    float orthographicSize = 5.f;
    /// Turn of the picture about the view axis, degrees counter-clockwise: at
    /// 90 world +x points up the screen and world +y to its left (a portrait
    /// window shows a landscape world this way).
    float roll = 0.f;
    Color backgroundColor = Color::black;

    /// Width over height of the screen.
    float aspect() const;
    /// Screen pixel (x, y) and z = distance along +z from the camera → world point.
    glm::vec3 screenToWorldPoint(glm::vec3 screenPxWithZ) const;
    /// World point → screen pixel (x, y), z = distance from the camera along +z.
    glm::vec3 worldToScreenPoint(glm::vec3 world) const;
    /// Visible world rect: min (x, y), max (z, w).
    glm::vec4 visibleWorldRect() const;
    /// Pixels per world unit at the current screen size.
    float pixelsPerUnit() const;
    /// A movement on the screen (x right, y up, any unit) → the same movement
    /// in world x-y, through the roll.
    glm::vec2 screenToWorldVector(glm::vec2 screenRightUp) const;
    /// A world x-y direction → screen right/up components.
    glm::vec2 worldToScreenVector(glm::vec2 world) const;

    std::unique_ptr<Component> clone() const override { return std::make_unique<Camera>(*this); }
};

}  // namespace bs
