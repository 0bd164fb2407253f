#include "scenes/screen_toast.h"

#include <algorithm>

#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"

namespace bs::scenes {

namespace {

// The plate on the 1280×720 reference canvas. A line longer than one row
// (the copied deposit address is the longest the game shows) gets a second
// row; the text shrinks to fit what is left.
constexpr float kRowHeight = 56.f;
constexpr float kTwoRowHeight = 92.f;
constexpr float kMinWidth = 280.f;
constexpr float kMaxWidth = 960.f;
constexpr float kPadding = 48.f;
/// A generous average advance of the toast's 24 px font: the plate is sized
/// from the length of the line (the scene has no font to measure with).
constexpr float kCharWidth = 14.f;

/// Hides the toast's plate when its time is up (real time: a paused or
/// slowed game still clears its toast).
class ToastTimer : public Component {
public:
    float left = 0;
    GameObject* plate = nullptr;
    Text* line = nullptr;

    void Update() override {
        if (!plate || !plate->activeSelf()) return;
        left -= time().unscaledDeltaTime;
        if (left <= 0) plate->setActive(false);
    }
};

ToastTimer& build(Engine& engine) {
    Scene& survivors = engine.dontDestroyOnLoadScene();
    GameObject& root = ui::canvas(survivors, ScreenToast::kObjectName, 1000);
    engine.DontDestroyOnLoad(root);
    GameObject& plate = ui::rect(survivors, root.transform(), "ToastPlate", {0.5f, 0.f}, {0.f, 70.f},
                                 {640.f, kRowHeight});
    // A toast only tells: presses go through to what lies below it.
    ui::image(plate, art::uiSprite("panel"), Color{0.05f, 0.07f, 0.08f, 0.92f}).raycastTarget = false;
    GameObject& text = ui::fill(survivors, plate.transform(), "ToastText", 10);
    Text& line = ui::text(text, "", 24, Color::white);
    line.bestFit = true;
    line.bestFitMin = 14;
    auto& timer = root.addComponent<ToastTimer>();
    timer.plate = &plate;
    timer.line = &line;
    plate.setActive(false);
    return timer;
}

}  // namespace

ScreenToast& ScreenToast::of(Engine& engine) {
    ScreenToast& t = engine.state<ScreenToast>();
    t.engine_ = &engine;
    return t;
}

void ScreenToast::show(const std::string& text, float seconds) {
    if (!engine_) return;
    ToastTimer* timer = nullptr;
    if (GameObject* root = engine_->find(kObjectName)) timer = root->getComponent<ToastTimer>();
    if (!timer) timer = &build(*engine_);
    timer->line->text = text;
    if (auto* rt = timer->plate->getComponent<RectTransform>()) {
        const float oneRow = static_cast<float>(text.size()) * kCharWidth + kPadding;
        rt->sizeDelta = oneRow <= kMaxWidth ? glm::vec2{std::max(kMinWidth, oneRow), kRowHeight}
                                            : glm::vec2{kMaxWidth, kTwoRowHeight};
    }
    timer->left = seconds > 0 ? seconds : 2.0f;
    timer->plate->setActive(true);
}

}  // namespace bs::scenes
