#pragma once
// Fits the match camera to the screen. Held wide, the same width of table is
// seen on any screen shape and the height follows the aspect, but never so
// little that the table or a control beside it is cut or sits under the top
// bar. Held tall, the picture turns a quarter so the table's long side runs
// up the screen, and is made as large as the screen below the top bar allows.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Canvas;

class CameraAdjustSize : public Component {
public:
    /// Half the visible width divided by 0.7 (world units): 13 shows 18.2 units.
    float widthToBeSeen = 13.0f;
    /// World rect that must be seen whole (min x, min y, max x, max y); an
    /// empty rect asks for nothing beyond widthToBeSeen.
    glm::vec4 mustShow{0.0f};
    /// Margin kept round mustShow (world units).
    float margin = 0.15f;
    /// Screen kept clear of the world at the top, in units of `hud`'s canvas:
    /// held wide (only the middle plate reaches down there) and held tall
    /// (the whole top bar).
    float topBandWide = 0.0f;
    float topBandTall = 0.0f;
    /// The HUD canvas the bands are measured on; without one a canvas unit is
    /// a pixel.
    Ref<Canvas> hud;
    /// Where the camera looks held wide (the scene's own place for it).
    glm::vec3 widePosition{0.0f, 0.0f, -10.0f};

    /// What a fit gives: the camera's half-height, its roll and its place.
    struct Fit {
        float orthographicSize = 0.0f;
        float roll = 0.0f;
        glm::vec3 position{0.0f};
    };
    /// The fit for a screen of `screenPx` pixels whose canvas units are
    /// `canvasScale` pixels. Zero half-height for an empty screen.
    Fit fitFor(glm::ivec2 screenPx, float canvasScale) const;
    /// Orthographic half-height held wide, before mustShow: shows
    /// 2 × 0.7 × widthToBeSeen world units across `screenPx`.
    float orthographicSizeFor(glm::ivec2 screenPx) const;
    /// True when a screen of `screenPx` is held tall (turned picture).
    static bool heldTall(glm::ivec2 screenPx) { return screenPx.y > screenPx.x; }

    void Awake() override;
    /// Refits when the window changes size.
    void Update() override;

private:
    void fit();
    glm::ivec2 fittedFor_{0, 0};
};

}  // namespace bs
