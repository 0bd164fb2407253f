#pragma once
// Small helpers the scene designs use to lay out UI objects: each makes one
// object under `parent` with a RectTransform and the widget named. Sizes and
// positions are canvas units of the 1280×720 reference layout.

#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/color.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text.h"

namespace bs {
class Button;
class GameObject;
class Image;
class Scene;
class Transform;
}  // namespace bs

namespace bs::scenes::ui {

/// A screen-space canvas root named `name`, with sorting order `order`.
GameObject& canvas(Scene& scene, std::string name, int order = 0);

/// A rect pinned at anchor `anchor` (0..1 of the parent), pivot `pivot`,
/// offset `pos`, size `size`.
GameObject& rect(Scene& scene, Transform& parent, std::string name, glm::vec2 anchor, glm::vec2 pos,
                 glm::vec2 size, glm::vec2 pivot = {0.5f, 0.5f});

/// A rect stretched over its parent, with insets.
GameObject& fill(Scene& scene, Transform& parent, std::string name, float inset = 0);

/// An image (a sprite, or a plain colour when `sprite` is invalid).
Image& image(GameObject& obj, const Sprite& sprite, Color color = Color::white);

/// A text filling `obj`'s rect.
Text& text(GameObject& obj, std::string text, int size, Color color = Color::white,
           TextAnchor align = TextAnchor::MiddleCenter, bool bold = false);

/// Tint of a button that goes on (Play, Resume, Buy): the art's green a shade
/// deeper, so a white label stands out on it at small sizes too.
inline constexpr Color kButtonShade{0.72f, 0.72f, 0.72f, 1.0f};

/// A button with the art's button picture and a centred label child "Text".
Button& button(Scene& scene, Transform& parent, std::string name, std::string label, glm::vec2 anchor,
               glm::vec2 pos, glm::vec2 size, std::function<void()> onClick, Color tint = kButtonShade);

}  // namespace bs::scenes::ui
