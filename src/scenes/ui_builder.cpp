/*
 * Creates UI objects for the scene code. The layout helpers make a named object with a
 * RectTransform, while the widget helpers add an Image or Text to an object the caller already
 * has. A button chains them: pinned rect, picture, press sound and a stretched label. The returned
 * references let callers adjust the result, for instance by turning on bestFit.
 */
#include "scenes/ui_builder.h"

#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"

namespace bs::scenes::ui {

GameObject& canvas(Scene& scene, std::string name, int order) {
  GameObject& go = scene.createObject(std::move(name));
  go.setLayer(5);  // UI
  auto& c = go.addComponent<Canvas>();
  c.sortingOrder = order;
  auto& rt = go.addComponent<RectTransform>();
  rt.stretch();
  return go;
}

GameObject& rect(Scene& scene, Transform& parent, std::string name, glm::vec2 anchor, glm::vec2 pos,
                 glm::vec2 size, glm::vec2 pivot) {
  GameObject& go = scene.createObject(std::move(name), &parent);
  go.setLayer(5);
  auto& rt = go.addComponent<RectTransform>();
  // Passing one anchor as both minimum and maximum pins the rect to a point, so its size does not
  // depend on the parent's.
  rt.set(anchor, anchor, pivot, pos, size);
  return go;
}

GameObject& fill(Scene& scene, Transform& parent, std::string name, float inset) {
  GameObject& go = scene.createObject(std::move(name), &parent);
  go.setLayer(5);
  auto& rt = go.addComponent<RectTransform>();
  rt.stretch(inset, inset, inset, inset);
  return go;
}

Image& image(GameObject& obj, const Sprite& sprite, Color color) {
  auto& img = obj.addComponent<Image>(sprite);
  img.color = color;
  return img;
}

Text& text(GameObject& obj, std::string t, int size, Color color, TextAnchor align, bool bold) {
  auto& tx = obj.addComponent<Text>(std::move(t));
  tx.fontSize = size;
  tx.color = color;
  tx.alignment = align;
  tx.bold = bold;
  return tx;
}

Button& button(Scene& scene, Transform& parent, std::string name, std::string label, glm::vec2 anchor,
               glm::vec2 pos, glm::vec2 size, std::function<void()> onClick, Color tint) {
  GameObject& go = rect(scene, parent, std::move(name), anchor, pos, size);
  image(go, art::uiSprite("button"), tint);
  auto& b = go.addComponent<Button>();
  // Every button answers a press with a click.
  auto& click = go.addComponent<AudioSource>();
  click.clip = art::sound("button");
  // The listener holds a Ref and looks the source up at each press, so a press without a live
  // source plays nothing.
  b.onClick.addListener([sound = Ref<AudioSource>::from(&click)] {
    if (AudioSource* s = sound.get()) s->PlayOneShot(s->clip);
  });
  // Callers may pass nullptr and add their own listener later; an empty function is not
  // registered.
  if (onClick) b.onClick.addListener(std::move(onClick));
  GameObject& lbl = fill(scene, go.transform(), "Text", 6);
  // The label size follows the button's height: 84 units gives 35.28, cut to 35.
  text(lbl, std::move(label), static_cast<int>(size.y * 0.42f), Color::white, TextAnchor::MiddleCenter, true);
  return b;
}

}  // namespace bs::scenes::ui
