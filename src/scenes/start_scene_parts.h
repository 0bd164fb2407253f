// What the start screen and the menu share: their camera, the table seen
// through a veil behind them, the title and the colours.
#pragma once

#include "platform/engine/color.h"

namespace bs {
class GameObject;
class Scene;
class Transform;
}  // namespace bs

namespace bs::scenes::start {

extern const Color kFelt;
extern const Color kGold;
extern const Color kPanel;

void makeCamera(Scene& scene);
/// The backdrop: the table picture seen through a dark veil.
GameObject& backdrop(Scene& scene, Transform& canvas);
/// The title across the screen's width (shrinking to fit a narrow one).
GameObject& title(Scene& scene, Transform& parent, float y);

}  // namespace bs::scenes::start
