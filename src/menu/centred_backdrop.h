#pragma once
// The start and menu screens' backdrop: the table picture, as large as fits
// inside the screen with a margin all round, placed so the table itself (not
// the picture, which also holds the return trough) sits in the middle. The
// trough stays whole at any window shape; the fit follows resizes. On a tall
// screen the picture is swapped for its quarter-turned copy (when one is
// given), so the table's long side runs up the screen as in a match.

#include <glm/glm.hpp>

#include "platform/engine/component.h"
#include "platform/engine/sprite.h"

namespace bs {

class CentredBackdrop : public Component {
public:
    /// Width over height of the picture.
    float pictureAspect = 2.0f;
    /// The table's middle as a share of the picture's width from its left edge.
    float tableCentreShare = 0.5f;
    /// The table's middle as a share of the picture's height from its bottom
    /// (used on tall screens; a wide screen keeps the picture level).
    float tableCentreShareY = 0.5f;
    /// The playing field inside the rails (cloth and cushions) as shares of the picture: left, bottom, right, top.
    glm::vec4 fieldShare{0.0f, 0.0f, 1.0f, 1.0f};
    /// Free space kept at every screen edge, canvas units.
    float margin = 24.0f;
    /// Held wide, the free space kept at the top instead, canvas units, for
    /// a bar across the screen above the table (the table then sits that much
    /// lower, still centred across the screen). 0: `margin`.
    float topMarginWide = 0.0f;
    /// Held wide on a screen with height to spare (4:3), the table sits at
    /// the bottom margin, leaving the spare height above it for a title.
    bool sinkWide = false;
    /// The picture as it is and turned a quarter counter-clockwise (its right
    /// end up); without a turned one the picture stays level on tall screens.
    Sprite widePicture, tallPicture;

    /// Lays the rect out for a parent of `parentSize` canvas units: the
    /// picture's size and offset from the parent's centre, the playing
    /// field's rect (x, y of its bottom-left, width, height) from the parent's
    /// centre, and held wide the free height between the picture's top and
    /// the top margin.
    struct Fit {
        glm::vec2 size;
        glm::vec2 offset;
        glm::vec4 field;
        bool turned;
        float roomAbove = 0.0f;
    };
    Fit fitFor(glm::vec2 parentSize) const;

    /// The last fit applied (zero size before the first frame).
    const Fit& fit() const { return fit_; }

    void Start() override { apply(); }
    void LateUpdate() override { apply(); }

private:
    void apply();
    glm::vec2 fittedFor_{0.0f};
    Fit fit_{{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, false, 0.0f};
};

}  // namespace bs
