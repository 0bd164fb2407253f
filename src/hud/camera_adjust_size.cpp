#include "hud/camera_adjust_size.h"

#include <algorithm>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"

namespace bs {

float CameraAdjustSize::orthographicSizeFor(glm::ivec2 screenPx) const {
    if (screenPx.x <= 0 || screenPx.y <= 0) return 0.0f;
    return widthToBeSeen * static_cast<float>(screenPx.y) / static_cast<float>(screenPx.x) * 0.7f;
}

CameraAdjustSize::Fit CameraAdjustSize::fitFor(glm::ivec2 screenPx, float canvasScale) const {
    Fit f;
    f.position = widePosition;
    if (screenPx.x <= 0 || screenPx.y <= 0) return f;
    const float w = static_cast<float>(screenPx.x), h = static_cast<float>(screenPx.y);
    const bool wanted = mustShow.z > mustShow.x && mustShow.w > mustShow.y;
    const glm::vec2 lo = glm::vec2(mustShow.x, mustShow.y) - margin;
    const glm::vec2 hi = glm::vec2(mustShow.z, mustShow.w) + margin;

    if (!heldTall(screenPx)) {
        f.orthographicSize = orthographicSizeFor(screenPx);
        if (!wanted) return f;
        // The camera stays where the scene put it; the view only grows. Below
        // the middle it must reach the rect's bottom; above, its top plus
        // the band (band px = 2·band·ortho/h world units).
        const float band = std::clamp(topBandWide * canvasScale / h, 0.0f, 0.45f);
        const glm::vec2 c(widePosition.x, widePosition.y);
        const float halfW = std::max(c.x - lo.x, hi.x - c.x);
        const float below = c.y - lo.y, above = (hi.y - c.y) / (1.0f - 2.0f * band);
        f.orthographicSize = std::max({f.orthographicSize, halfW * h / w, below, above});
        return f;
    }

    // Held tall: a quarter turn, so world +x runs up the screen and world +y
    // to its left. The rect fills the screen below the top bar.
    f.roll = 90.0f;
    if (!wanted) {
        f.orthographicSize = widthToBeSeen * 0.7f;  // the long side shows what the width did
        return f;
    }
    const float bandPx = std::clamp(topBandTall * canvasScale, 0.0f, 0.45f * h);
    const float acrossWorld = hi.y - lo.y;  // screen width
    const float upWorld = hi.x - lo.x;      // screen height
    const float ppu = std::min(w / acrossWorld, (h - bandPx) / upWorld);
    f.orthographicSize = h / (2.0f * ppu);
    // The rect's middle sits in the middle of the screen below the band: the
    // camera looks half a band above it (up the screen is world +x).
    const glm::vec2 mid = (lo + hi) * 0.5f;
    f.position = glm::vec3(mid.x + bandPx * 0.5f / ppu, mid.y, widePosition.z);
    return f;
}

void CameraAdjustSize::Awake() { fit(); }

void CameraAdjustSize::Update() {
    if (engine().screenSize() != fittedFor_) fit();
}

void CameraAdjustSize::fit() {
    const glm::ivec2 size = engine().screenSize();
    fittedFor_ = size;
    if (size.x <= 0 || size.y <= 0) return;  // minimised window: keep the last fit
    Camera* camera = gameObject().getComponent<Camera>();
    if (!camera) camera = engine().mainCamera();
    if (!camera) {
        log::warn("no camera to fit", name());
        return;
    }
    const Canvas* canvas = hud.get();
    const Fit f = fitFor(size, canvas ? canvas->scaleFactor() : 1.0f);
    camera->orthographicSize = f.orthographicSize;
    camera->roll = f.roll;
    camera->transform().setPosition(f.position);
}

}  // namespace bs
