// The match scene, part 4: what tells the players how the match stands and
// lets them step out of it. Built after the HUD (part 3), on its canvas:
//   "CallPocketPrompt"          "Call Pocket", shown with the pocket buttons
//   "TurnLabel1", "TurnLabel2"  whose turn it is, under the running clock
//   "PauseButton"               bottom left, the chat button's mirror: opens the pause menu
//   "PauseCanvas"               the pause menu above everything:
//     "PauseMenu"               Resume, Sound, Music, Leave match
//     "LeaveConfirm"            "Leave match?" Yes / No
//   "MatchMusic"                the quiet music loop under the match
// It also gives the group message ("BallsTypeMessage") its painter, so two
// players on one device are named in it.

#include <string>

#include "hud/change_balls_message_text.h"
#include "hud/game_controller_script.h"
#include "hud/pause_menu.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/button_looks.h"
#include "scenes/match_scene_parts.h"
#include "scenes/ui_builder.h"

namespace bs::scenes {

namespace {

const Color kGold{1.0f, 0.86f, 0.3f, 1.0f};

/// A touch target's side in canvas units: 42 px on the smallest screen the
/// canvas is laid out for (640×360 draws a canvas unit at half a pixel).
constexpr float kTouch = 84.0f;
/// The pause button's centre from the screen's bottom-left corner.
constexpr float kCorner = 58.0f;

GameObject* findAny(const Scene& scene, std::string_view name) {
    for (GameObject* o : scene.allObjects())
        if (o->name() == name) return o;
    return nullptr;
}

void buildTurnMarks(Scene& scene, Transform& canvas) {
    GameObject& prompt = ui::rect(scene, canvas, "CallPocketPrompt", {0.5f, 1.0f}, {0.0f, -196.0f}, {420.0f, 56.0f});
    Text& p = ui::text(prompt, "Call Pocket", 34, kGold, TextAnchor::MiddleCenter, true);
    p.raycastTarget = false;
    prompt.setActive(false);  // the HUD shows it with the pocket buttons

    for (int side = 1; side <= 2; ++side) {
        const bool left = side == 1;
        const glm::vec2 anchor = left ? glm::vec2(0.0f, 1.0f) : glm::vec2(1.0f, 1.0f);
        GameObject& label = ui::rect(scene, canvas, "TurnLabel" + std::to_string(side), anchor,
                                     {(left ? 1.0f : -1.0f) * 124.0f, -80.0f}, {230.0f, 28.0f},
                                     left ? glm::vec2(0.0f, 0.5f) : glm::vec2(1.0f, 0.5f));
        Text& t = ui::text(label, "", 20, Color{0.55f, 0.95f, 0.6f, 1.0f},
                           left ? TextAnchor::MiddleLeft : TextAnchor::MiddleRight, true);
        t.raycastTarget = false;
        label.setActive(false);
    }
}

void buildPauseMenu(Scene& scene, Transform& hudCanvas) {
    GameObject& canvasObject = ui::canvas(scene, "PauseCanvas", 40);
    GameObject& music = scene.createObject("MatchMusic");
    AudioSource& loop = music.addComponent<AudioSource>();
    loop.clip = art::sound("match_music");
    loop.loop = true;
    loop.music = true;
    loop.volume = 0.18f;

    auto& menu = canvasObject.addComponent<PauseMenu>();
    PauseMenu* m = &menu;
    menu.music = Ref<AudioSource>::from(&loop);

    // In the bottom-left corner, clear of the tray over the table and of the
    // power bar (beside the table held wide, across its foot held tall).
    ui::button(scene, hudCanvas, "PauseButton", "II", {0.0f, 0.0f}, {kCorner, kCorner}, {kTouch, kTouch},
               [m] { m->open(); }, ui::kButtonShade);

    GameObject& panel = ui::fill(scene, canvasObject.transform(), "PauseMenu");
    ui::image(panel, Sprite{}, Color{0.0f, 0.0f, 0.0f, 0.6f});  // takes every press while open
    // Four finger-sized rows; the whole box fits the shortest canvas (12:5).
    GameObject& box = ui::rect(scene, panel.transform(), "PausePanel", {0.5f, 0.5f}, {0.0f, 0.0f}, {460.0f, 500.0f});
    ui::image(box, art::uiSprite("panel"), Color{0.16f, 0.22f, 0.28f, 0.97f});
    GameObject& title = ui::rect(scene, box.transform(), "PauseTitle", {0.5f, 1.0f}, {0.0f, -46.0f}, {400.0f, 50.0f});
    ui::text(title, "Paused", 38, kGold, TextAnchor::MiddleCenter, true);
    ui::button(scene, box.transform(), "ButtonResume", "Resume", {0.5f, 1.0f}, {0.0f, -130.0f}, {340.0f, kTouch},
               [m] { m->resume(); }, ui::kButtonShade);
    Button& sound = ui::button(scene, box.transform(), "ButtonSound", "Sound: on", {0.5f, 1.0f}, {0.0f, -224.0f},
                               {340.0f, kTouch}, [m] { m->toggleSound(); }, ui::kButtonShadeQuiet);
    Button& musicButton = ui::button(scene, box.transform(), "ButtonMusic", "Music: on", {0.5f, 1.0f},
                                     {0.0f, -318.0f}, {340.0f, kTouch}, [m] { m->toggleMusic(); },
                                     ui::kButtonShadeQuiet);
    ui::dangerous(ui::button(scene, box.transform(), "ButtonLeave", "Leave match", {0.5f, 1.0f}, {0.0f, -420.0f},
                             {340.0f, kTouch}, [m] { m->askLeave(); }));
    auto labelOf = [](Button& b) {
        GameObject* t = b.gameObject().transform().childCount() > 0 ? &b.gameObject().transform().child(0)->gameObject()
                                                                     : nullptr;
        return Ref<Text>::from(t ? t->getComponent<Text>() : nullptr);
    };
    menu.soundLabel = labelOf(sound);
    menu.musicLabel = labelOf(musicButton);

    GameObject& confirm = ui::fill(scene, canvasObject.transform(), "LeaveConfirm");
    ui::image(confirm, Sprite{}, Color{0.0f, 0.0f, 0.0f, 0.5f});
    GameObject& cbox = ui::rect(scene, confirm.transform(), "LeavePanel", {0.5f, 0.5f}, {0.0f, 0.0f}, {480.0f, 240.0f});
    ui::image(cbox, art::uiSprite("panel"), Color{0.2f, 0.16f, 0.16f, 0.98f});
    GameObject& q = ui::rect(scene, cbox.transform(), "LeaveQuestion", {0.5f, 1.0f}, {0.0f, -64.0f}, {440.0f, 60.0f});
    ui::text(q, "Leave match?", 36, Color::white, TextAnchor::MiddleCenter, true);
    ui::dangerous(ui::button(scene, cbox.transform(), "ButtonLeaveYes", "Leave", {0.5f, 0.0f}, {-105.0f, 68.0f},
                             {190.0f, kTouch}, [m] { m->leaveMatch(); }));
    ui::button(scene, cbox.transform(), "ButtonLeaveNo", "Stay", {0.5f, 0.0f}, {105.0f, 68.0f}, {190.0f, kTouch},
               [m] { m->cancelLeave(); }, ui::kButtonShade);

    menu.panel = panel.ref();
    menu.confirmPanel = confirm.ref();
}

}  // namespace

void buildMatchPlay(Scene& scene) {
    GameObject* hud = scene.find("HUDCanvas");
    if (!hud) return;
    buildTurnMarks(scene, hud->transform());
    // The HUD keeps these hidden until needed, so it is handed them here.
    if (GameObject* g = scene.find("GameController")) {
        if (auto* controller = g->getComponent<GameControllerScript>()) {
            auto textOf = [&scene](const char* name) {
                GameObject* o = findAny(scene, name);
                return Ref<Text>::from(o ? o->getComponent<Text>() : nullptr);
            };
            controller->callPocketPrompt = textOf("CallPocketPrompt");
            controller->turnLabel1 = textOf("TurnLabel1");
            controller->turnLabel2 = textOf("TurnLabel2");
        }
    }
    buildPauseMenu(scene, hud->transform());
    if (GameObject* msg = findAny(scene, "BallsTypeMessage")) {
        if (auto* change = msg->getComponent<ChangeBallsMessageText>())
            change->picture = [](bool solids, const std::string& words) { return art::ballsMessageSprite(solids, words); };
    }
}

}  // namespace bs::scenes
