#include "menu/centred_backdrop.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/transform.h"

namespace bs {

CentredBackdrop::Fit CentredBackdrop::fitFor(glm::vec2 parent) const {
    const float aspect = std::max(0.01f, pictureAspect);
    // Centring the table pushes the picture off-centre by `lean` of its width,
    // so the widest picture that keeps both ends inside is narrower.
    const float lean = std::abs(0.5f - tableCentreShare);
    const float freeW = std::max(1.0f, parent.x - 2.0f * margin);
    const float freeH = std::max(1.0f, parent.y - 2.0f * margin);
    const float w = std::min(freeW / (1.0f + 2.0f * lean), freeH * aspect);
    return Fit{{w, w / aspect}, (0.5f - tableCentreShare) * w};
}

void CentredBackdrop::apply() {
    RectTransform* rt = gameObject().getComponent<RectTransform>();
    Transform* parent = transform().parent();
    RectTransform* prt = parent ? parent->gameObject().getComponent<RectTransform>() : nullptr;
    if (!rt || !prt) return;
    const glm::vec4 p = prt->rect();
    const glm::vec2 size{p.z, p.w};
    if (size == fittedFor_) return;
    fittedFor_ = size;
    const Fit f = fitFor(size);
    rt->set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {f.offsetX, 0.0f}, f.size);
}

}  // namespace bs
