// The menu's online screens: the player bar, the online play column, the
// table selection, the cue shop, the chat-pack shop, the waiting screen and
// the dialogs, the friends screen and the challenge dialog, laid out on the
// 1280×720 reference canvas.

#include <string>

#include "config/static_strings.h"
#include "hud/hud_shape_layout.h"
#include "match/match_state.h"
#include "menu/chat_shop_controller.h"
#include "menu/control_avatars.h"
#include "menu/cue_shop_controller.h"
#include "menu/friend_entry.h"
#include "menu/friends_filtering_script.h"
#include "menu/friends_list_layout.h"
#include "menu/friends_menu.h"
#include "menu/init_menu_script.h"
#include "menu/invite_reward_text_script.h"
#include "menu/selected_tablu_button_clicked.h"
#include "menu/set_my_data.h"
#include "menu/shrink_to_width.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/start_scene_parts.h"
#include "scenes/ui_builder.h"

namespace bs::scenes::menu {

using start::kGold;
using start::kPanel;

namespace {

const Color kCoin = Color::fromBytes(250, 196, 60);
const Color kSoft{0.85f, 0.95f, 0.9f, 1.f};
const Color kBlue = Color::fromBytes(120, 180, 255);
// An alpha of 252 out of 255 leaves the veil almost solid, so a full screen tinted with it, the
// waiting screen or the friends screen, practically hides the menu underneath.
const Color kVeil = Color::fromBytes(4, 16, 14, 252);
const Color kGreenButton{0.8f, 1.f, 0.85f, 1.f};

// The text is taken out of raycasts so that a label laid over a button or an input does not take
// the clicks meant for it. The returned object lets a caller keep a ref to text that changes
// later; for fixed captions the callers drop it. The name counts, since tallPlace finds a screen's
// children by it.
GameObject& label(Scene& scene, Transform& parent, std::string name, std::string text, glm::vec2 anchor,
                  glm::vec2 pos, glm::vec2 size, int fontSize, Color color = Color::white,
                  TextAnchor align = TextAnchor::MiddleCenter, bool bold = false) {
    GameObject& go = ui::rect(scene, parent, std::move(name), anchor, pos, size);
    Text& t = ui::text(go, std::move(text), fontSize, color, align, bold);
    t.bestFit = true;
    t.raycastTarget = false;
    return go;
}

// The background image keeps the raycast setting ui::image gives it, unlike the one in coinIcon.
// The default tint suits the menu's boxes, while the dialogs pass a nearly solid colour of their
// own so that their text stays readable over what is behind them.
GameObject& panel(Scene& scene, Transform& parent, std::string name, glm::vec2 anchor, glm::vec2 pos,
                  glm::vec2 size, Color tint = kPanel) {
    GameObject& go = ui::rect(scene, parent, std::move(name), anchor, pos, size);
    ui::image(go, art::uiSprite("panel"), tint);
    return go;
}

/// Held tall (a phone upright), the child `name` of `screen` goes to `pos`
/// from `anchor` of the screen, with `size`; held wide it keeps the place the
/// screen was built with.
void tallPlace(HudShapeLayout& shape, GameObject& screen, const std::string& name, glm::vec2 anchor, glm::vec2 pos,
               glm::vec2 size) {
    // The child is looked up by name, so it has to be built before this call and the two spellings
    // must match. A missing child, or one without a RectTransform, is skipped silently: it then
    // keeps its wide place on a tall screen and nothing reports it.
    Transform* t = screen.transform().find(name);
    RectTransform* rt = t ? t->gameObject().getComponent<RectTransform>() : nullptr;
    if (!rt) return;
    // The same anchor is given twice, as both corners, so the rectangle keeps the fixed `size`
    // instead of stretching with the screen. With the pivot in the middle, `pos` is where the
    // centre goes: an anchor of {0.5, 1} with {0, -60} puts it 60 units below the top edge.
    shape.add(*rt, HudShapeLayout::Place{anchor, anchor, {0.5f, 0.5f}, pos, size});
}

/// A coin: a gold disc.
GameObject& coinIcon(Scene& scene, Transform& parent, std::string name, glm::vec2 anchor, glm::vec2 pos,
                     float size) {
    // One `size` serves as width and height, which keeps the disc round. The image is no raycast
    // target because a coin may lie on a button, as on the table fees.
    GameObject& go = ui::rect(scene, parent, std::move(name), anchor, pos, {size, size});
    ui::image(go, art::uiSprite("circle"), kCoin).raycastTarget = false;
    return go;
}

/// The label child of a button.
GameObject& labelOf(Button& b) { return b.transform().find("Text")->gameObject(); }

}  // namespace

// ---- the player bar and the online column ------------------------------------------

void buildPlayerBar(Scene& scene, Transform& canvas, InitMenuScript& ims) {
    // The picture stands left of the name, which the offline menu shows too.
    GameObject& avatar = ui::rect(scene, canvas, "PlayerAvatar", {0.f, 1.f}, {24.f, -16.f}, {64.f, 64.f}, {0.f, 1.f});
    // Picture 0 is the same one the waiting screen uses as its noAvatarSprite, so the bar shows
    // the neutral picture until another is set through ims.playerAvatar.
    ui::image(avatar, art::avatarSprite(0)).preserveAspect = true;
    ims.playerAvatar = avatar.ref();

    // The handlers keep this raw pointer, so the InitMenuScript must live as long as the buttons
    // built here. The other builders that capture `m` rely on the same rule.
    InitMenuScript* m = &ims;
    // The centre at x 196 with a width of 184 puts the button's left edge at 104, in line with the
    // left edge of the player's name in the same bar.
    GameObject& rename = ui::button(scene, canvas, "ButtonChangeName", "Change name", {0.f, 1.f}, {196.f, -94.f},
                                    {184.f, 50.f}, [m] { m->showChangeDialog(); }, kSoft)
                             .gameObject();

    GameObject& coins = panel(scene, canvas, "CoinsBox", {1.f, 1.f}, {-300.f, -44.f}, {230.f, 56.f});
    coinIcon(scene, coins.transform(), "CoinIcon", {0.f, 0.5f}, {30.f, 0.f}, 36.f);
    GameObject& coinsText = label(scene, coins.transform(), "CoinsText", "0", {0.5f, 0.5f}, {22.f, 0.f},
                                  {160.f, 44.f}, 30, kGold, TextAnchor::MiddleLeft, true);
    ims.coinsText = coinsText.ref();

    GameObject& signOut = ui::button(scene, canvas, "ButtonSignOut", "Sign out", {1.f, 1.f}, {-100.f, -44.f},
                                     {150.f, 56.f}, [m] { m->switchUser(); }, Color{1.f, 0.8f, 0.8f, 1.f})
                              .gameObject();
    // This assigns the whole list, while buildOnlineColumn and buildWallet append to it. The
    // player bar therefore has to be built before them, or their entries would be lost. The
    // picture is left out because it is shown offline as well.
    ims.onlineObjects = {rename.ref(), coins.ref(), signOut.ref()};
}

void buildOnlineColumn(Scene& scene, Transform& menuCanvas, InitMenuScript& ims) {
    InitMenuScript* m = &ims;
    // The column has the height and the vertical place of the play panel beside it. That panel is
    // 560 wide around x 0 and ends at 280; this one runs from 470 - 150 = 320 to 620, which leaves
    // a gap of 40 and a margin of 20 to the canvas edge at 640.
    GameObject& col = panel(scene, menuCanvas, "OnlinePanel", {0.5f, 0.5f}, {470.f, -112.f}, {300.f, 390.f});
    label(scene, col.transform(), "OnlineLabel", "Play online", {0.5f, 1.f}, {0.f, -40.f}, {260.f, 40.f}, 30, kGold,
          TextAnchor::MiddleCenter, true);
    ui::button(scene, col.transform(), "ButtonPlayOnline", "Tables", {0.5f, 1.f}, {0.f, -96.f}, {240.f, 68.f},
               [m] { m->showSelectTableScene(false); }, kGreenButton);
    // The FriendsMenu is looked up at the click and not captured, because buildDialogs creates it
    // only after this column is built. If none is found, the click does nothing.
    ui::button(scene, col.transform(), "ButtonFriends", "Friends", {0.5f, 1.f}, {0.f, -168.f}, {240.f, 56.f},
               [m] {
                   if (auto* f = m->engine().findObjectOfType<FriendsMenu>(true)) f->openFriends();
               },
               Color{1.f, 0.95f, 0.8f, 1.f});
    ui::button(scene, col.transform(), "ButtonCueShop", "Cue shop", {0.5f, 1.f}, {0.f, -230.f}, {240.f, 56.f},
               [m] { m->showCueShop(); }, Color{0.85f, 0.95f, 1.f, 1.f});
    ui::button(scene, col.transform(), "ButtonChatShop", "Chat shop", {0.5f, 1.f}, {0.f, -292.f}, {240.f, 56.f},
               [m] { m->showChatShop(); }, Color{0.85f, 0.95f, 1.f, 1.f});
    GameObject& invite = ui::rect(scene, col.transform(), "InviteRewardText", {0.5f, 0.f}, {0.f, 36.f}, {260.f, 48.f});
    ui::text(invite, "", 20, kSoft).bestFit = true;
    invite.addComponent<InviteRewardTextScript>();
    // The panel alone is listed, since its buttons and the reward text are its children and are
    // shown or hidden with it.
    ims.onlineObjects.push_back(col.ref());
}

/// A button for what cannot be taken back: red where the others are green.
static Button& dangerous(Button& b) {
    // Setting the colour back to white matters as much as the new sprite: the tint the button was
    // built with would otherwise still be mixed into the red picture. The same button is returned
    // so that the call can be wrapped around ui::button.
    if (Image* i = b.gameObject().getComponent<Image>()) {
        i->sprite = art::uiSprite("button_danger");
        i->color = Color::white;
    }
    return b;
}

// ---- tables -----------------------------------------------------------------------------

void buildTableSelection(Scene& scene, Transform& tables, InitMenuScript& ims) {
    InitMenuScript* m = &ims;
    label(scene, tables, "TablesTitle", "Choose a table", {0.5f, 1.f}, {0.f, -60.f}, {800.f, 64.f}, 48, kGold,
          TextAnchor::MiddleCenter, true);
    // The fees the server sells the tables at, until its list has been read.
    constexpr std::int64_t kFees[8] = {25, 50, 100, 250, 500, 1000, 2500, 5000};
    // Tables are numbered from 1 while the fees and the grid count from 0. For i = 5 the table is
    // 6, its fee is 1000, and it goes to column 1 of row 1: x = -450 + 300 = -150 and y = 95 - 210
    // = -115. Cells of 270 by 190 leave gaps of 30 and 20.
    for (int i = 0; i < 8; ++i) {
        const int table = i + 1;
        const float x = -450.f + 300.f * static_cast<float>(i % 4);
        const float y = 95.f - 210.f * static_cast<float>(i / 4);
        GameObject& cell = panel(scene, tables, "Table" + std::to_string(table), {0.5f, 0.5f}, {x, y}, {270.f, 190.f});
        GameObject& pic = ui::rect(scene, cell.transform(), "Picture", {0.5f, 1.f}, {0.f, -78.f}, {220.f, 86.f});
        ui::image(pic, art::tableSprite(table)).preserveAspect = true;
        pic.getComponent<Image>()->raycastTarget = false;
        label(scene, cell.transform(), "Name", "Table " + std::to_string(table), {0.5f, 1.f}, {0.f, -24.f},
              {220.f, 30.f}, 24, Color::white, TextAnchor::MiddleCenter, true);
        // The button gets no caption and no action here: its label becomes the fee text, and the
        // listener is added once the component it needs exists.
        Button& b = ui::button(scene, cell.transform(), "ButtonTable" + std::to_string(table), "", {0.5f, 0.f},
                               {0.f, 36.f}, {220.f, 52.f}, {}, kGreenButton);
        coinIcon(scene, b.transform(), "CoinIcon", {0.f, 0.5f}, {34.f, 0.f}, 28.f);
        // labelOf uses the child named "Text" without testing for it, so ui::button has to create
        // that child even when the caption is empty, as it is here.
        GameObject& fee = labelOf(b);
        fee.getComponent<Text>()->color = Color::white;
        // The component sits on the button's own object, so the pointer the listener captures
        // belongs to the same object as the button that calls it.
        auto& tb = b.gameObject().addComponent<SelectedTabluButtonClicked>();
        tb.tableNumber = table;
        tb.feeText = fee.ref();
        // The fee label is handed over first, so it is already in place when setFee runs. Keep
        // this order when changing the setup.
        tb.setFee(kFees[i]);
        SelectedTabluButtonClicked* t = &tb;
        // While a challenge is prepared the table goes to the friend instead
        // of a search.
        b.onClick.addListener([t] {
            // Mode, table number and fee are all read at the moment of the click. One set of
            // buttons thus serves both a search and a challenge, and a fee that has replaced the
            // starting value from kFees is the one sent with the challenge.
            Engine& e = t->engine();
            if (MatchState::of(e).inviteFriendActivated) FriendsMenu::challengeAtTable(e, t->tableNumber, t->fee);
            else t->onClick();
        });
    }
    ui::button(scene, tables, "ButtonTablesBack", "Back", {0.5f, 0.f}, {0.f, 60.f}, {200.f, 64.f},
               [m] { m->backToMenuFromTableSelect(); }, kSoft);

    // Held tall: two columns of four, the title narrowed to the screen. On
    // a wide screen short of the row's width (4:3) the whole screen shrinks.
    GameObject& screen = tables.gameObject();
    // The outer cells are centred at -450 and 450 and are 270 wide, so the row covers 1170 units.
    // A layout width of 1200 adds 15 on each side.
    screen.addComponent<ShrinkToWidth>().layoutWidth = 1200.0f;
    auto& shape = screen.addComponent<HudShapeLayout>();
    tallPlace(shape, screen, "TablesTitle", {0.5f, 1.f}, {0.f, -60.f}, {600.f, 64.f});
    // The names must be those given to the cells above, "Table1" to "Table8". The order now runs
    // across two columns: i = 5 (table 6) is column 1 of row 2, so x = -145 + 290 = 145 and y =
    // 315 - 420 = -105. The columns together are 560 wide.
    for (int i = 0; i < 8; ++i)
        tallPlace(shape, screen, "Table" + std::to_string(i + 1), {0.5f, 0.5f},
                  {-145.f + 290.f * static_cast<float>(i % 2), 315.f - 210.f * static_cast<float>(i / 2)},
                  {270.f, 190.f});
}

// ---- the shops ----------------------------------------------------------------------------

namespace {

/// The shop's frame: title, the player's coins, back. Returns the screen;
/// `coinsLabel` is the coin text.
GameObject& shopFrame(Scene& scene, Transform& canvas, InitMenuScript& ims, const std::string& name,
                      const std::string& title, Ref<GameObject>& coinsLabel) {
    // Both shops get their frame here and add their offers to the object returned. It comes back
    // hidden, and the offers are built while it is.
    InitMenuScript* m = &ims;
    GameObject& shop = ui::fill(scene, canvas, name);
    shop.setActive(false);
    // Narrow enough to stay clear of the coins and "Back" on a 4:3 screen.
    label(scene, shop.transform(), "Title", title, {0.5f, 1.f}, {0.f, -56.f}, {400.f, 60.f}, 46, kGold,
          TextAnchor::MiddleCenter, true);
    GameObject& coins = panel(scene, shop.transform(), "ShopCoinsBox", {0.f, 1.f}, {150.f, -56.f}, {230.f, 56.f});
    coinIcon(scene, coins.transform(), "CoinIcon", {0.f, 0.5f}, {30.f, 0.f}, 36.f);
    // `coinsLabel` refers to a field of the InitMenuScript, a different one for each shop, so this
    // assignment is what connects the shop's balance text to the script.
    coinsLabel = label(scene, coins.transform(), "CoinsTextShop", "0", {0.5f, 0.5f}, {22.f, 0.f}, {160.f, 44.f}, 30,
                       kGold, TextAnchor::MiddleLeft, true)
                     .ref();
    ims.coinsTab = coins.ref();
    ui::button(scene, shop.transform(), "ButtonShopBack", "Back", {1.f, 1.f}, {-120.f, -56.f}, {180.f, 56.f},
               [m] { m->backToMenuFromShop(); }, kSoft);
    return shop;
}

// Appends the three bars from left to right, so the first one added is the leftmost. The list is
// not cleared, so each list should be passed once. Three bars match the highest bonus in the cue
// table, which is 3. Their centres lie at 120, 164 and 208; at 38 wide they are 6 apart, and the
// last ends at 227 of the row's 250.
void bars(Scene& scene, Transform& parent, const std::string& name, const std::string& caption, float y,
          std::vector<Ref<GameObject>>& out) {
    GameObject& row = ui::rect(scene, parent, name, {0.5f, 1.f}, {0.f, y}, {250.f, 22.f});
    label(scene, row.transform(), "Caption", caption, {0.f, 0.5f}, {50.f, 0.f}, {80.f, 22.f}, 16, kSoft,
          TextAnchor::MiddleLeft);
    for (int i = 0; i < 3; ++i) {
        GameObject& bar = ui::rect(scene, row.transform(), "Bar" + std::to_string(i), {0.f, 0.5f},
                                   {120.f + 44.f * static_cast<float>(i), 0.f}, {38.f, 12.f});
        ui::image(bar, Sprite{}, Color::white).raycastTarget = false;
        out.push_back(bar.ref());
    }
}

// Turns an offer's position into the centre of its cell, four to a row. Offer 6 is column 2 of row
// 1: x = -456 + 608 = 152 and y = 95 - 230 = -135. Only 0 to 7 fit: position 8 would start a third
// row centred at -365, below the bottom of the 720 high canvas at -360.
glm::vec2 gridCell(int i) {
    return {-456.f + 304.f * static_cast<float>(i % 4), 95.f - 230.f * static_cast<float>(i / 4)};
}

/// Held tall, a shop's title goes under the coins and "Back" and its eight
/// offers (`offer` 0..7) into two columns of four.
void tallShop(GameObject& shop, const std::string& offer) {
    // The row reaches from the first centre to the last, 3 × 304 = 912, plus one cell of 290,
    // which makes 1202. The layout width of 1220 leaves 9 on each side.
    shop.addComponent<ShrinkToWidth>().layoutWidth = 1220.0f;  // a 4:3 screen is narrower than the row
    auto& shape = shop.addComponent<HudShapeLayout>();
    // The coins and the back button end 84 below the top (centre 56, half height 28). Centred at
    // 130 and 60 high, the title starts at 100 and clears them by 16.
    tallPlace(shape, shop, "Title", {0.5f, 1.f}, {0.f, -130.f}, {400.f, 60.f});
    // Offers are found by name, so the cells must exist before this runs. With fewer than eight,
    // tallPlace skips the names it cannot find. Offer 7 goes to column 1 of row 3: x = 150 and y =
    // 290 - 690 = -400.
    for (int i = 0; i < 8; ++i)
        tallPlace(shape, shop, offer + std::to_string(i), {0.5f, 0.5f},
                  {-150.f + 300.f * static_cast<float>(i % 2), 290.f - 230.f * static_cast<float>(i / 2)},
                  {290.f, 220.f});
}

}  // namespace

GameObject& buildCueShop(Scene& scene, Transform& canvas, InitMenuScript& ims) {
    GameObject& shop = shopFrame(scene, canvas, ims, "CueShopCanvas", "Cue shop", ims.coinsTextShop);
    // The cues as the server sells them, until its list has been read:
    // index, price, power, aim, time.
    struct Offer {
        int index;
        std::int64_t price;
        int power, aim, time;
    };
    // Read a row in the order of the fields: {4, 250, 2, 1, 1} is cue 4 for 250 coins with 2
    // power, 1 aim and 1 time. Cue 0 costs nothing and adds nothing.
    constexpr Offer kCues[8] = {{0, 0, 0, 0, 0},   {1, 25, 1, 0, 0},  {2, 25, 0, 1, 1},    {3, 25, 1, 2, 0},
                                {4, 250, 2, 1, 1}, {5, 500, 2, 2, 1}, {6, 1000, 3, 2, 2}, {7, 2500, 3, 3, 3}};
    for (int i = 0; i < 8; ++i) {
        const Offer& o = kCues[i];
        // The wide place follows the row in the table, but the cell's name follows the cue's
        // index, and tallShop places cells by name. The two agree because row and index are equal
        // in kCues; reordering the rows would give the wide and the tall shop different orders.
        GameObject& cell = panel(scene, shop.transform(), "CueOffer" + std::to_string(o.index), {0.5f, 0.5f},
                                 gridCell(i), {290.f, 220.f});
        GameObject& pic = ui::rect(scene, cell.transform(), "Cue", {0.5f, 1.f}, {0.f, -30.f}, {260.f, 32.f});
        ui::image(pic, art::cueSprite(o.index)).preserveAspect = true;
        pic.getComponent<Image>()->raycastTarget = false;
        auto& c = cell.addComponent<CueShopController>();
        c.index = o.index;
        c.price = o.price;
        c.additionalPower = o.power;
        c.additionalAim = o.aim;
        c.additionalTime = o.time;
        // Each call fills its own list in the controller. The rows are 22 high and 24 apart, which
        // leaves 2 between them.
        bars(scene, cell.transform(), "Power", "Power", -62.f, c.forceIndicators);
        bars(scene, cell.transform(), "Aim", "Aim", -86.f, c.aimIndicators);
        bars(scene, cell.transform(), "Time", "Time", -110.f, c.timeIndicators);
        GameObject& priceRow = ui::rect(scene, cell.transform(), "PriceRow", {0.5f, 1.f}, {0.f, -140.f}, {250.f, 30.f});
        coinIcon(scene, priceRow.transform(), "CoinIcon", {0.5f, 0.5f}, {-40.f, 0.f}, 24.f);
        GameObject& price = label(scene, priceRow.transform(), "Price", "", {0.5f, 0.5f}, {20.f, 0.f}, {110.f, 30.f},
                                  24, kGold, TextAnchor::MiddleLeft, true);
        // The button's handler calls the controller through this pointer. The button is a child of
        // the cell that carries the controller, so both belong to the same branch of the scene.
        CueShopController* cp = &c;
        Button& b = ui::button(scene, cell.transform(), "ButtonCue" + std::to_string(o.index), "Buy", {0.5f, 0.f},
                               {0.f, 34.f}, {200.f, 52.f}, [cp] { cp->buyCue(); }, kGreenButton);
        c.priceText = price.ref();
        c.button = b.gameObject().ref();
        c.buttonText = labelOf(b).ref();
        // An owned cue's button turns blue.
        c.blueSprite = art::uiSprite("button");
        c.blueTint = kBlue;
    }
    // This comes after the loop because the tall layout looks the finished cells up by name.
    tallShop(shop, "CueOffer");
    return shop;
}

GameObject& buildChatShop(Scene& scene, Transform& canvas, InitMenuScript& ims) {
    GameObject& shop = shopFrame(scene, canvas, ims, "ChatShopCanvas", "Chat shop", ims.coinsTextChatShop);
    // The number of packs comes from StaticStrings, while gridCell and tallShop have room for
    // eight. A ninth pack would need a new layout in both.
    for (int i = 0; i < StaticStrings::chatPackCount; ++i) {
        GameObject& cell = panel(scene, shop.transform(), "ChatOffer" + std::to_string(i), {0.5f, 0.5f}, gridCell(i),
                                 {290.f, 220.f});
        auto& c = cell.addComponent<ChatShopController>();
        c.chatName = label(scene, cell.transform(), "Name", "", {0.5f, 1.f}, {-50.f, -28.f}, {170.f, 30.f}, 24,
                           Color::white, TextAnchor::MiddleLeft, true)
                         .ref();
        GameObject& priceRow = ui::rect(scene, cell.transform(), "PriceRow", {1.f, 1.f}, {-70.f, -28.f}, {120.f, 30.f});
        coinIcon(scene, priceRow.transform(), "CoinIcon", {0.f, 0.5f}, {10.f, 0.f}, 20.f);
        c.priceText = label(scene, priceRow.transform(), "Price", "", {0.5f, 0.5f}, {12.f, 0.f}, {96.f, 30.f}, 20,
                            kGold, TextAnchor::MiddleLeft, true)
                          .ref();
        // Sample phrases stand two to a row. Bubble 3 is column 1 of row 1: x = -68 + 136 = 68 and
        // y = -64 - 34 = -98. Bubbles of 130 by 32 leave gaps of 6 and 2.
        for (int j = 0; j < ChatShopController::kBubbles; ++j) {
            const float bx = -68.f + 136.f * static_cast<float>(j % 2);
            const float by = -64.f - 34.f * static_cast<float>(j / 2);
            GameObject& bubble =
                ui::rect(scene, cell.transform(), "Bubble" + std::to_string(j), {0.5f, 1.f}, {bx, by}, {130.f, 32.f});
            ui::image(bubble, art::uiSprite("bubble"), Color{1.f, 1.f, 1.f, 0.9f}).raycastTarget = false;
            GameObject& words = ui::fill(scene, bubble.transform(), "Text", 4.f);
            Text& t = ui::text(words, "", 15, Color::fromBytes(30, 40, 40));
            t.bestFit = true;
            t.raycastTarget = false;
            c.bubbles[static_cast<size_t>(j)] = bubble.ref();
        }
        ChatShopController* cp = &c;
        Button& b = ui::button(scene, cell.transform(), "ButtonChat" + std::to_string(i), "Buy", {0.5f, 0.f},
                               {0.f, 34.f}, {200.f, 52.f}, [cp] { cp->buyChat(); }, kGreenButton);
        c.button = b.gameObject().ref();
        c.buttonText = labelOf(b).ref();
        // Called last, when the name, price, bubbles and button have all been handed to the
        // controller, so that the pack's data has its targets. The argument is also what tells the
        // controller which pack this offer is.
        c.fillData(i);
    }
    tallShop(shop, "ChatOffer");
    return shop;
}

// ---- the waiting screen -----------------------------------------------------------------------

void buildWaitingScreen(Scene& scene, InitMenuScript& ims) {
    // The number sets the stacking of the canvases: friends at 8, this one at 10, dialogs at 20.
    // An accepted challenge can therefore cover the friends screen, and a dialog still appears
    // above the waiting screen.
    GameObject& canvas = ui::canvas(scene, "WaitingCanvas", 10);
    GameObject& screen = ui::fill(scene, canvas.transform(), "MatchPlayersCanvas");
    ui::image(screen, Sprite{}, kVeil);  // blocks the menu under it
    auto& ca = screen.addComponent<ControlAvatars>();

    label(scene, screen.transform(), "Title", "Finding an opponent", {0.5f, 1.f}, {0.f, -60.f}, {800.f, 60.f}, 44,
          kGold, TextAnchor::MiddleCenter, true);

    // The opponent's reel on the left, the own frame on the right, versus between.
    GameObject& mine = panel(scene, screen.transform(), "AvatarFrameMy", {0.5f, 0.5f}, {320.f, 60.f}, {240.f, 280.f});
    GameObject& myPic = ui::rect(scene, mine.transform(), "Avatar", {0.5f, 1.f}, {0.f, -100.f}, {160.f, 160.f});
    ui::image(myPic, art::avatarSprite(0)).preserveAspect = true;
    GameObject& myName = label(scene, mine.transform(), "Name", "", {0.5f, 0.f}, {0.f, 40.f}, {220.f, 36.f}, 26,
                               Color::white, TextAnchor::MiddleCenter, true);

    GameObject& theirs =
        panel(scene, screen.transform(), "AvatarFrameOpponent", {0.5f, 0.5f}, {-320.f, 60.f}, {240.f, 280.f});
    GameObject& window = ui::rect(scene, theirs.transform(), "Reel", {0.5f, 1.f}, {0.f, -100.f}, {160.f, 160.f});
    // The ScrollRect is here for its mask alone. Scrolling is off in both directions, so the
    // player cannot drag the reel, while pictures moving through the window are cut off at its
    // edges.
    auto& clip = window.addComponent<ScrollRect>();
    clip.vertical = clip.horizontal = false;
    clip.mask = true;
    GameObject& tmpl = ui::rect(scene, window.transform(), "ReelAvatarTemplate", {0.5f, 0.5f}, {0.f, 0.f},
                                {160.f, 160.f});
    ui::image(tmpl, art::avatarSprite(1)).preserveAspect = true;
    GameObject& oppName = label(scene, theirs.transform(), "Name", "", {0.5f, 0.f}, {0.f, 40.f}, {220.f, 36.f}, 26,
                                Color::white, TextAnchor::MiddleCenter, true);

    label(scene, screen.transform(), "VsText", "VS", {0.5f, 0.5f}, {0.f, 100.f}, {160.f, 90.f}, 72, kGold,
          TextAnchor::MiddleCenter, true);

    // Stakes under each frame, the pot in the middle.
    auto stake = [&](const std::string& name, float x, Ref<GameObject>& icon, Ref<GameObject>& text) -> GameObject& {
        // Builds one stake and hands its coin and amount back through the two references, which
        // are fields of ControlAvatars. The stake is centred at -130 and 50 high, so it starts at
        // -105, 25 below the frame, which ends at 60 - 140 = -80.
        GameObject& s = ui::rect(scene, screen.transform(), name, {0.5f, 0.5f}, {x, -130.f}, {200.f, 50.f});
        icon = coinIcon(scene, s.transform(), "CoinIcon", {0.f, 0.5f}, {40.f, 0.f}, 36.f).ref();
        text = label(scene, s.transform(), "Amount", "", {0.5f, 0.5f}, {20.f, 0.f}, {130.f, 44.f}, 32, kGold,
                     TextAnchor::MiddleLeft, true)
                   .ref();
        return s;
    };
    // The sides must match the frames: the opponent's stake goes to x -320 and the player's own to
    // 320. Swapping the fields would put each amount under the wrong picture.
    GameObject& left = stake("LeftCoins", -320.f, ca.opponentCoinImage, ca.opponentPayoutCoins);
    GameObject& right = stake("RightCoins", 320.f, ca.myCoinImage, ca.myPayoutCoins);
    GameObject& pot = panel(scene, screen.transform(), "CenterCoins", {0.5f, 0.5f}, {0.f, -30.f}, {220.f, 110.f});
    label(scene, pot.transform(), "PotLabel", "Pot", {0.5f, 1.f}, {0.f, -22.f}, {200.f, 30.f}, 22, kSoft);
    coinIcon(scene, pot.transform(), "CoinIcon", {0.f, 0.f}, {40.f, 36.f}, 36.f);
    ca.centerPayoutCoins = label(scene, pot.transform(), "Amount", "", {0.5f, 0.f}, {20.f, 36.f}, {130.f, 44.f}, 34,
                                 kGold, TextAnchor::MiddleLeft, true)
                               .ref();

    Button& cancel = ui::button(scene, screen.transform(), "ButtonCancelSearch", "Cancel", {0.5f, 0.f}, {0.f, 70.f},
                                {220.f, 64.f}, {}, Color{1.f, 0.8f, 0.8f, 1.f});
    ControlAvatars* cp = &ca;
    cancel.onClick.addListener([cp] { cp->cancelMatching(); });

    GameObject& longTime = label(scene, screen.transform(), "LongTimeMessage",
                                 "Nobody at this table yet.\nWait, or cancel and try another.", {0.5f, 0.5f},
                                 {0.f, 185.f}, {380.f, 60.f}, 22, kSoft);
    GameObject& cantPlay = panel(scene, screen.transform(), "CantPlayNowOppo", {0.5f, 0.5f}, {0.f, -130.f},
                                 {520.f, 80.f}, Color::fromBytes(90, 20, 20, 240));
    label(scene, cantPlay.transform(), "Text", "Your opponent can't play right now", {0.5f, 0.5f}, {0.f, 0.f},
          {500.f, 60.f}, 26, Color::white, TextAnchor::MiddleCenter, true);
    GameObject& bubble = ui::rect(scene, screen.transform(), "MessageBubble", {0.5f, 0.5f}, {-320.f, -200.f},
                                  {380.f, 60.f});
    ui::image(bubble, art::uiSprite("bubble"));
    GameObject& bubbleText = label(scene, bubble.transform(), "Text", "", {0.5f, 0.5f}, {0.f, 0.f}, {360.f, 50.f}, 22,
                                   Color::fromBytes(30, 40, 40), TextAnchor::MiddleCenter, true);

    // Each sound has an AudioSource on an object of its own. Their order in the list follows this
    // one: ball_click is 0, match_start is 1 and coins is 2, so a new sound belongs at the end if
    // the positions are to hold.
    for (const char* clipName : {"ball_click", "match_start", "coins"}) {
        GameObject& s = scene.createObject(std::string("Sound_") + clipName, &screen.transform());
        auto& src = s.addComponent<AudioSource>();
        src.clip = art::sound(clipName);
        ca.audioSources.push_back(Ref<AudioSource>::from(&src));
    }

    ca.avatarTemplate = tmpl.ref();
    ca.reel = window.ref();
    // List position and picture number differ by one: entry 0 is avatar 1 and entry 11 is avatar
    // 12. Avatar 0 is kept out of the reel because it is the picture for having none.
    for (int i = 0; i < 12; ++i) ca.sprites.push_back(art::avatarSprite(i + 1));
    ca.noAvatarSprite = art::avatarSprite(0);
    ca.speed = 30.f;
    ca.matchPlayersCanvas = screen.ref();
    ca.cancelGameButton = cancel.gameObject().ref();
    ca.opponentNameText = oppName.ref();
    ca.leftCoins = left.ref();
    ca.rightCoins = right.ref();
    ca.centerCoins = pot.ref();
    ca.cantPlayNowOppo = cantPlay.ref();
    ca.longTimeMessage = longTime.ref();
    ca.messageBubble = bubble.ref();
    ca.messageBubbleText = bubbleText.ref();
    longTime.setActive(false);
    cantPlay.setActive(false);
    bubble.setActive(false);

    // SetMyData works on the player's own half of the screen and shares the cancel button and the
    // ControlAvatars with the search, so it is added once those exist.
    auto& own = screen.addComponent<SetMyData>();
    own.myName = myName.ref();
    own.myAvatar = myPic.ref();
    own.backButton = cancel.gameObject().ref();
    own.controlAvatars = Ref<ControlAvatars>::from(&ca);

    // Held tall: the two frames closer together with their stakes under
    // them, "VS" and the notice above, the pot and the chat bubble below.
    auto& shape = screen.addComponent<HudShapeLayout>();
    tallPlace(shape, screen, "Title", {0.5f, 1.f}, {0.f, -60.f}, {600.f, 60.f});
    tallPlace(shape, screen, "LongTimeMessage", {0.5f, 0.5f}, {0.f, 330.f}, {380.f, 60.f});
    tallPlace(shape, screen, "VsText", {0.5f, 0.5f}, {0.f, 230.f}, {160.f, 90.f});
    // At 140 either side of the middle, frames of 240 leave 40 between them and take 520 in all,
    // where the wide places need 880. The stakes below use the same x values to stay under their
    // frames.
    tallPlace(shape, screen, "AvatarFrameOpponent", {0.5f, 0.5f}, {-140.f, 20.f}, {240.f, 280.f});
    tallPlace(shape, screen, "AvatarFrameMy", {0.5f, 0.5f}, {140.f, 20.f}, {240.f, 280.f});
    tallPlace(shape, screen, "LeftCoins", {0.5f, 0.5f}, {-140.f, -160.f}, {200.f, 50.f});
    tallPlace(shape, screen, "RightCoins", {0.5f, 0.5f}, {140.f, -160.f}, {200.f, 50.f});
    tallPlace(shape, screen, "CantPlayNowOppo", {0.5f, 0.5f}, {0.f, -160.f}, {520.f, 80.f});
    tallPlace(shape, screen, "CenterCoins", {0.5f, 0.5f}, {0.f, -290.f}, {220.f, 110.f});
    tallPlace(shape, screen, "MessageBubble", {0.5f, 0.5f}, {0.f, -410.f}, {380.f, 60.f});

    // Both fields refer to the same object, the full screen inside the canvas. Showing or hiding
    // it through either one has the same effect.
    ims.matchPlayer = screen.ref();
    ims.matchPlayersCanvas = screen.ref();
    ims.backButtonMatchPlayers = cancel.gameObject().ref();
    ims.setMyData = Ref<SetMyData>::from(&own);
    // Hidden only after its parts and refs are set up. The canvas around it stays active, so
    // activating this one object is enough to open the waiting screen.
    screen.setActive(false);
}

// ---- dialogs ------------------------------------------------------------------------------

void buildDialogs(Scene& scene, InitMenuScript& ims) {
    InitMenuScript* m = &ims;
    GameObject& canvas = ui::canvas(scene, "DialogCanvas", 20);

    // A refused shop request, over whichever shop is open.
    GameObject& msg = label(scene, canvas.transform(), "ShopMessage", "", {0.5f, 0.f}, {0.f, 130.f}, {800.f, 40.f},
                            26, Color{1.f, 0.6f, 0.5f, 1.f}, TextAnchor::MiddleCenter, true);
    ims.shopMessage = msg.ref();

    GameObject& dialog = ui::fill(scene, canvas.transform(), "NotEnoughCoinsDialog");
    // An image without a sprite covers the whole screen in black at 0.6, which dims the menu
    // behind the box. The rename and remove dialogs use the same backing.
    ui::image(dialog, Sprite{}, Color{0.f, 0.f, 0.f, 0.6f});
    GameObject& box = panel(scene, dialog.transform(), "Box", {0.5f, 0.5f}, {0.f, 0.f}, {520.f, 260.f},
                            Color::fromBytes(14, 40, 34, 250));
    label(scene, box.transform(), "Title", "Not enough coins", {0.5f, 1.f}, {0.f, -50.f}, {480.f, 50.f}, 36, kGold,
          TextAnchor::MiddleCenter, true);
    label(scene, box.transform(), "Text", "Win a match to earn more coins.", {0.5f, 0.5f}, {0.f, 0.f},
          {480.f, 40.f}, 24, kSoft);
    ui::button(scene, box.transform(), "ButtonNotEnoughCoinsOk", "OK", {0.5f, 0.f}, {0.f, 50.f}, {180.f, 60.f},
               [m] { m->hideNotEnoughCoins(); });
    ims.dialog = dialog.ref();

    GameObject& change = ui::fill(scene, canvas.transform(), "ChangeNameDialog");
    ui::image(change, Sprite{}, Color{0.f, 0.f, 0.f, 0.6f});
    GameObject& cbox = panel(scene, change.transform(), "Box", {0.5f, 0.5f}, {0.f, 0.f}, {560.f, 300.f},
                             Color::fromBytes(14, 40, 34, 250));
    label(scene, cbox.transform(), "Title", "Change name", {0.5f, 1.f}, {0.f, -44.f}, {480.f, 50.f}, 34, kGold,
          TextAnchor::MiddleCenter, true);
    GameObject& field = ui::rect(scene, cbox.transform(), "InputNewName", {0.5f, 0.5f}, {0.f, 20.f}, {440.f, 56.f});
    ui::image(field, art::uiSprite("white"), Color{1.f, 1.f, 1.f, 0.95f});
    GameObject& fieldText = ui::fill(scene, field.transform(), "Text", 10.f);
    Text& ft = ui::text(fieldText, "", 26, Color::fromBytes(20, 30, 30), TextAnchor::MiddleLeft);
    ft.raycastTarget = false;
    // The InputField sits on the white box and works through the child Text given to it below.
    // That text is no raycast target, so a click on the letters reaches the field behind them.
    auto& input = field.addComponent<InputField>();
    input.characterLimit = 24;
    input.textComponent = Ref<Text>::from(&ft);
    GameObject& tooShort = label(scene, cbox.transform(), "TooShortText", "The name is too short", {0.5f, 0.5f},
                                 {0.f, -30.f}, {440.f, 30.f}, 20, Color{1.f, 0.6f, 0.5f, 1.f});
    tooShort.setActive(false);
    ui::button(scene, cbox.transform(), "ButtonChangeNameOk", "OK", {0.5f, 0.f}, {-110.f, 50.f}, {180.f, 60.f},
               [m] { m->changeUserName(); });
    ui::button(scene, cbox.transform(), "ButtonChangeNameCancel", "Cancel", {0.5f, 0.f}, {110.f, 50.f},
               {180.f, 60.f}, [m] { m->hideChangeDialog(); }, kSoft);
    ims.changeDialog = change.ref();
    ims.inputNewName = Ref<InputField>::from(&input);
    ims.tooShortText = tooShort.ref();
    // The message and the two dialogs start hidden, after their refs have been stored in the
    // script that shows them.
    msg.setActive(false);
    dialog.setActive(false);
    change.setActive(false);

    // This relies on ims.menuCanvas being set already, because the friends screen copies that ref.
    // buildMenuScene sets it before it calls buildDialogs.
    buildFriendsScreen(scene, ims);
    buildInvitationDialog(scene, canvas.transform(), "InvitationDialog");
    // Extras run after the friends screen and the dialogs exist, so they can look those up, but
    // before the wallet, which buildMenuScene adds afterwards. An extra must not register another
    // one while it runs, since growing the list would break this loop.
    for (const auto& extra : scene.engine().state<MenuSceneExtras>().extras) extra(scene);
}

void addMenuSceneExtra(Engine& engine, std::function<void(Scene&)> extra) {
    // The list belongs to the engine's state and not to a scene, and building the menu does not
    // empty it, so a registered extra runs again on each build. Register it before the menu is
    // built: one added later has no effect until the next build.
    engine.state<MenuSceneExtras>().extras.push_back(std::move(extra));
}

// ---- the friends screen ---------------------------------------------------------------------

namespace {

/// The parts both kinds of entry have: picture, name and the invite or
/// challenge button; the entry hangs in the list, which places it.
GameObject& friendEntry(Scene& scene, Transform& parent, const std::string& name, const std::string& buttonLabel) {
    // The child names are part of the contract, as code handling a copy can reach its parts only
    // by looking them up. The width of 700 equals the inner width of the friends list, 720 less
    // 20.
    GameObject& e = panel(scene, parent, name, {0.5f, 1.f}, {0.f, 0.f}, {700.f, 96.f}, Color::fromBytes(20, 60, 50, 245));
    GameObject& pic = ui::rect(scene, e.transform(), "FriendAvatar", {0.f, 0.5f}, {58.f, 0.f}, {76.f, 76.f});
    ui::image(pic, art::avatarSprite(0)).preserveAspect = true;
    pic.getComponent<Image>()->raycastTarget = false;
    label(scene, e.transform(), "FriendName", "", {0.f, 0.5f}, {250.f, 12.f}, {280.f, 40.f}, 28, Color::white,
          TextAnchor::MiddleLeft, true);
    // No action is given here, because it depends on the friend a copy stands for and a template
    // stands for nobody.
    ui::button(scene, e.transform(), "InviteFriendButton", buttonLabel, {1.f, 0.5f}, {-210.f, 0.f}, {150.f, 56.f}, {},
               kGreenButton);
    return e;
}

}  // namespace

void buildFriendsScreen(Scene& scene, InitMenuScript& ims) {
    // Below the waiting screen: an accepted challenge opens it over this one.
    GameObject& canvas = ui::canvas(scene, "FriendsCanvas", 8);
    // The component is on the canvas and not on the screen below it. The screen is switched off
    // while the list is closed, and the FriendsMenu has to stay on an active object meanwhile.
    auto& fm = canvas.addComponent<FriendsMenu>();
    FriendsMenu* f = &fm;

    GameObject& screen = ui::fill(scene, canvas.transform(), "FriendsScreen");
    ui::image(screen, Sprite{}, kVeil);
    label(scene, screen.transform(), "FriendsTitle", "Friends", {0.5f, 1.f}, {0.f, -56.f}, {600.f, 60.f}, 46, kGold,
          TextAnchor::MiddleCenter, true);
    ui::button(scene, screen.transform(), "ButtonFriendsBack", "Back", {1.f, 1.f}, {-120.f, -56.f}, {180.f, 56.f},
               [f] { f->hideFriends(); }, kSoft);

    GameObject& field = ui::rect(scene, screen.transform(), "FriendsFilter", {0.5f, 1.f}, {0.f, -130.f}, {700.f, 52.f});
    ui::image(field, art::uiSprite("white"), Color{1.f, 1.f, 1.f, 0.95f});
    GameObject& fieldText = ui::fill(scene, field.transform(), "Text", 12.f);
    Text& ft = ui::text(fieldText, "", 24, Color::fromBytes(20, 30, 30), TextAnchor::MiddleLeft);
    ft.raycastTarget = false;
    GameObject& hint = ui::fill(scene, field.transform(), "Placeholder", 12.f);
    Text& ht = ui::text(hint, "Find a friend", 24, Color::fromBytes(110, 120, 120), TextAnchor::MiddleLeft);
    ht.raycastTarget = false;
    auto& input = field.addComponent<InputField>();
    input.characterLimit = 24;
    input.textComponent = Ref<Text>::from(&ft);
    input.placeholder = Ref<Text>::from(&ht);
    // The new text passed by the event is ignored; FilterFriends takes no argument and has the
    // field itself through filterInputField, set further down.
    input.onValueChanged.addListener([f](const std::string&) { f->FilterFriends(); });
    field.addComponent<FriendsFilteringScript>();

    // The name comes from a constant of FriendsMenu so that both sides use one spelling. Typing it
    // out here would let the two drift apart.
    GameObject& mask = ui::rect(scene, screen.transform(), FriendsMenu::kScrollName, {0.5f, 0.5f}, {0.f, -60.f},
                                {720.f, 460.f});
    ui::image(mask, Sprite{}, Color{0.f, 0.f, 0.f, 0.25f});
    auto& scroll = mask.addComponent<ScrollRect>();
    scroll.horizontal = false;
    scroll.mask = true;
    GameObject& list = scene.createObject("FriendsList", &mask.transform());
    // The anchors span the top edge of the mask and the pivot is at the top, so the list hangs
    // from there and grows downwards. Its width is the mask's 720 less 20, which is 700. The
    // height is 0 because the list starts empty.
    list.addComponent<RectTransform>().set({0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0.f, 0.f}, {-20.f, 0.f});
    list.addComponent<FriendsListLayout>();
    scroll.content = Ref<RectTransform>::from(list.getComponent<RectTransform>());

    // The templates stay hidden beside the list; the menu copies them into it.
    GameObject& invitable = friendEntry(scene, screen.transform(), "FriendTemplate", "Invite");
    GameObject& backend = friendEntry(scene, screen.transform(), "FriendTemplate2", "Challenge");
    // The red lamp and the word "Offline" agree as the starting state. Both sit at y -22, under
    // the name, which friendEntry places at 12 to leave room for them.
    GameObject& lamp = ui::rect(scene, backend.transform(), FriendEntry::kLampName, {0.f, 0.5f}, {122.f, -22.f},
                                {18.f, 18.f});
    ui::image(lamp, art::uiSprite("circle"), Color{1.f, 0.f, 0.f, 1.f}).raycastTarget = false;
    label(scene, backend.transform(), FriendEntry::kWordName, "Offline", {0.f, 0.5f}, {190.f, -22.f}, {100.f, 26.f},
          20, kSoft, TextAnchor::MiddleLeft);
    // Remove is centred 62 from the right edge and 110 wide, so it begins 117 from it. The
    // challenge button ends at 210 - 75 = 135, which leaves 18 between them.
    dangerous(ui::button(scene, backend.transform(), "DeleteFriend", "Remove", {1.f, 0.5f}, {-62.f, 0.f},
                         {110.f, 48.f}, {}));
    backend.addComponent<FriendEntry>();
    invitable.setActive(false);
    backend.setActive(false);

    // Remove, once confirmed.
    GameObject& confirm = ui::fill(scene, canvas.transform(), "RemoveFriendDialog");
    // This dialog hangs on the canvas and not on the friends screen, so hiding the screen does not
    // hide the dialog with it.
    ui::image(confirm, Sprite{}, Color{0.f, 0.f, 0.f, 0.6f});
    GameObject& box = panel(scene, confirm.transform(), "Box", {0.5f, 0.5f}, {0.f, 0.f}, {560.f, 240.f},
                            Color::fromBytes(14, 40, 34, 250));
    GameObject& question = label(scene, box.transform(), "Text", "", {0.5f, 1.f}, {0.f, -70.f}, {500.f, 60.f}, 26,
                                 Color::white, TextAnchor::MiddleCenter, true);
    // Built without an action, as the friend to remove is not known yet. The FriendsMenu receives
    // the button through confirmDialogButton and the question through confirmDialogText.
    Button& yes = dangerous(ui::button(scene, box.transform(), "ButtonRemoveFriendYes", "Remove", {0.5f, 0.f},
                                       {-110.f, 50.f}, {180.f, 60.f}, {}));
    // "Keep" only closes the dialog and touches nothing else. The pointer is to the dialog that
    // contains the button.
    GameObject* confirmObj = &confirm;
    ui::button(scene, box.transform(), "ButtonRemoveFriendNo", "Keep", {0.5f, 0.f}, {110.f, 50.f}, {180.f, 60.f},
               [confirmObj] { confirmObj->setActive(false); }, kSoft);
    confirm.setActive(false);

    fm.list = list.ref();
    fm.friendTemplate = invitable.ref();
    fm.friendTemplate2 = backend.ref();
    fm.friendsMenu = screen.ref();
    // The ref is copied now, so a menuCanvas set later would not reach the FriendsMenu.
    fm.mainMenu = ims.menuCanvas;
    fm.filterInputField = field.ref();
    fm.confirmDialog = confirm.ref();
    fm.confirmDialogText = question.ref();
    fm.confirmDialogButton = yes.gameObject().ref();
    ims.friendsMenuObject = screen.ref();
    screen.setActive(false);
}

// ---- the dialog of two friends ------------------------------------------------------------------

GameObject& buildInvitationDialog(Scene& scene, Transform& canvas, const std::string& name) {
    // The root stays active all the time because it carries the Animator; only its children "Veil"
    // and "Box" are switched. Hiding the root itself would take the animator with it, and the show
    // clip could not bring the dialog back.
    GameObject& root = ui::fill(scene, canvas, name);
    GameObject& veil = ui::fill(scene, root.transform(), "Veil");
    ui::image(veil, Sprite{}, Color{0.f, 0.f, 0.f, 0.75f});
    GameObject& box = panel(scene, root.transform(), "Box", {0.5f, 0.5f}, {0.f, 0.f}, {600.f, 300.f},
                            Color::fromBytes(14, 40, 34, 250));
    label(scene, box.transform(), "Text", "", {0.5f, 1.f}, {0.f, -64.f}, {540.f, 60.f}, 30, Color::white,
          TextAnchor::MiddleCenter, true);
    GameObject& stake = ui::rect(scene, box.transform(), "Stake", {0.5f, 0.5f}, {0.f, 10.f}, {220.f, 44.f});
    coinIcon(scene, stake.transform(), "CoinIcon", {0.f, 0.5f}, {40.f, 0.f}, 34.f);
    label(scene, stake.transform(), "Amount", "", {0.5f, 0.5f}, {20.f, 0.f}, {140.f, 44.f}, 30, kGold,
          TextAnchor::MiddleLeft, true);
    // Accept and Refuse are one set of answers and OK is the other. OK, in the middle from -100 to
    // 100, overlaps Accept, which ends at -20, and Refuse, which begins at 20, so whoever opens
    // the dialog must leave only one set visible.
    ui::button(scene, box.transform(), "Accept", "Accept", {0.5f, 0.f}, {-120.f, 56.f}, {200.f, 64.f}, {}, kGreenButton);
    ui::button(scene, box.transform(), "Refuse", "Refuse", {0.5f, 0.f}, {120.f, 56.f}, {200.f, 64.f}, {},
               Color{1.f, 0.8f, 0.8f, 1.f});
    ui::button(scene, box.transform(), "Ok", "OK", {0.5f, 0.f}, {0.f, 56.f}, {200.f, 64.f}, {});

    auto& anim = root.addComponent<Animator>();
    // On and off are stored as 1 or 0 in the first component of the key. Step keeps the value from
    // being blended, as there is nothing between shown and hidden.
    auto activeKey = [](float on) { return Keyframe{0.f, glm::vec4(on, 0.f, 0.f, 0.f), Interp::Step}; };
    AnimationClip show;
    show.name = "InvitationDialogShow";
    show.length = 0.2f;
    // Tracks find their targets by child name, so renaming "Veil" or "Box" above means renaming
    // them here. Both are on from time 0, while the box grows from 0.85 to full size in 0.2
    // seconds, the length of the clip. The third scale value stays 1.
    show.tracks = {Track{"Veil", AnimProperty::Active, {activeKey(1.f)}},
                   Track{"Box", AnimProperty::Active, {activeKey(1.f)}},
                   Track{"Box", AnimProperty::LocalScale,
                         {Keyframe{0.f, glm::vec4(0.85f, 0.85f, 1.f, 0.f), Interp::Ease},
                          Keyframe{0.2f, glm::vec4(1.f, 1.f, 1.f, 0.f), Interp::Ease}}}};
    AnimationClip hide;
    hide.name = "InvitationDialogHide";
    hide.length = 0.05f;
    // Both children go off at time 0, without a shrinking step. The scale is left alone, since the
    // show clip sets it back to 0.85 in its first key.
    hide.tracks = {Track{"Veil", AnimProperty::Active, {activeKey(0.f)}},
                   Track{"Box", AnimProperty::Active, {activeKey(0.f)}}};
    anim.addClip(std::move(show));
    anim.addClip(std::move(hide));
    // The starting state equals the end of the hide clip, so the dialog stays out of sight until
    // the show clip is played.
    veil.setActive(false);
    box.setActive(false);
    return root;
}

}  // namespace bs::scenes::menu
