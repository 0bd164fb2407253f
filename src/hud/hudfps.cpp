/*
 * Averages the frame rate over an interval and writes it to the Text on the same object, switching
 * itself off if there is none. Measuring goes on while the label is hidden.
 */
#include "hud/hudfps.h"

#include <cstdio>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"

namespace bs {

void HUDFPS::Start() {
    label_ = Ref<Text>::from(gameObject().getComponent<Text>());
    if (!label_) {
        setEnabled(false);
        return;
    }
    timeleft_ = updateInterval;
    shown_ = engine().keyValueStore().getInt(kPreference, 0) != 0;
    label_->setEnabled(shown_);
}

void HUDFPS::setShown(bool shown) {
    shown_ = shown;
    if (Text* label = label_.get()) label->setEnabled(shown);
    engine().keyValueStore().setInt(kPreference, shown ? 1 : 0);
    engine().keyValueStore().save();
}

void HUDFPS::Update() {
    Text* label = label_.get();
    if (!label) return;
    if (engine().input().getKeyDown(kToggleKey)) setShown(!shown_);
    const Time& t = time();
    timeleft_ -= t.deltaTime;
    // A zero-length frame (a paused clock) has no rate; it does not count.
    if (t.deltaTime > 0.0f) {
        // Dividing timeScale by the scaled frame time gives the real rate: at half speed a 20 ms
        // frame counts as 0.01 s, and 0.5 / 0.01 = 50.
        accum_ += t.timeScale / t.deltaTime;
        ++frames_;
    }
    if (timeleft_ > 0.0f) return;
    // An interval without counted frames keeps the old text and avoids dividing by zero.
    if (frames_ > 0) {
        const float fps = accum_ / static_cast<float>(frames_);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f FPS", static_cast<double>(fps));
        label->text = buf;
        label->color = fps >= 30.0f ? Color{0.0f, 1.0f, 0.0f, 1.0f} : Color{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    }
    timeleft_ = updateInterval;
    accum_ = 0.0f;
    frames_ = 0;
}

}  // namespace bs
