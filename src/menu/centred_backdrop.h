#pragma once
// The start and menu screens' backdrop: the table picture, as large as fits
// inside the screen with a margin all round, placed so the table itself (not
// the picture, which also holds the return trough) sits in the middle. The
// trough stays whole at any window shape; the fit follows resizes.

#include <glm/glm.hpp>

#include "platform/engine/component.h"

namespace bs {

class CentredBackdrop : public Component {
public:
    /// Width over height of the picture.
    float pictureAspect = 2.0f;
    /// The table's middle as a share of the picture's width from its left edge.
    float tableCentreShare = 0.5f;
    /// Free space kept at every screen edge, canvas units.
    float margin = 24.0f;

    /// Lays the rect out for a parent of `parentSize` canvas units: the
    /// picture's size and offset from the parent's centre.
    struct Fit {
        glm::vec2 size;
        float offsetX;
    };
    Fit fitFor(glm::vec2 parentSize) const;

    void Start() override { apply(); }
    void LateUpdate() override { apply(); }

private:
    void apply();
    glm::vec2 fittedFor_{0.0f};
};

}  // namespace bs
