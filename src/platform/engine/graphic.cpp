/*
 * Looks the RectTransform up among the object's components on each call, caching nothing.
 */
#include "platform/engine/graphic.h"

#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"

namespace bs {

RectTransform* Graphic::rectTransform() const { return gameObject().getComponent<RectTransform>(); }

}  // namespace bs
