#include "menu/centred_backdrop.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/transform.h"

namespace bs {

CentredBackdrop::Fit CentredBackdrop::fitFor(glm::vec2 parent) const {
    const bool turned = parent.y > parent.x && tallPicture.valid();
    float aspect = std::max(0.01f, pictureAspect);
    // Shares of the picture as drawn, from its left and bottom edges. A
    // quarter turn counter-clockwise sends the picture's top to the left and
    // its right end to the top.
    glm::vec2 centre{tableCentreShare, 0.5f};
    glm::vec4 field = fieldShare;
    if (turned) {
        // Upright, the trough above the table is left where it falls: the
        // table keeps its middle across the screen, the picture up it, which
        // gives the table the whole height.
        aspect = 1.0f / aspect;
        centre = {1.0f - tableCentreShareY, 0.5f};
        field = {1.0f - fieldShare.w, fieldShare.x, 1.0f - fieldShare.y, fieldShare.z};
    }
    // Centring the table pushes the picture off-centre by `lean` of its size,
    // so the largest picture that keeps both ends inside is smaller.
    const glm::vec2 lean{std::abs(0.5f - centre.x), std::abs(0.5f - centre.y)};
    const float top = turned ? margin : std::max(margin, topMarginWide);
    const float freeW = std::max(1.0f, parent.x - 2.0f * margin);
    const float freeH = std::max(1.0f, parent.y - margin - top);
    const float w = std::min(freeW / (1.0f + 2.0f * lean.x), freeH * aspect / (1.0f + 2.0f * lean.y));
    const glm::vec2 size{w, w / aspect};
    glm::vec2 offset = (glm::vec2(0.5f) - centre) * size - glm::vec2(0.0f, (top - margin) * 0.5f);
    // The picture's height, centring lean included, and the height left over.
    const float spare = std::max(0.0f, freeH - size.y * (1.0f + 2.0f * lean.y));
    if (!turned && sinkWide) offset.y -= spare * 0.5f;
    const glm::vec2 corner = offset - size * 0.5f;  // the picture's bottom-left
    const glm::vec4 fieldRect{corner.x + field.x * size.x, corner.y + field.y * size.y,
                              (field.z - field.x) * size.x, (field.w - field.y) * size.y};
    const float roomAbove = turned ? 0.0f : std::max(0.0f, parent.y * 0.5f - top - (corner.y + size.y));
    return Fit{size, offset, fieldRect, turned, roomAbove};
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
    fit_ = fitFor(size);
    rt->set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, fit_.offset, fit_.size);
    if (Image* img = gameObject().getComponent<Image>(); img && widePicture.valid())
        img->sprite = fit_.turned ? tallPicture : widePicture;
}

}  // namespace bs
