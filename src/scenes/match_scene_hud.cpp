// The match scene, part 3: the HUD and the shot controls.
//
// Screen-space UI on the canvas "HUDCanvas" (laid out for 1280×720, anchored
// to the screen's edges so it reads at other sizes):
//   "Avatar1", "AvatarClock1", "Name1"    top left: the local player / player 1
//   "Avatar2", "AvatarClock2", "Name2"    top right: the opponent / player 2
//   "PrizeText"                           top centre: the prize ("Practice" offline)
//   "MessageBubble" / "BubbleText"        the announcements ("ShowBubble", "HideBubble")
//   "BallsTypeMessage"                    the group message ("BallsMessageAnimation")
//   "YouWonMessage"                       the win/lose banner ("YouWinMessageAnimation",
//                                         ending in loadWinnerScene); hidden until the end
//   "ChatButton"                          the in-match chat button
//   "HUDFPS"                              the frame-rate label, bottom left beside the
//                                         pause button (match_scene_play.cpp)
// None of the pictures above takes pointer presses, so a touch on the table
// under the bubble still aims.
//
// World-space controls (their drags are measured in world units):
//   "ShotPowerRoot"  the power control, left of the table; its animator slides it
//                    in ("MakeVisible") and out ("ShotPowerAnimation")
//     "ShotPowerInd"      the bar that takes the press, with the ShotPowerScript
//     "ShotColorIndicator" the strip that brightens with the pull
//     "PowerHandle"       the handle that follows the finger
//     "PowerEnd"          the full-pull mark
//   "SpinIcon"       the small cue-ball icon (CueSpinShow), right of the table
//     "SpinIconDot"  its spin dot
//   "SpinBackground" the dark cover behind the large spin ball; while shown it
//                    takes every press that misses the ball
//   "cueSpinBallBig" the large spin ball (SpinController), parked off the view
//                    while closed ("CueSpinFade" / "CueSpinFadeOut")
//     "SpinBigDot"   its aim dot
//   "callPocket" ×6  the pocket call buttons at the pockets (hidden until asked)
//   "calledPocket1".."calledPocket6"  the called-pocket markers
//   "BallHand"       the ball-in-hand marker
//   "WhiteBallLimits" the area the cue ball may be placed in before the break
//   "PotedBallsGUI"  the potted-balls tray, above the table
//   "GameController" the GameControllerScript with the clock's ticking sound
// The camera ("Main Camera", from the table part) gets CameraAdjustSize, the
// table picture SetTableTexture.

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

#include "match/match_state.h"
#include "hud/ball_ui_controller.h"
#include "hud/camera_adjust_size.h"
#include "hud/change_balls_message_text.h"
#include "hud/game_controller_script.h"
#include "hud/hud_shape_layout.h"
#include "hud/hudfps.h"
#include "hud/potted_balls_tray.h"
#include "hud/set_table_texture.h"
#include "hud/you_win_message_change_sprite.h"
#include "platform/engine/animation_clip.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "shot/call_pocket_button_controller.h"
#include "shot/cue_spin_background_controller.h"
#include "shot/cue_spin_show.h"
#include "shot/shot_power_script.h"
#include "shot/spin_controller.h"

namespace bs::scenes {

namespace {

// ---- Layout (world units unless said otherwise) ---------------------------------

/// The controls sit in front of the table and the balls (the camera is at
/// z = -10 looking along +z): nearer means smaller z.
constexpr float kControlZ = -4.0f;
constexpr float kSpinCoverZ = -5.0f;
constexpr float kSpinBallZ = -5.5f;
constexpr float kMarkerZ = -1.0f;

/// Drawing order: table < balls < cue < aiming lines < markers < controls.
constexpr int kLimitsOrder = 5;  // on the cloth, under the balls
constexpr int kMarkerOrder = 50;
constexpr int kControlOrder = 60;
constexpr int kSpinCoverOrder = 80;
constexpr int kSpinBallOrder = 90;

/// Power control: a bar left of the table, pulled down from its top.
constexpr float kPowerX = -7.55f;
constexpr float kPowerRestY = 1.9f;
constexpr float kPowerEndY = -2.9f;
constexpr float kPowerBarWidth = 1.0f;
/// The bar picture's dark channel, as shares of the bar: 14 px of its 420 px
/// length at each end, 36 of its 64 px width.
constexpr float kPowerChannelInset = 14.0f / 420.0f;
constexpr float kPowerChannelWidth = 36.0f / 64.0f;
/// Where the control waits while hidden (off the left edge of the view).
constexpr float kPowerHiddenX = -11.5f;

/// Spin icon right of the table (beside the return trough), the large ball
/// in the middle of the view.
constexpr glm::vec3 kSpinIconPos{7.95f, 1.1f, kControlZ};
constexpr float kSpinIconScale = 0.32f;
constexpr float kSpinBallSize = 4.0f;  // diameter; the dot may go 1.65 from the centre
constexpr float kSpinDotSize = 0.55f;
constexpr glm::vec3 kSpinBallPos{0.0f, -0.65f, kSpinBallZ};
/// Where closed controls wait, far right of anything the camera shows.
constexpr float kParkedX = 100.0f;

/// The tray lies in the band above the table.
constexpr glm::vec3 kTrayPos{0.0f, 3.42f, -1.0f};
constexpr float kTrayBallSize = 0.44f;

/// A pocket call button is a finger's width on the smallest screen (about
/// 35 px a unit at 640×360); the called-pocket marker fits the hole.
constexpr float kPocketButtonSize = 1.25f;
constexpr float kPocketMarkerSize = 0.95f;

/// Held tall, the prize plate's row under the names (canvas units from the top).
constexpr float kPrizeRowTall = 152.0f;
constexpr float kBallHandSize = 0.95f;

// ---- Animation clips ---------------------------------------------------------

Keyframe key(float t, glm::vec4 v, Interp i = Interp::Ease) { return Keyframe{t, v, i}; }
glm::vec4 scalar(float x) { return glm::vec4(x, 0.0f, 0.0f, 0.0f); }
glm::vec4 scale3(float s) { return glm::vec4(s, s, s, 0.0f); }

AnimationClip clip(std::string name, float length, std::vector<Track> tracks,
                   std::vector<ClipEvent> events = {}) {
    AnimationClip c;
    c.name = std::move(name);
    c.length = length;
    c.loop = false;
    c.tracks = std::move(tracks);
    c.events = std::move(events);
    return c;
}

Track track(std::string path, AnimProperty p, std::vector<Keyframe> keys) {
    Track t;
    t.path = std::move(path);
    t.property = p;
    t.keys = std::move(keys);
    return t;
}

// ---- Object helpers ----------------------------------------------------------

/// A UI rect under `parent`, pinned at `anchor` of the parent rect.
GameObject& uiRect(Scene& scene, std::string name, Transform& parent, glm::vec2 anchor, glm::vec2 pos,
                   glm::vec2 size, glm::vec2 pivot = {0.5f, 0.5f}) {
    GameObject& o = scene.createObject(std::move(name), &parent);
    o.addComponent<RectTransform>().set(anchor, anchor, pivot, pos, size);
    return o;
}

/// A UI picture that lets presses through to what lies under it.
Image& decorImage(GameObject& o, Sprite sprite, Color color = Color::white) {
    Image& image = o.addComponent<Image>(std::move(sprite));
    image.color = color;
    image.raycastTarget = false;
    return image;
}

Text& label(GameObject& o, std::string text, int fontSize, TextAnchor alignment, bool bold = false) {
    Text& t = o.addComponent<Text>(std::move(text));
    t.fontSize = fontSize;
    t.alignment = alignment;
    t.bold = bold;
    t.bestFit = true;
    return t;
}

GameObject& worldSprite(Scene& scene, std::string name, Transform* parent, glm::vec3 worldPos, Sprite sprite,
                        glm::vec2 size, int order, Color color = Color::white) {
    GameObject& o = scene.createObject(std::move(name), parent);
    o.transform().setPosition(worldPos);
    SpriteRenderer& r = o.addComponent<SpriteRenderer>(std::move(sprite));
    r.size = size;
    r.sortingOrder = order;
    r.color = color;
    return o;
}

// ---- Parts of the HUD ---------------------------------------------------------

void buildPlayerPanel(Scene& scene, Transform& canvas, int player) {
    const bool left = player == 1;
    const glm::vec2 anchor = left ? glm::vec2(0.0f, 1.0f) : glm::vec2(1.0f, 1.0f);
    const float side = left ? 1.0f : -1.0f;
    const std::string n = std::to_string(player);

    GameObject& frame = uiRect(scene, "AvatarFrame" + n, canvas, anchor, {side * 62.0f, -62.0f}, {104.0f, 104.0f});
    decorImage(frame, art::uiSprite("avatar_frame"));
    GameObject& avatar = uiRect(scene, "Avatar" + n, canvas, anchor, {side * 62.0f, -62.0f}, {84.0f, 84.0f});
    decorImage(avatar, art::avatarSprite(player - 1));

    GameObject& clockObject = uiRect(scene, "AvatarClock" + n, canvas, anchor, {side * 62.0f, -62.0f}, {112.0f, 112.0f});
    Image& clock = decorImage(clockObject, art::uiSprite("clock_ring"), Color{0.30f, 0.92f, 0.40f, 1.0f});
    clock.type = ImageType::Filled;
    clock.fillMethod = FillMethod::Radial360;
    clock.fillOrigin = 2;  // from the top
    clock.fillClockwise = false;
    clock.fillAmount = 1.0f;

    // The name fills its half of the top edge between the avatar and the
    // prize plate in the middle, so neither covers it on a narrow screen.
    GameObject& name = uiRect(scene, "Name" + n, canvas, anchor, {side * 124.0f, -44.0f}, {230.0f, 40.0f},
                              left ? glm::vec2(0.0f, 0.5f) : glm::vec2(1.0f, 0.5f));
    name.getComponent<RectTransform>()->set(left ? glm::vec2(0.0f, 1.0f) : glm::vec2(0.5f, 1.0f),
                                            left ? glm::vec2(0.5f, 1.0f) : glm::vec2(1.0f, 1.0f), {0.5f, 0.5f},
                                            {side * (124.0f - 142.0f) * 0.5f, -44.0f}, {-(124.0f + 142.0f), 40.0f});
    label(name, left ? "Player 1" : "Player 2", 26, left ? TextAnchor::MiddleLeft : TextAnchor::MiddleRight, true);
}

void buildBubble(Scene& scene, Transform& canvas) {
    GameObject& bubble = uiRect(scene, "MessageBubble", canvas, {0.5f, 1.0f}, {0.0f, -196.0f}, {560.0f, 78.0f});
    decorImage(bubble, art::uiSprite("bubble"), Color{1.0f, 1.0f, 1.0f, 0.0f});
    GameObject& text = scene.createObject("BubbleText", &bubble.transform());
    text.addComponent<RectTransform>().stretch(24.0f, 8.0f, 24.0f, 8.0f);
    Text& t = label(text, "", 26, TextAnchor::MiddleCenter, true);
    t.color = Color{0.12f, 0.12f, 0.16f, 0.0f};

    Animator& anim = bubble.addComponent<Animator>();
    anim.addClip(clip("ShowBubble", 0.25f,
                      {track("", AnimProperty::ColorAlpha, {key(0.0f, scalar(0.0f)), key(0.2f, scalar(1.0f))}),
                       track("BubbleText", AnimProperty::ColorAlpha, {key(0.0f, scalar(0.0f)), key(0.2f, scalar(1.0f))}),
                       track("", AnimProperty::LocalScale, {key(0.0f, scale3(0.85f)), key(0.25f, scale3(1.0f))})}));
    anim.addClip(clip("HideBubble", 0.25f,
                      {track("", AnimProperty::ColorAlpha, {key(0.0f, scalar(1.0f)), key(0.25f, scalar(0.0f))}),
                       track("BubbleText", AnimProperty::ColorAlpha, {key(0.0f, scalar(1.0f)), key(0.25f, scalar(0.0f))})}));
}

void buildBanner(Scene& scene, Transform& canvas) {
    // Across the screen less a margin; the picture keeps its shape inside, so
    // it is 640 wide where there is room and narrower on a tall phone.
    GameObject& banner = uiRect(scene, "YouWonMessage", canvas, {0.5f, 0.5f}, {0.0f, 40.0f}, {640.0f, 220.0f});
    banner.getComponent<RectTransform>()->set({0.0f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 40.0f}, {-40.0f, 640.0f * 240.0f / 900.0f});
    Image& image = banner.addComponent<Image>(art::uiSprite("banner_win"));
    image.preserveAspect = true;  // blocks the table while the game ends
    auto& change = banner.addComponent<YouWinMessageChangeSprite>();
    change.other = art::uiSprite("banner_lose");
    Animator& anim = banner.addComponent<Animator>();
    anim.addClip(clip("YouWinMessageAnimation", 3.0f,
                      {track("", AnimProperty::LocalScale,
                             {key(0.0f, scale3(0.2f)), key(0.35f, scale3(1.08f)), key(0.5f, scale3(1.0f)),
                              key(3.0f, scale3(1.0f))}),
                       track("", AnimProperty::ColorAlpha, {key(0.0f, scalar(0.0f)), key(0.3f, scalar(1.0f))})},
                      {ClipEvent{3.0f, "loadWinnerScene"}}));
    banner.setActive(false);
}

void buildBallsTypeMessage(Scene& scene, Transform& canvas, PottedBallsTray& tray) {
    GameObject& msg = uiRect(scene, "BallsTypeMessage", canvas, {0.5f, 0.5f}, {0.0f, 120.0f}, {460.0f, 110.0f});
    decorImage(msg, art::uiSprite("stripes_message"), Color{1.0f, 1.0f, 1.0f, 0.0f}).preserveAspect = true;
    auto& change = msg.addComponent<ChangeBallsMessageText>();
    change.other = art::uiSprite("solids_message");
    Animator& anim = msg.addComponent<Animator>();
    anim.addClip(clip("BallsMessageAnimation", 2.6f,
                      {track("", AnimProperty::ColorAlpha,
                             {key(0.0f, scalar(0.0f)), key(0.3f, scalar(1.0f)), key(2.2f, scalar(1.0f)),
                              key(2.6f, scalar(0.0f))}),
                       track("", AnimProperty::LocalScale, {key(0.0f, scale3(0.7f)), key(0.3f, scale3(1.0f))})}));
    msg.setActive(false);
    tray.ballsTypeMessage = msg.ref();
}

void buildCanvas(Scene& scene, PottedBallsTray& tray) {
    GameObject& canvasObject = scene.createObject("HUDCanvas");
    Canvas& canvas = canvasObject.addComponent<Canvas>();
    canvas.sortingOrder = 10;
    Transform& root = canvasObject.transform();

    buildPlayerPanel(scene, root, 1);
    buildPlayerPanel(scene, root, 2);

    GameObject& prizePanel = uiRect(scene, "PrizePanel", root, {0.5f, 1.0f}, {0.0f, -34.0f}, {260.0f, 52.0f});
    // A plate painted at its own shape: the square "panel" squeezed to 5:1
    // bent its round corners into flat ovals.
    decorImage(prizePanel, art::uiSprite("prize_panel"), Color{1.0f, 1.0f, 1.0f, 0.85f});
    GameObject& prize = uiRect(scene, "PrizeText", root, {0.5f, 1.0f}, {0.0f, -34.0f}, {240.0f, 44.0f});
    label(prize, "", 28, TextAnchor::MiddleCenter, true).color = Color{1.0f, 0.86f, 0.3f, 1.0f};

    buildBubble(scene, root);
    buildBallsTypeMessage(scene, root, tray);

    // Held tall the table runs up the screen under the top bar, the spin
    // icon and fine-aim strip across its top: the names take their whole
    // halves of the bar, the prize plate a second row, and the bubble goes
    // onto the cloth between the rack and the cue ball.
    auto& shape = canvasObject.addComponent<HudShapeLayout>();
    using Place = HudShapeLayout::Place;
    const float nameLeft = 124.0f, nameGap = 40.0f;
    shape.add(*scene.find("Name1")->getComponent<RectTransform>(),
              Place{{0.0f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {(nameLeft - nameGap) * 0.5f, -44.0f},
                    {-(nameLeft + nameGap), 40.0f}});
    shape.add(*scene.find("Name2")->getComponent<RectTransform>(),
              Place{{0.5f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {-(nameLeft - nameGap) * 0.5f, -44.0f},
                    {-(nameLeft + nameGap), 40.0f}});
    shape.add(*prizePanel.getComponent<RectTransform>(),
              Place{{0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {0.0f, -kPrizeRowTall}, {260.0f, 52.0f}});
    shape.add(*prize.getComponent<RectTransform>(),
              Place{{0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {0.0f, -kPrizeRowTall}, {240.0f, 44.0f}});
    shape.add(*scene.find("MessageBubble")->getComponent<RectTransform>(),
              Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 20.0f}, {560.0f, 78.0f}});

    GameObject& chat = uiRect(scene, "ChatButton", root, {1.0f, 0.0f}, {-56.0f, 56.0f}, {80.0f, 80.0f});
    chat.addComponent<Image>(art::uiSprite("button"));
    chat.addComponent<Button>();
    GameObject& chatLabel = scene.createObject("ChatButtonText", &chat.transform());
    chatLabel.addComponent<RectTransform>().stretch();
    label(chatLabel, "Chat", 20, TextAnchor::MiddleCenter, true).color = Color{0.1f, 0.1f, 0.1f, 1.0f};

    // Right of the pause button, which has the corner.
    GameObject& fps = uiRect(scene, "HUDFPS", root, {0.0f, 0.0f}, {112.0f, 10.0f}, {170.0f, 28.0f}, {0.0f, 0.0f});
    label(fps, "", 18, TextAnchor::LowerLeft);
    fps.addComponent<HUDFPS>();

    buildBanner(scene, root);
}

GameObject& buildPowerControl(Scene& scene) {
    GameObject& root = scene.createObject("ShotPowerRoot");
    root.transform().setPosition(glm::vec3(kPowerX, 0.0f, kControlZ));
    const float barCentreY = (kPowerRestY + kPowerEndY) * 0.5f;
    const float barLength = kPowerRestY - kPowerEndY + 0.9f;

    // The bar takes the press anywhere along its length.
    GameObject& bar = worldSprite(scene, "ShotPowerInd", &root.transform(), glm::vec3(kPowerX, barCentreY, kControlZ),
                                  art::uiSprite("power_bar"), {kPowerBarWidth, barLength}, kControlOrder);
    // The strip fills the bar's dark channel. Its picture hangs from its top
    // edge (pivot at the top), so it is placed at the channel's head.
    const float channelInsetY = barLength * kPowerChannelInset;
    const float channelTopY = barCentreY + barLength * 0.5f - channelInsetY;
    GameObject& indicator =
        worldSprite(scene, "ShotColorIndicator", &root.transform(),
                    glm::vec3(kPowerX, channelTopY, kControlZ - 0.01f), art::uiSprite("power_fill"),
                    {kPowerBarWidth * kPowerChannelWidth, barLength - 2.0f * channelInsetY}, kControlOrder + 1,
                    Color{80.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f});
    GameObject& handle =
        worldSprite(scene, "PowerHandle", &root.transform(), glm::vec3(kPowerX, kPowerRestY, kControlZ - 0.02f),
                    art::uiSprite("power_handle"), {kPowerBarWidth * 1.25f, 0.55f}, kControlOrder + 2);
    GameObject& end = scene.createObject("PowerEnd", &root.transform());
    end.transform().setPosition(glm::vec3(kPowerX, kPowerEndY, kControlZ));

    auto& power = bar.addComponent<ShotPowerScript>();
    power.shotColorIndicator = indicator.ref();
    power.posEnd = end.ref();
    power.cue = handle.ref();
    power.mainObject = root.ref();
    if (GameObject* cue = scene.find("Cue")) power.cueMain = cue->ref();
    if (GameObject* moveTo = scene.find("Cue/CueMoveTo")) power.cueMainMoveTo = moveTo->ref();

    // Shown and hidden by sliding in from / out to the left edge of the view.
    Animator& anim = root.addComponent<Animator>();
    anim.addClip(clip("MakeVisible", 0.3f,
                      {track("", AnimProperty::LocalPosition,
                             {key(0.0f, glm::vec4(kPowerHiddenX, 0.0f, kControlZ, 0.0f)),
                              key(0.3f, glm::vec4(kPowerX, 0.0f, kControlZ, 0.0f))})}));
    anim.addClip(clip("ShotPowerAnimation", 0.3f,
                      {track("", AnimProperty::LocalPosition,
                             {key(0.0f, glm::vec4(kPowerX, 0.0f, kControlZ, 0.0f)),
                              key(0.3f, glm::vec4(kPowerHiddenX, 0.0f, kControlZ, 0.0f))})}));
    return bar;
}

void buildSpinControls(Scene& scene) {
    const Sprite ball = art::uiSprite("spin_ball");
    const Sprite dot = art::uiSprite("spin_dot");

    // The small icon is the large ball at a smaller scale, so the dot's local
    // offset means the same on both.
    GameObject& icon = worldSprite(scene, "SpinIcon", nullptr, kSpinIconPos, ball, {kSpinBallSize, kSpinBallSize},
                                   kControlOrder);
    icon.transform().setLocalScale(glm::vec3(kSpinIconScale));
    GameObject& iconDot = worldSprite(scene, "SpinIconDot", &icon.transform(), kSpinIconPos + glm::vec3(0, 0, -0.01f),
                                      dot, {kSpinDotSize, kSpinDotSize}, kControlOrder + 1);

    // The dark cover over the whole view catches presses while the ball is
    // open. Closed, the cover and the ball wait far off the view, where no
    // press can reach them.
    const glm::vec3 coverShown(0.0f, 0.0f, kSpinCoverZ);
    const glm::vec3 coverHidden(kParkedX, 0.0f, kSpinCoverZ);
    GameObject& cover = worldSprite(scene, "SpinBackground", nullptr, coverHidden, art::uiSprite("white"),
                                    {24.0f, 14.0f}, kSpinCoverOrder, Color{0.0f, 0.0f, 0.0f, 0.0f});
    // The cover's own picture takes the presses (a physics collider would be
    // picked before the large ball's picture and swallow its presses too).
    cover.addComponent<CueSpinBackgroundController>();
    Animator& coverAnim = cover.addComponent<Animator>();
    coverAnim.addClip(clip("ChangeAlpha", 0.2f,
                           {track("", AnimProperty::LocalPosition, {key(0.0f, glm::vec4(coverShown, 0.0f), Interp::Step)}),
                            track("", AnimProperty::ColorAlpha, {key(0.0f, scalar(0.0f)), key(0.2f, scalar(0.6f))})},
                           {ClipEvent{0.0f, "enableCollider"}}));
    coverAnim.addClip(clip("ChangeAlphaBackwards", 0.2f,
                           {track("", AnimProperty::ColorAlpha, {key(0.0f, scalar(0.6f)), key(0.2f, scalar(0.0f))}),
                            track("", AnimProperty::LocalPosition,
                                  {key(0.0f, glm::vec4(coverShown, 0.0f), Interp::Step),
                                   key(0.2f, glm::vec4(coverHidden, 0.0f), Interp::Step)})},
                           {ClipEvent{0.0f, "disableCollider"}}));

    const glm::vec3 bigHidden(kParkedX, kSpinBallPos.y, kSpinBallPos.z);
    GameObject& big = worldSprite(scene, "cueSpinBallBig", nullptr, kSpinBallPos, ball, {kSpinBallSize, kSpinBallSize},
                                  kSpinBallOrder);
    GameObject& bigDot = worldSprite(scene, "SpinBigDot", &big.transform(), kSpinBallPos + glm::vec3(0, 0, -0.01f), dot,
                                     {kSpinDotSize, kSpinDotSize}, kSpinBallOrder + 1);
    big.transform().setPosition(bigHidden);
    Animator& bigAnim = big.addComponent<Animator>();
    bigAnim.addClip(clip("CueSpinFade", 0.2f,
                         {track("", AnimProperty::LocalPosition, {key(0.0f, glm::vec4(kSpinBallPos, 0.0f), Interp::Step)}),
                          track("", AnimProperty::LocalScale, {key(0.0f, scale3(0.6f)), key(0.2f, scale3(1.0f))})}));
    bigAnim.addClip(clip("CueSpinFadeOut", 0.2f,
                         {track("", AnimProperty::LocalScale, {key(0.0f, scale3(1.0f)), key(0.2f, scale3(0.6f))}),
                          track("", AnimProperty::LocalPosition,
                                {key(0.0f, glm::vec4(kSpinBallPos, 0.0f), Interp::Step),
                                 key(0.2f, glm::vec4(bigHidden, 0.0f), Interp::Step)})}));
    auto& spin = big.addComponent<SpinController>();
    spin.circle1 = bigDot.ref();
    spin.circle2 = iconDot.ref();
    spin.blackRect = cover.ref();

    auto& show = icon.addComponent<CueSpinShow>();
    show.bigCueSpin = big.ref();
    show.blackRect = cover.ref();
}

void buildPocketCalls(Scene& scene) {
    GameObject& buttons = scene.createObject("CallPocketButtons");
    GameObject& markers = scene.createObject("CalledPockets");
    for (const table::Pocket& pocket : table::kPockets) {
        const glm::vec3 at(pocket.centre.x, pocket.centre.y, kMarkerZ);
        GameObject& marker = worldSprite(scene, "calledPocket" + std::to_string(pocket.number), &markers.transform(),
                                         at, art::uiSprite("pocket_marker"), {kPocketMarkerSize, kPocketMarkerSize},
                                         kMarkerOrder);
        marker.setActive(false);

        GameObject& button = worldSprite(scene, CallPocketButtonController::kButtonName, &buttons.transform(),
                                         at + glm::vec3(0, 0, -0.5f), art::uiSprite("pocket_button"),
                                         {kPocketButtonSize, kPocketButtonSize}, kControlOrder);
        auto& controller = button.addComponent<CallPocketButtonController>();
        controller.potNumber = pocket.number;
        controller.calledPocket = marker.ref();
        Animator& anim = button.addComponent<Animator>();
        anim.addClip(clip("CallPocketShowAnimation", 0.35f,
                          {track("", AnimProperty::ColorAlpha, {key(0.0f, scalar(0.0f)), key(0.25f, scalar(1.0f))}),
                           track("", AnimProperty::LocalScale,
                                 {key(0.0f, scale3(0.5f)), key(0.25f, scale3(1.15f)), key(0.35f, scale3(1.0f))})}));
        button.setActive(false);
    }
}

void buildTableMarkers(Scene& scene) {
    glm::vec3 cueBall(table::kHeadSpot.x, table::kHeadSpot.y, kMarkerZ);
    if (GameObject* white = scene.find("WhiteBall")) {
        const glm::vec3 p = white->transform().position();
        cueBall = glm::vec3(p.x, p.y, kMarkerZ);
    }
    GameObject& hand = worldSprite(scene, "BallHand", nullptr, cueBall, art::uiSprite("ball_in_hand"),
                                   {kBallHandSize, kBallHandSize}, kMarkerOrder);
    hand.setActive(false);

    // The kitchen: from the head cushion's drag limit to the head string.
    const float minX = table::kDragMinX - table::kBallRadius;
    const float maxX = table::kHeadStringX;
    const float minY = table::kDragMinY - table::kBallRadius;
    const float maxY = table::kDragMaxY + table::kBallRadius;
    GameObject& limits = worldSprite(scene, "WhiteBallLimits", nullptr,
                                     glm::vec3((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, -0.05f),
                                     art::uiSprite("limits"), {maxX - minX, maxY - minY}, kLimitsOrder);
    limits.setActive(false);
}

PottedBallsTray& buildTray(Scene& scene) {
    GameObject& tray = scene.createObject("PotedBallsGUI");
    tray.transform().setPosition(kTrayPos);
    GameObject& back = worldSprite(scene, "TrayBack", &tray.transform(), kTrayPos + glm::vec3(0, 0, 0.05f),
                                   art::uiSprite("tray"), {11.8f, 0.66f}, kMarkerOrder - 2,
                                   Color{1.0f, 1.0f, 1.0f, 0.75f});
    (void)back;
    auto& controller = tray.addComponent<PottedBallsTray>();
    for (int n = 1; n <= 15; ++n) controller.sprite.push_back(art::ballIcon(n));
    controller.trayBallTemplate = [](Engine& engine, Transform* parent) -> GameObject& {
        GameObject& ball = engine.createObject("TrayBall", parent);
        auto& r = ball.addComponent<SpriteRenderer>();
        r.size = glm::vec2(kTrayBallSize);
        r.sortingOrder = kMarkerOrder;
        Animator& anim = ball.addComponent<Animator>();
        anim.addClip(clip("PotedBallsGUIAnimation", 0.45f,
                          {track("", AnimProperty::LocalScale,
                                 {key(0.0f, scale3(1.0f)), key(0.15f, scale3(1.3f)), key(0.45f, scale3(0.0f))}),
                           track("", AnimProperty::ColorAlpha, {key(0.15f, scalar(1.0f)), key(0.45f, scalar(0.0f))})},
                          {ClipEvent{0.45f, "moveOthersAfterPot"}}));
        ball.addComponent<BallUIController>();
        return ball;
    };
    return controller;
}

/// The top bar's depth in canvas units: the middle plate held wide (the
/// avatars sit in the corners beside the table), the whole bar held tall.
constexpr float kTopBandWide = 60.0f;
constexpr float kTopBandTall = 184.0f;

void dressCameraAndTable(Scene& scene) {
    GameObject* camera = scene.find("Main Camera");
    if (camera && !camera->getComponent<CameraAdjustSize>()) {
        auto& adjust = camera->addComponent<CameraAdjustSize>();
        adjust.widthToBeSeen = table::kVisibleWidth / (2.0f * 0.7f);
        adjust.widePosition = camera->transform().position();
        // The table with its rails, the power control left of it, the spin
        // icon and fine-aim strip right of it and the tray above it.
        const float powerLeft = kPowerX - kPowerBarWidth * 1.25f * 0.5f;
        const float spinRight = kSpinIconPos.x + kSpinBallSize * kSpinIconScale * 0.5f;
        glm::vec4 show(powerLeft, table::kRailOuterBottom, spinRight, kTrayPos.y + 0.33f);
        // The return trough hangs below the foot rail's corner.
        if (GameObject* trough = scene.find("ReturnTroughPicture"))
            if (auto* r = trough->getComponent<SpriteRenderer>()) show.y = std::min(show.y, r->bounds().y);
        adjust.mustShow = show;
        adjust.topBandWide = kTopBandWide;
        adjust.topBandTall = kTopBandTall;
    }
    for (const char* name : {"Table", "TableSprite", "Felt"}) {
        GameObject* table = scene.find(name);
        if (!table || !table->getComponent<SpriteRenderer>()) continue;
        auto& dress = table->addComponent<SetTableTexture>();
        // One slot per table number; only the table this match is played on
        // is painted (each picture costs a good part of the scene's start),
        // the others stay empty.
        const int playedOn = MatchState::of(scene.engine()).tableNumber;
        dress.sprites.resize(9);
        if (playedOn >= 0 && playedOn < static_cast<int>(dress.sprites.size()))
            dress.sprites[static_cast<size_t>(playedOn)] = art::tableSprite(playedOn);
        break;
    }
}

}  // namespace

void buildMatchHud(Scene& scene) {
    dressCameraAndTable(scene);

    PottedBallsTray& tray = buildTray(scene);
    buildTableMarkers(scene);
    buildPocketCalls(scene);
    buildPowerControl(scene);
    buildSpinControls(scene);
    buildCanvas(scene, tray);
    if (GameObject* camera = scene.find("Main Camera")) {
        GameObject* canvas = scene.find("HUDCanvas");
        if (auto* adjust = camera->getComponent<CameraAdjustSize>(); adjust && canvas)
            adjust->hud = Ref<Canvas>::from(canvas->getComponent<Canvas>());
    }

    GameObject& hud = scene.createObject("GameController");
    auto& tick = hud.addComponent<AudioSource>();
    tick.clip = art::sound("clock_tick");
    hud.addComponent<GameControllerScript>();
}

}  // namespace bs::scenes
