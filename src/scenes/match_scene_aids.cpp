// The match scene, part 5: aids for the player's aim.
//
//   "FineAim"          the fine-aim strip right of the table, under the spin
//                      icon and clear of the return trough and the chat
//                      button at any window shape (a world picture, so it
//                      keeps its place beside the table)
//   "FirstMatchHints"  on the HUD canvas: "HintAim", "HintPower", "HintSpin",
//                      each a plate with a line of text that a tap closes

#include <string>

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/match_scene_parts.h"
#include "shot/fine_aim_strip.h"
#include "shot/first_match_hints.h"

namespace bs::scenes {

namespace {

/// The strip stands right of the return trough, its top under the spin
/// icon, its foot well above the chat button even on a 21:9 screen.
constexpr glm::vec3 kFineAimPos{7.95f, -1.15f, -4.0f};
constexpr glm::vec2 kFineAimSize{1.2f, 2.5f};
constexpr int kFineAimOrder = 60;  // with the other shot controls

/// A hint plate in canvas units.
constexpr glm::vec2 kHintSize{400.0f, 84.0f};
constexpr float kHintGap = 10.0f;
/// World units from the spin icon's left edge to the table's outer rail,
/// over the return trough.
constexpr float kSpinHintStandOff = 1.1f;

void buildFineAim(Scene& scene) {
    GameObject& strip = scene.createObject("FineAim");
    strip.transform().setPosition(kFineAimPos);
    SpriteRenderer& r = strip.addComponent<SpriteRenderer>(art::uiSprite("fine_aim_0"));
    r.size = kFineAimSize;
    r.sortingOrder = kFineAimOrder;
    auto& fine = strip.addComponent<FineAimStrip>();
    for (int i = 0; i < 4; ++i) fine.frames.push_back(art::uiSprite("fine_aim_" + std::to_string(i)));
}

GameObject& buildHint(Scene& scene, Transform& parent, const std::string& name, const char* sprite,
                      const std::string& text, float textLeft, float textRight) {
    GameObject& hint = scene.createObject(name, &parent);
    hint.addComponent<RectTransform>().set({0.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, kHintSize);
    hint.addComponent<Image>(art::uiSprite(sprite));  // takes the tap that closes it
    hint.addComponent<Button>();

    GameObject& line = scene.createObject(name + "Text", &hint.transform());
    line.addComponent<RectTransform>().stretch(textLeft, 10.0f, textRight + 34.0f, 10.0f);
    Text& t = line.addComponent<Text>(text);
    t.fontSize = 24;
    t.bold = true;
    t.bestFit = true;
    t.alignment = TextAnchor::MiddleCenter;
    t.color = Color{1.0f, 1.0f, 1.0f, 1.0f};

    GameObject& cross = scene.createObject(name + "Close", &hint.transform());
    cross.addComponent<RectTransform>().set({1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {-textRight - 8.0f, -6.0f},
                                            {30.0f, 30.0f});
    Text& x = cross.addComponent<Text>("\u00D7");
    x.fontSize = 26;
    x.bold = true;
    x.alignment = TextAnchor::MiddleCenter;
    x.color = Color{0.95f, 0.76f, 0.31f, 1.0f};
    return hint;
}

void buildHints(Scene& scene) {
    GameObject* canvas = scene.find("HUDCanvas");
    if (!canvas) return;
    GameObject& root = scene.createObject("FirstMatchHints", &canvas->transform());
    root.addComponent<RectTransform>().stretch();
    auto& hints = root.addComponent<FirstMatchHints>();

    // The pointer of a side plate takes 24 of its 360 px. The aim hint lies
    // on the lower half of the cloth, clear of the cue ball and the rack.
    const float tip = kHintSize.x * 24.0f / 360.0f;
    GameObject& aim = buildHint(scene, root.transform(), "HintAim", "hint", "Drag on the table to aim", 16.0f, 16.0f);
    GameObject& power = buildHint(scene, root.transform(), "HintPower", "hint_left", "Pull down and let go to shoot",
                                  tip + 12.0f, 12.0f);
    GameObject& spin = buildHint(scene, root.transform(), "HintSpin", "hint_right", "Tap the ball for spin", 12.0f,
                                 tip + 12.0f);

    GameObject* table = nullptr;
    for (const char* name : {"Table", "TableSprite", "Felt"}) {
        if ((table = scene.find(name)) && table->getComponent<SpriteRenderer>()) break;
    }
    auto ref = [](GameObject* o) { return o ? o->ref() : Ref<GameObject>(); };
    hints.hints[FirstMatchHints::Aim] = {"Aim", aim.ref(), ref(table), {0.0f, -0.45f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    // The power hint stands by the lower bar, below the cue ball's line; the
    // spin hint points at the icon across the return trough.
    hints.hints[FirstMatchHints::Power] = {"Power", power.ref(), ref(scene.find("ShotPowerInd")), {1.0f, -0.75f},
                                           {0.0f, 0.5f}, {kHintGap, 0.0f}};
    hints.hints[FirstMatchHints::Spin] = {"Spin", spin.ref(), ref(scene.find("SpinIcon")), {-1.0f, 0.0f},
                                          {1.0f, 0.5f}, {-kHintGap, 0.0f}, {-kSpinHintStandOff, 0.0f}};
    // Held tall the bar lies across the foot of the screen and the icon sits
    // above the table: the power hint stands over the bar (right of the tray), the spin hint under
    // the icon past the trough, clear of the tray on the left.
    hints.hints[FirstMatchHints::Aim].hasTall = true;  // between the rack and the cue ball
    hints.hints[FirstMatchHints::Aim].tall = {{0.0f, -0.05f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    hints.hints[FirstMatchHints::Power].hasTall = true;
    hints.hints[FirstMatchHints::Power].tall = {{0.0f, 1.0f}, {0.42f, 0.0f}, {0.0f, kHintGap}, {0.0f, 0.0f}};
    hints.hints[FirstMatchHints::Spin].hasTall = true;
    hints.hints[FirstMatchHints::Spin].tall = {{1.0f, -1.0f}, {0.3f, 1.0f}, {0.0f, -kHintGap}, {-kSpinHintStandOff, 0.0f}};
}

}  // namespace

void buildMatchAids(Scene& scene) {
    buildFineAim(scene);
    buildHints(scene);
}

}  // namespace bs::scenes
