/*
 * Fills the main menu and carries out its buttons' actions, switching canvases and passing online
 * requests to MenuPort. Start first shows what the local Profile holds, then, for a signed-in
 * player, asks the server for prices and balance; the answers come back through applyCatalogue and
 * the callback in refreshFromServer. Play actions put their choices into MatchState before they
 * load the game scene or begin a search, since neither call is given a table or stake. Object
 * references are checked before use, so a scene may leave out a label or panel.
 */
#include "menu/init_menu_script.h"

#include <charconv>
#include <cstdio>

#include "config/static_strings.h"
#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "menu/chat_shop_controller.h"
#include "menu/coin_format.h"
#include "menu/cue_shop_controller.h"
#include "menu/menu_port.h"
#include "menu/selected_tablu_button_clicked.h"
#include "menu/set_my_data.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text.h"

namespace bs {

namespace {

Text* textOf(const Ref<GameObject>& r) {
    GameObject* g = r.get();
    return g ? g->getComponent<Text>() : nullptr;
}

void show(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = r.get()) g->setActive(on);
}

std::string numberText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

void InitMenuScript::Start() {
    Engine& e = engine();
    const Profile& me = Profile::of(e);
    if (Text* t = textOf(videoRewardText)) t->text = "+" + std::to_string(StaticStrings::rewardForVideoAd);
    // Nobody signed in on this device yet: the menu greets the first player.
    if (Text* t = textOf(playerName)) t->text = me.name.empty() ? StaticStrings::offlineModePlayer1Name : me.name;
    if (me.avatar && playerAvatar) {
        if (auto* img = playerAvatar->getComponent<Image>()) img->sprite = Sprite::fromTexture(me.avatar);
    }
    writeMeta();
    updateCoinsTexts();
    if (StaticStrings::hideCoinsTabInShop && coinsTab) coinsTab->setActive(false);
    show(dialog, false);
    show(changeDialog, false);
    show(shopMessage, false);

    MenuPort* port = MenuPort::of(e);
    // A port without a signed-in player counts as no port here: the online objects are hidden and
    // no server read begins.
    if (port && !port->signedIn()) port = nullptr;
    for (const Ref<GameObject>& o : onlineObjects) show(o, port != nullptr);
    if (!port) return;
    // What the server has now: prices may have changed and a match may have
    // moved coins since the menu was last up.
    const Ref<InitMenuScript> self = Ref<InitMenuScript>::from(this);
    // The answer comes later, when this menu may be gone, so the callback goes through the Ref and
    // checks it instead of capturing a bare this.
    port->readCatalogue([self](const MenuCatalogue& c) {
        if (InitMenuScript* m = self.get()) m->applyCatalogue(c);
    });
    refreshFromServer();
}

void InitMenuScript::refreshFromServer() {
    MenuPort* port = MenuPort::of(engine());
    if (!port) return;
    const Ref<InitMenuScript> self = Ref<InitMenuScript>::from(this);
    // A failed read leaves labels and shops as they were. On success the new balance is already in
    // the Profile, so redrawing from there is enough.
    port->refreshInventory([self](bool ok) {
        InitMenuScript* m = self.get();
        if (!m || !ok) return;
        m->updateCoinsTexts();
        for (CueShopController* o : m->engine().findObjectsOfType<CueShopController>(true)) o->refresh();
        for (ChatShopController* o : m->engine().findObjectsOfType<ChatShopController>(true)) o->fillData(o->index);
    });
}

void InitMenuScript::Update() { writeMeta(); }

// Runs every frame, so a change to the stored "Meta" number appears without anyone announcing it.
// When metaText is absent the second label is not written either.
void InitMenuScript::writeMeta() {
    const float meta = engine().keyValueStore().getFloat("Meta", 0.f);
    Text* t = textOf(metaText);
    if (!t) return;
    t->text = numberText(meta);
    if (Text* w = textOf(metaTxtOnWithScreen)) w->text = t->text;
}

// ---- screens --------------------------------------------------------------------------

void InitMenuScript::showOnly(const Ref<GameObject>& screen) {
    // The requested screen comes on last because it can be one of those switched off here; the
    // other order would hide it again. An empty reference leaves them all hidden.
    show(menuCanvas, false);
    show(gameTitle, false);
    show(playerBar, false);
    show(tablesCanvas, false);
    show(cueShopCanvas, false);
    show(chatShopCanvas, false);
    show(shopMessage, false);
    show(screen, true);
}

// Hides the tables but neither shop, which is why backToMenuFromShop clears the screens with
// showOnly before coming here.
void InitMenuScript::backToMenuFromTableSelect() {
    if (tablesCanvas) tablesCanvas->setActive(false);
    if (menuCanvas) menuCanvas->setActive(true);
    if (gameTitle) gameTitle->setActive(true);
    show(playerBar, true);
}

void InitMenuScript::showSelectTableScene(bool challengeFriend) {
    // An ordinary table choice drops a friend challenge left over from before; with true the flag
    // stays as it was.
    if (!challengeFriend) MatchState::of(engine()).inviteFriendActivated = false;
    showOnly(tablesCanvas);
}

void InitMenuScript::showCueShop() {
    showOnly(cueShopCanvas);
    for (CueShopController* o : engine().findObjectsOfType<CueShopController>(true)) o->refresh();
    updateCoinsTexts();
}

void InitMenuScript::showChatShop() {
    showOnly(chatShopCanvas);
    updateCoinsTexts();
}

void InitMenuScript::backToMenuFromShop() {
    showOnly({});
    backToMenuFromTableSelect();
}

// ---- play -------------------------------------------------------------------------------

void InitMenuScript::playOffline() {
    MatchState& gm = MatchState::of(engine());
    gm.tableNumber = 0;
    gm.offlineMode = true;
    gm.roomOwner = true;
    // Clears a computer opponent requested by an earlier playVsComputer, which could otherwise
    // carry over into this two-player match.
    ComputerOpponent::clear(engine());
    log::info("PlayOffline", "GameScene");
    engine().loadScene("GameScene");
}

void InitMenuScript::playVsComputer(int level) {
    MatchState& gm = MatchState::of(engine());
    gm.tableNumber = 0;
    gm.offlineMode = true;
    gm.roomOwner = true;
    ComputerOpponent::request(engine(), level);
    log::info("PlayVsComputer", level);
    engine().loadScene("GameScene");
}

void InitMenuScript::setTableNumber() {
    GameObject* go = engine().find("TextTableNumber");
    Text* t = go ? go->getComponent<Text>() : nullptr;
    if (!t) {
        log::warn("SetTableNumber", "no TextTableNumber");
        return;
    }
    int n = 0;
    // The whole text has to be the number: "12" gives 12, while "12a" stops before the letter and
    // is refused, as are an empty text, " 3" and a value too large for int. A refusal keeps the
    // earlier tableNumber.
    auto [p, ec] = std::from_chars(t->text.data(), t->text.data() + t->text.size(), n);
    if (ec != std::errc() || p != t->text.data() + t->text.size()) {
        log::warn("SetTableNumber", t->text);
        return;
    }
    MatchState::of(engine()).tableNumber = n;
}

void InitMenuScript::startQuickGame() {
    MenuPort* port = MenuPort::of(engine());
    if (!port) {
        log::warn("StartQuickGame", "offline");
        return;
    }
    // Reached only with a port installed, so a press without one leaves the match mode and the
    // waiting screen untouched.
    MatchState& gm = MatchState::of(engine());
    gm.offlineMode = false;
    ComputerOpponent::clear(engine());
    if (SetMyData* s = setMyData.get()) {
        s->MatchPlayer();
        s->setBackButton(true);
    }
    log::info("StartQuickGame", gm.tableNumber);
    // The search goes last: by then offline mode is off, the computer opponent is cleared and the
    // waiting screen has been reset for the new opponent.
    port->searchTable();
}

void InitMenuScript::startQuickGameTableNumer(int table, std::int32_t fee) {
    MatchState& gm = MatchState::of(engine());
    // Stake and table are stored before the call because startQuickGame takes no arguments and
    // works with whatever MatchState holds.
    gm.payoutCoins = fee;
    gm.tableNumber = table;
    startQuickGame();
}

void InitMenuScript::showQuit() { engine().quit(); }

// ---- coins and shops ------------------------------------------------------------------------

void InitMenuScript::updateCoinsTexts() {
    // The labels hold copies of this text, so this has to run again whenever coinsCount changes.
    const std::string text = coins::balanceText(Profile::of(engine()).coinsCount);
    if (Text* t = textOf(coinsText)) t->text = text;
    if (Text* t = textOf(coinsTextShop)) t->text = text;
    if (Text* t = textOf(coinsTextChatShop)) t->text = text;
}

void InitMenuScript::showNotEnoughCoins() { show(dialog, true); }

void InitMenuScript::hideNotEnoughCoins() { show(dialog, false); }

void InitMenuScript::showShopMessage(const std::string& text) {
    // The message object carries its own Text. The next showOnly hides it, so a refusal does not
    // follow the player to another screen.
    if (Text* t = textOf(shopMessage)) t->text = text;
    show(shopMessage, true);
}

// Offers are matched by index, not by their position in the list, so a shop item without an entry
// keeps the price it has.
void InitMenuScript::applyCatalogue(const MenuCatalogue& catalogue) {
    Engine& e = engine();
    for (CueShopController* o : e.findObjectsOfType<CueShopController>(true))
        for (const MenuCueOffer& c : catalogue.cues)
            if (c.index == o->index) o->applyOffer(c);
    for (ChatShopController* o : e.findObjectsOfType<ChatShopController>(true))
        for (const MenuChatPackOffer& c : catalogue.chatPacks)
            if (c.index == o->index) o->setPrice(c.price);
    for (SelectedTabluButtonClicked* b : e.findObjectsOfType<SelectedTabluButtonClicked>(true)) {
        const int t = b->tableNumber;
        // Tables count from 1 and the list from 0: with three fees, table 1 takes entry 0 and
        // table 3 takes entry 2, while tables 0 and 4 keep their present fee.
        if (t >= 1 && t <= static_cast<int>(catalogue.tableFees.size()))
            b->setFee(catalogue.tableFees[static_cast<size_t>(t - 1)]);
    }
}

// ---- the player ---------------------------------------------------------------------------

void InitMenuScript::showChangeDialog() {
    // The field opens with the current name, and the note from an earlier empty try is taken away.
    if (InputField* in = inputNewName.get()) in->setText(Profile::of(engine()).name);
    show(tooShortText, false);
    show(changeDialog, true);
}

void InitMenuScript::hideChangeDialog() { show(changeDialog, false); }

// An empty name returns early, leaving the dialog open with the note; a missing input field counts
// as empty. The other paths close the dialog at once without waiting for the server. Text equal to
// addCoinsHackString is not sent as a name.
void InitMenuScript::changeUserName() {
    InputField* in = inputNewName.get();
    const std::string name = in ? in->text() : std::string();
    if (name != StaticStrings::addCoinsHackString) {
        if (name.empty()) {
            show(tooShortText, true);
            return;
        }
        MenuPort* port = MenuPort::of(engine());
        if (!port) {
            log::warn("ChangeUserName", "offline");
        } else {
            // The account keeps its sign-in; only the name others see changes.
            const Ref<InitMenuScript> self = Ref<InitMenuScript>::from(this);
            port->changeDisplayName(name, [self, name](bool ok) {
                InitMenuScript* m = self.get();
                // After a refusal the Profile and the label both keep the old name, so the two
                // stay in step.
                if (!m || !ok) return;
                Profile::of(m->engine()).name = name;
                if (Text* t = textOf(m->playerName)) t->text = name;
            });
        }
    }
    hideChangeDialog();
}

void InitMenuScript::switchUser() {
    if (MenuPort* port = MenuPort::of(engine())) {
        port->signOut();
        return;
    }
    log::warn("SwitchUser", "nobody signed in");
}

}  // namespace bs
