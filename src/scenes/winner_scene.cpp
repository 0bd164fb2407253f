/*
 * Builds the screen that ends a match: two player panels, a title and reason, the buttons, and the
 * prize, balance, rematch and chat pieces. buildWinnerScene creates the pieces at their wide
 * positions and gives the controller references to the ones it works with, leaving their texts
 * empty. layOutTall then finds pieces by name and registers a second placement for each, so they
 * must all exist before it runs. The online flag chooses the rematch label and what is hidden.
 * Registered extras run last, on the finished screen.
 */
#include "scenes/winner_scene.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string>
#include <utility>

#include "hud/hud_shape_layout.h"
#include "hud/tall_canvas_fit.h"
#include "hud/winner_controller_script.h"
#include "match/match_state.h"
#include "match/seat_names.h"
#include "platform/engine/animation_clip.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/button_looks.h"
#include "scenes/ui_builder.h"

namespace bs::scenes {

namespace {

const Color kGold{1.0f, 0.86f, 0.3f, 1.0f};

/// A touch target's height in canvas units: 42 px even where a canvas unit
/// is half a pixel (640×360).
constexpr float kTouch = 84.0f;

// The screen is laid out for the shortest canvas, 620 units at 12:5: the
// title and reason take the top 136 units, the buttons and the two lines over
// them the bottom 186, and the panels the band between.
constexpr float kPanelY = 26.0f;        ///< panel centres above the middle
// On the 620-unit canvas the band runs from 174 above the middle (310 - 136) to 124 below it (310
// - 186). A panel 270 high centred at 26 reaches from 161 down to -109, which leaves 13 units free
// above and 15 below. Changes to either constant have to stay inside that band.
constexpr float kPanelHeight = 270.0f;
// Buttons kTouch high cover 28 to 112 in this row. The status line centred at 134 and the coin
// line at 170, each 32 high, stack above them from 118 to 186, which uses up the bottom band.
constexpr float kButtonRowY = 70.0f;    ///< button centres over the bottom edge

// Swells a panel to 1.12 at 0.3 s and eases it back to 1.06 at 0.6 s. The clip does not loop and
// its last key is not 1, so it does not bring the panel back to its resting size.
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

// Pointers into one finished side panel, kept only while the scene is being built. They own
// nothing; buildWinnerScene turns them into Refs for the controller and uses them to hide the
// stats.
struct Panel {
    GameObject* root;
    Image* picture;
    Text* name;
    Text* stats;
};

// Everything in the panel hangs from its root, so the clip on the root's Animator scales frame,
// picture and texts together. Two prefixes are needed because the names differ: the right side has
// "OpponentPanel" but "OppoName" and "OppoStats". layOutTall looks the panel up by its name, so a
// rename has to be made there too.
Panel buildSidePanel(Scene& scene, Transform& canvas, int side, const char* prefix, const char* namePrefix) {
    // Panels 380 wide centred at -250 and 250 have inner edges at -60 and 60. The 120-unit gap
    // takes the 110-unit prize texts.
    const float x = side == 1 ? -250.0f : 250.0f;
    GameObject& root = ui::rect(scene, canvas, std::string(prefix) + "Panel", {0.5f, 0.5f}, {x, kPanelY}, {380.0f, kPanelHeight});
    ui::image(root, art::uiSprite("panel"), Color{0.16f, 0.22f, 0.28f, 0.95f});
    GameObject& frame = ui::rect(scene, root.transform(), std::string(prefix) + "Frame", {0.5f, 1.0f}, {0.0f, -80.0f},
                                 {120.0f, 120.0f});
    ui::image(frame, art::uiSprite("avatar_frame"));
    // Same anchor and offset as the frame, so the 96-unit picture sits centred in the 120-unit
    // frame with 12 units of it on each side.
    GameObject& avatar = ui::rect(scene, root.transform(), std::string(prefix) + "Image", {0.5f, 1.0f}, {0.0f, -80.0f},
                                  {96.0f, 96.0f});
    // Sides count from 1 and the avatar index from 0, so side 2 asks for avatar 1.
    Image& pic = ui::image(avatar, art::avatarSprite(side - 1));
    if (side == 2) pic.color = Color{1.0f, 0.0f, 0.0f, 1.0f};
    GameObject& name = ui::rect(scene, root.transform(), std::string(namePrefix) + "Name", {0.5f, 1.0f},
                                {0.0f, -175.0f}, {340.0f, 44.0f});
    Text& n = ui::text(name, "", 32, Color::white, TextAnchor::MiddleCenter, true);
    GameObject& stats = ui::rect(scene, root.transform(), std::string(namePrefix) + "Stats", {0.5f, 1.0f},
                                 {0.0f, -230.0f}, {340.0f, 40.0f});
    Text& st = ui::text(stats, "", 26, Color{0.8f, 0.9f, 0.85f, 1.0f});
    root.addComponent<Animator>().addClip(liftClip());
    return {&root, &pic, &n, &st};
}

/// A speech bubble on a panel, where the offline screen has the shots and
/// pots (online shows none); child 0 is its label.
GameObject& buildBubble(Scene& scene, Transform& canvas, const char* name, float x) {
    // The bubble is a child of the canvas, not of the panel, so its height is worked out from the
    // panel's top edge: 26 + 135 - 230 = -69. That is where the stats line sits, 230 below the
    // same edge; moving the stats means changing this too. The panel's lift does not scale the
    // bubble.
    GameObject& bubble =
        ui::rect(scene, canvas, name, {0.5f, 0.5f}, {x, kPanelY + kPanelHeight * 0.5f - 230.0f}, {340.0f, 50.0f});
    ui::image(bubble, art::uiSprite("bubble"));
    GameObject& label = ui::fill(scene, bubble.transform(), std::string(name) + "Text", 8);
    ui::text(label, "", 24, Color{0.1f, 0.1f, 0.12f, 1.0f}, TextAnchor::MiddleCenter, true);
    return bubble;
}

/// The quick-chat dialog: a dark cover, a panel with a scrolling list of the
/// messages (two columns) and a close button. Returns the dialog and the list.
std::pair<GameObject*, GameObject*> buildChatDialog(Scene& scene, WinnerControllerScript& controller) {
    // Order 30 against the 10 of "WinnerCanvas" puts the dialog in front of the rest of the
    // screen. Being a separate canvas, it needs its own TallCanvasFit.
    GameObject& canvasObject = ui::canvas(scene, "ChatCanvas", 30);
    canvasObject.addComponent<TallCanvasFit>();  // 720 wide: as wide as the tall layout
    GameObject& dialog = ui::fill(scene, canvasObject.transform(), "ChatMessages");
    ui::image(dialog, Sprite{}, Color{0.0f, 0.0f, 0.0f, 0.55f});
    GameObject& box = ui::rect(scene, dialog.transform(), "ChatPanel", {0.5f, 0.5f}, {0.0f, 0.0f}, {720.0f, 520.0f});
    ui::image(box, art::uiSprite("panel"), Color{0.16f, 0.22f, 0.28f, 0.98f});
    GameObject& title = ui::rect(scene, box.transform(), "ChatTitle", {0.5f, 1.0f}, {0.0f, -40.0f}, {600.0f, 48.0f});
    ui::text(title, "Quick chat", 34, kGold, TextAnchor::MiddleCenter, true);
    // Measured from the middle of the 520-unit box, the title ends at 196, this view runs from 170
    // to -160 and the Close button from -166 to -250. Only 6 units separate view and button.
    GameObject& view = ui::rect(scene, box.transform(), "ChatView", {0.5f, 0.5f}, {0.0f, 5.0f}, {660.0f, 330.0f});
    auto& scroll = view.addComponent<ScrollRect>();
    // Anchor and pivot are both at the top centre and the height starts at 0, so the list grows
    // downwards as message buttons raise its height.
    GameObject& list = ui::rect(scene, view.transform(), "ChatMessagesList", {0.5f, 1.0f}, {0.0f, 0.0f},
                                {660.0f, 0.0f}, {0.5f, 1.0f});
    scroll.content = Ref<RectTransform>::from(list.getComponent<RectTransform>());
    WinnerControllerScript* c = &controller;
    // The handler captures a plain pointer, so the controller must live as long as this button.
    ui::button(scene, box.transform(), "ButtonChatClose", "Close", {0.5f, 0.0f}, {0.0f, 52.0f}, {220.0f, kTouch},
               [c] { c->hideMessageDialog(); }, ui::kButtonShadeQuiet);
    return {&dialog, &list};
}

/// Held tall the screen is laid out on a 720×1280 canvas: the title and the
/// reason across the top, the two panels one over the other with the prize
/// between them, and at the foot the two lines, Chat and the balance over
/// "Play again" and "Menu".
void layOutTall(Scene& scene, GameObject& canvasObject) {
    canvasObject.addComponent<TallCanvasFit>();
    auto& shape = canvasObject.addComponent<HudShapeLayout>();
    using Place = HudShapeLayout::Place;
    // Two different anchors stretch a piece across the canvas, and its width is then relative: -40
    // leaves the title 20 units short of each side. With equal anchors the size is absolute.
    const glm::vec2 mid{0.5f}, topLeft{0.0f, 1.0f}, topRight{1.0f, 1.0f}, footLeft{0.0f, 0.0f},
        footRight{1.0f, 0.0f}, foot{0.5f, 0.0f};
    // The upper panel spans 350 to 80 and the lower one -40 to -310, so the gap of 120 holds the
    // caption and the prize. The bubbles keep their place 230 below a panel's top: 215 + 135 - 230
    // = 120 and -175 + 135 - 230 = -270.
    const Place places[] = {
        {topLeft, topRight, mid, {0.0f, -90.0f}, {-40.0f, 80.0f}},                 // WinnerTitle
        {topLeft, topRight, mid, {0.0f, -160.0f}, {-40.0f, 44.0f}},                // WinnerReason
        {mid, mid, mid, {0.0f, 215.0f}, {380.0f, kPanelHeight}},                   // MyPanel
        {mid, mid, mid, {0.0f, 120.0f}, {340.0f, 50.0f}},                          // MyMessageBubble
        {mid, mid, mid, {0.0f, 50.0f}, {110.0f, 32.0f}},                           // PrizeCaption
        {mid, mid, mid, {0.0f, 0.0f}, {110.0f, 56.0f}},                            // PrizeText
        {mid, mid, mid, {0.0f, -175.0f}, {380.0f, kPanelHeight}},                  // OpponentPanel
        {mid, mid, mid, {0.0f, -270.0f}, {340.0f, 50.0f}},                         // OppoMessageBubble
        {footLeft, footRight, mid, {0.0f, 292.0f}, {-40.0f, 32.0f}},               // WebCoinText
        {footLeft, footRight, mid, {0.0f, 252.0f}, {-40.0f, 32.0f}},               // RematchStatus
        {footLeft, footLeft, {0.0f, 0.5f}, {24.0f, 180.0f}, {190.0f, 40.0f}},      // CoinsText
        {foot, foot, mid, {0.0f, 180.0f}, {150.0f, kTouch}},                       // ButtonChat
        {foot, foot, mid, {-150.0f, kButtonRowY + 10.0f}, {260.0f, kTouch}},       // ButtonPlayAgain
        {foot, foot, mid, {150.0f, kButtonRowY + 10.0f}, {260.0f, kTouch}},        // ButtonMenu
    };
    // Entry i names the object that takes places[i], so both lists must keep the same order.
    const char* names[] = {"WinnerTitle",   "WinnerReason",      "MyPanel",     "MyMessageBubble", "PrizeCaption",
                           "PrizeText",     "OpponentPanel",     "OppoMessageBubble", "WebCoinText", "RematchStatus",
                           "CoinsText",     "ButtonChat",        "ButtonPlayAgain", "ButtonMenu"};
    // Compares the lengths only; two swapped entries would still compile and trade places on
    // screen.
    static_assert(std::size(places) == std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        GameObject* o = scene.find(names[i]);
        // A missing name stops a build with asserts on. With NDEBUG the check below skips that
        // piece, which then has no tall placement.
        assert(o && "the tall layout names a piece the screen does not have");
        if (auto* rt = o ? o->getComponent<RectTransform>() : nullptr) shape.add(*rt, places[i]);
    }
}

}  // namespace

// The list lives in the engine's state, not in a scene, so one registration serves each winner
// scene built afterwards. Nothing here filters duplicates: a function added twice runs twice per
// build, in the order added.
void addWinnerSceneExtra(Engine& engine, std::function<void(Scene&)> extra) {
    engine.state<WinnerSceneExtras>().extras.push_back(std::move(extra));
}

// Builds the dialog and ties it to the controller and the chat button. An empty chatButton is
// accepted: the dialog and the button template are still set up, only the press listener is left
// out.
void buildQuickChat(Scene& scene, WinnerControllerScript& controller, Ref<GameObject> chatButton) {
    auto [dialog, list] = buildChatDialog(scene, controller);
    controller.ChatMessagesObject = dialog->ref();
    controller.ChatMessagesList = list->ref();
    controller.chatButton = chatButton;
    WinnerControllerScript* c = &controller;
    if (GameObject* b = chatButton.get()) {
        if (Button* button = b->getComponent<Button>()) button->onClick.addListener([c] { c->sendMessageButton(); });
    }
    Scene* sc = &scene;
    // Makes message button number index, counted from 0, under the given parent. It comes with an
    // empty label and no action beyond the click sound, and the returned reference lets the caller
    // supply both. The scene is captured as a plain pointer, so this must not be called once the
    // scene is gone.
    controller.chatMessageButtonTemplate = [sc](Transform& parent, int index) -> Button& {
        // Two columns, top down; the list grows with every row.
        constexpr float kRow = kTouch + 10.0f;
        // Even numbers go left, odd ones right. At 316 wide the columns have 14 units between them
        // and 7 to each edge of the 660-unit list.
        const float x = index % 2 == 0 ? -165.0f : 165.0f;
        // Integer division gives both buttons of a pair the same row: index 5 is in row 2, at -(42
        // + 8) - 94 * 2 = -238.
        const float y = -(kTouch * 0.5f + 8.0f) - kRow * static_cast<float>(index / 2);
        Button& b = ui::button(*sc, parent, "ChatMessage" + std::to_string(index), "", {0.5f, 1.0f}, {x, y},
                               {316.0f, kTouch}, nullptr, ui::kButtonShadeQuiet);
        if (auto* rt = parent.gameObject().getComponent<RectTransform>()) {
            // Index 5 needs 94 * 3 + 6 = 288 units, 8 below its button's lower edge at 280. The
            // max keeps the height when a lower index is made later. From index 6 on, the list
            // (382) is taller than its 330-unit view.
            rt->sizeDelta.y = std::max(rt->sizeDelta.y, kRow * static_cast<float>(index / 2 + 1) + 6.0f);
        }
        return b;
    };
}

void buildWinnerScene(Scene& scene) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    Camera& camera = cam.addComponent<Camera>();
    camera.backgroundColor = Color{0.08f, 0.09f, 0.11f, 1.0f};
    cam.transform().setPosition(glm::vec3(0.0f, 0.0f, -10.0f));

    GameObject& canvasObject = ui::canvas(scene, "WinnerCanvas", 10);
    Transform& canvas = canvasObject.transform();
    GameObject& title = ui::rect(scene, canvas, "WinnerTitle", {0.5f, 1.0f}, {0.0f, -56.0f}, {900.0f, 72.0f});
    Text& titleText = ui::text(title, "", 56, kGold, TextAnchor::MiddleCenter, true);
    GameObject& reason = ui::rect(scene, canvas, "WinnerReason", {0.5f, 1.0f}, {0.0f, -116.0f}, {1000.0f, 40.0f});
    Text& reasonText = ui::text(reason, "", 28, Color::white);

    const Panel me = buildSidePanel(scene, canvas, 1, "My", "My");
    const Panel other = buildSidePanel(scene, canvas, 2, "Opponent", "Oppo");

    GameObject& controllerObject = scene.createObject("WinnerController");
    auto& win = controllerObject.addComponent<AudioSource>();
    win.clip = art::sound("game_over");
    auto& lose = controllerObject.addComponent<AudioSource>();
    lose.clip = art::sound("foul");
    auto& controller = controllerObject.addComponent<WinnerControllerScript>();
    WinnerControllerScript* c = &controller;
    // Both modes build the same pieces and differ in a label and in what is hidden at the end, so
    // the names layOutTall needs exist either way.
    const bool online = !MatchState::of(scene.engine()).offlineMode;
    controller.myObject = me.root->ref();
    controller.myImage = Ref<Image>::from(me.picture);
    controller.oppoImage = Ref<Image>::from(other.picture);
    controller.opponentObject = other.root->ref();
    controller.myName = Ref<Text>::from(me.name);
    controller.oppoText = Ref<Text>::from(other.name);
    controller.myStats = Ref<Text>::from(me.stats);
    controller.oppoStats = Ref<Text>::from(other.stats);
    controller.titleText = Ref<Text>::from(&titleText);
    controller.reasonText = Ref<Text>::from(&reasonText);

    // Both labels lead to the same sendRematchRequest call; telling the modes apart after a press
    // is left to the controller.
    Button& again = ui::button(scene, canvas, "ButtonPlayAgain", online ? "Rematch" : "Play again", {0.5f, 0.0f},
                               {-150.0f, kButtonRowY}, {260.0f, kTouch}, [c] { c->sendRematchRequest(); },
                               ui::kButtonShade);
    ui::button(scene, canvas, "ButtonMenu", "Menu", {0.5f, 0.0f}, {150.0f, kButtonRowY}, {260.0f, kTouch},
               [c] { c->loadMenuScene(); }, ui::kButtonShadeQuiet);
    controller.rematchButton = again.gameObject().ref();

    // Online: the prize between the panels, the web-coin line under it, the
    // balance the server answers, where the rematch stands, the bubbles and
    // the quick chat.
    GameObject& prizeCaption = ui::rect(scene, canvas, "PrizeCaption", {0.5f, 0.5f}, {0.0f, kPanelY + 80.0f}, {110.0f, 32.0f});
    ui::text(prizeCaption, "Prize", 24, Color{0.8f, 0.9f, 0.85f, 1.0f});
    GameObject& prize = ui::rect(scene, canvas, "PrizeText", {0.5f, 0.5f}, {0.0f, kPanelY + 35.0f}, {110.0f, 56.0f});
    controller.prizeText = Ref<Text>::from(&ui::text(prize, "", 40, kGold, TextAnchor::MiddleCenter, true));
    GameObject& meta = ui::rect(scene, canvas, "WebCoinText", {0.5f, 0.0f}, {0.0f, 170.0f}, {700.0f, 32.0f});
    controller.metatext = Ref<Text>::from(&ui::text(meta, "", 24, Color{0.75f, 0.9f, 1.0f, 1.0f}));
    GameObject& coins = ui::rect(scene, canvas, "CoinsText", {0.0f, 0.0f}, {40.0f, kButtonRowY}, {220.0f, 40.0f},
                                 {0.0f, 0.5f});
    Text& coinsLine = ui::text(coins, "", 26, kGold, TextAnchor::MiddleLeft, true);
    coinsLine.bestFit = true;  // a long balance shrinks rather than runs under "Play again"
    controller.coinsText = Ref<Text>::from(&coinsLine);
    GameObject& status = ui::rect(scene, canvas, "RematchStatus", {0.5f, 0.0f}, {0.0f, 134.0f}, {700.0f, 32.0f});
    controller.rematchStatus = Ref<Text>::from(&ui::text(status, "", 24, Color::white));
    controller.myMessageBubble = buildBubble(scene, canvas, "MyMessageBubble", -250.0f).ref();
    controller.oppoMessageBubble = buildBubble(scene, canvas, "OppoMessageBubble", 250.0f).ref();
    // No handler is passed because buildQuickChat adds the one that calls sendMessageButton; a
    // second one here would answer each press twice.
    Button& chat = ui::button(scene, canvas, "ButtonChat", "Chat", {1.0f, 0.0f}, {-100.0f, kButtonRowY}, {150.0f, kTouch},
                              nullptr, ui::kButtonShadeQuiet);
    buildQuickChat(scene, controller, chat.gameObject().ref());
    // Has to come after the last named piece, "ButtonChat", has been created.
    layOutTall(scene, canvasObject);
    // The caption is the one prize piece with fixed words; the amount beside it starts empty.
    if (!online) prizeCaption.setActive(false);  // nothing is at stake offline
    // The bubbles lie at the height of the stats lines, so showing both would make them overlap.
    if (online) {
        // The panels carry the players; the shots and pots are the offline screen's.
        me.stats->gameObject().setActive(false);
        other.stats->gameObject().setActive(false);
    }

    // Run last so that an extra can find or change whatever was built above; with none registered
    // the loop does nothing.
    for (const auto& extra : scene.engine().state<WinnerSceneExtras>().extras) extra(scene);
}

}  // namespace bs::scenes
