#pragma once
// Optional frame-rate label: the mean frame rate over each half second as
// "59.94 FPS", green from 30 up, yellow below. Hidden unless the player asks
// for it: F3 shows and hides it, and the choice is kept in the preferences
// ("ShowFrameRate", 1 = shown).

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Text;

class HUDFPS : public Component {
public:
    float updateInterval = 0.5f;  ///< seconds per shown value
    static constexpr const char* kPreference = "ShowFrameRate";
    static constexpr int kToggleKey = 0x4000003C;  ///< F3 (SDL key code)

    /// Shows or hides the label and remembers the choice.
    void setShown(bool shown);
    bool shown() const { return shown_; }

    void Start() override;
    void Update() override;

private:
    Ref<Text> label_;
    float accum_ = 0.0f;   // sum of instantaneous frame rates this interval
    int frames_ = 0;
    float timeleft_ = 0.0f;
    bool shown_ = false;
};

}  // namespace bs
