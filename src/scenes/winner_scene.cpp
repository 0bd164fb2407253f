#include "scenes/winner_scene.h"

#include <string>

#include "hud/winner_controller_script.h"
#include "match/seat_names.h"
#include "platform/engine/animation_clip.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"

namespace bs::scenes {

namespace {

const Color kGold{1.0f, 0.86f, 0.3f, 1.0f};

AnimationClip liftClip() {
    AnimationClip c;
    c.name = "WinnerOpponentAnimation";
    c.length = 0.6f;
    c.loop = false;
    Track t;
    t.path = "";
    t.property = AnimProperty::LocalScale;
    t.keys = {Keyframe{0.0f, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), Interp::Ease},
              Keyframe{0.3f, glm::vec4(1.12f, 1.12f, 1.12f, 0.0f), Interp::Ease},
              Keyframe{0.6f, glm::vec4(1.06f, 1.06f, 1.06f, 0.0f), Interp::Ease}};
    c.tracks.push_back(std::move(t));
    return c;
}

struct Panel {
    GameObject* root;
    Text* name;
    Text* stats;
};

Panel buildSidePanel(Scene& scene, Transform& canvas, int side, const char* prefix, const char* namePrefix) {
    const float x = side == 1 ? -250.0f : 250.0f;
    GameObject& root = ui::rect(scene, canvas, std::string(prefix) + "Panel", {0.5f, 0.5f}, {x, -10.0f}, {380.0f, 300.0f});
    ui::image(root, art::uiSprite("panel"), Color{0.16f, 0.22f, 0.28f, 0.95f});
    GameObject& frame = ui::rect(scene, root.transform(), std::string(prefix) + "Frame", {0.5f, 1.0f}, {0.0f, -80.0f},
                                 {120.0f, 120.0f});
    ui::image(frame, art::uiSprite("avatar_frame"));
    GameObject& avatar = ui::rect(scene, root.transform(), std::string(prefix) + "Image", {0.5f, 1.0f}, {0.0f, -80.0f},
                                  {96.0f, 96.0f});
    Image& pic = ui::image(avatar, art::avatarSprite(side - 1));
    if (side == 2) pic.color = Color{1.0f, 0.0f, 0.0f, 1.0f};
    GameObject& name = ui::rect(scene, root.transform(), std::string(namePrefix) + "Name", {0.5f, 1.0f},
                                {0.0f, -175.0f}, {340.0f, 44.0f});
    Text& n = ui::text(name, "", 32, Color::white, TextAnchor::MiddleCenter, true);
    GameObject& stats = ui::rect(scene, root.transform(), std::string(namePrefix) + "Stats", {0.5f, 1.0f},
                                 {0.0f, -230.0f}, {340.0f, 40.0f});
    Text& st = ui::text(stats, "", 26, Color{0.8f, 0.9f, 0.85f, 1.0f});
    root.addComponent<Animator>().addClip(liftClip());
    return {&root, &n, &st};
}

}  // namespace

void buildWinnerScene(Scene& scene) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    Camera& camera = cam.addComponent<Camera>();
    camera.backgroundColor = Color{0.08f, 0.09f, 0.11f, 1.0f};
    cam.transform().setPosition(glm::vec3(0.0f, 0.0f, -10.0f));

    GameObject& canvasObject = ui::canvas(scene, "WinnerCanvas", 10);
    Transform& canvas = canvasObject.transform();
    GameObject& title = ui::rect(scene, canvas, "WinnerTitle", {0.5f, 1.0f}, {0.0f, -80.0f}, {900.0f, 80.0f});
    Text& titleText = ui::text(title, "", 60, kGold, TextAnchor::MiddleCenter, true);
    GameObject& reason = ui::rect(scene, canvas, "WinnerReason", {0.5f, 1.0f}, {0.0f, -150.0f}, {1000.0f, 44.0f});
    Text& reasonText = ui::text(reason, "", 30, Color::white);

    const Panel me = buildSidePanel(scene, canvas, 1, "My", "My");
    const Panel other = buildSidePanel(scene, canvas, 2, "Opponent", "Oppo");

    GameObject& controllerObject = scene.createObject("WinnerController");
    auto& win = controllerObject.addComponent<AudioSource>();
    win.clip = art::sound("game_over");
    auto& lose = controllerObject.addComponent<AudioSource>();
    lose.clip = art::sound("foul");
    auto& controller = controllerObject.addComponent<WinnerControllerScript>();
    WinnerControllerScript* c = &controller;
    controller.myObject = me.root->ref();
    controller.opponentObject = other.root->ref();
    controller.myName = Ref<Text>::from(me.name);
    controller.oppoText = Ref<Text>::from(other.name);
    controller.myStats = Ref<Text>::from(me.stats);
    controller.oppoStats = Ref<Text>::from(other.stats);
    controller.titleText = Ref<Text>::from(&titleText);
    controller.reasonText = Ref<Text>::from(&reasonText);

    Button& again = ui::button(scene, canvas, "ButtonPlayAgain", "Play again", {0.5f, 0.0f}, {-150.0f, 80.0f},
                               {260.0f, 76.0f}, [c] { c->playAgain(); });
    ui::button(scene, canvas, "ButtonMenu", "Menu", {0.5f, 0.0f}, {150.0f, 80.0f}, {260.0f, 76.0f},
               [c] { c->loadMenuScene(); }, Color{0.85f, 0.95f, 1.0f, 1.0f});
    controller.rematchButton = again.gameObject().ref();
}

}  // namespace bs::scenes
