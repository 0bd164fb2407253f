#pragma once
// Optional frame-rate label: the mean frame rate over each half second as
// "59.94 FPS", green from 30 up, yellow below.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Text;

class HUDFPS : public Component {
public:
    float updateInterval = 0.5f;  ///< seconds per shown value

    void Start() override;
    void Update() override;

private:
    Ref<Text> label_;
    float accum_ = 0.0f;   // sum of instantaneous frame rates this interval
    int frames_ = 0;
    float timeleft_ = 0.0f;
};

}  // namespace bs
