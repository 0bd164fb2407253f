#include "hud/camera_adjust_size.h"

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace bs {

float CameraAdjustSize::orthographicSizeFor(glm::ivec2 screenPx) const {
    if (screenPx.x <= 0 || screenPx.y <= 0) return 0.0f;
    return widthToBeSeen * static_cast<float>(screenPx.y) / static_cast<float>(screenPx.x) * 0.7f;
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
    camera->orthographicSize = orthographicSizeFor(size);
}

}  // namespace bs
