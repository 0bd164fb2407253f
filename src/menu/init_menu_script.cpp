#include "menu/init_menu_script.h"

#include <charconv>
#include <cstdio>

#include "match/match_state.h"
#include "config/static_strings.h"
#include "match/computer_opponent.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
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

std::string numberText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

void InitMenuScript::Start() {
    const Profile& me = Profile::of(engine());
    if (Text* t = textOf(videoRewardText)) t->text = "+" + std::to_string(StaticStrings::rewardForVideoAd);
    // Nobody signed in on this device yet: the menu greets the first player.
    if (Text* t = textOf(playerName)) t->text = me.name.empty() ? StaticStrings::offlineModePlayer1Name : me.name;
    if (me.avatar && playerAvatar) {
        if (auto* img = playerAvatar->getComponent<Image>()) img->sprite = Sprite::fromTexture(me.avatar);
    }
    writeMeta();
    if (Text* t = textOf(coinsText)) t->text = std::to_string(me.coinsCount);
    if (Text* t = textOf(coinsTextShop)) t->text = std::to_string(me.coinsCount);
    if (StaticStrings::hideCoinsTabInShop && coinsTab) coinsTab->setActive(false);
}

void InitMenuScript::Update() { writeMeta(); }

void InitMenuScript::writeMeta() {
    const float meta = engine().keyValueStore().getFloat("Meta", 0.f);
    Text* t = textOf(metaText);
    if (!t) return;
    t->text = numberText(meta);
    if (Text* w = textOf(metaTxtOnWithScreen)) w->text = t->text;
}

void InitMenuScript::backToMenuFromTableSelect() {
    if (tablesCanvas) tablesCanvas->setActive(false);
    if (menuCanvas) menuCanvas->setActive(true);
    if (gameTitle) gameTitle->setActive(true);
}

void InitMenuScript::showSelectTableScene(bool challengeFriend) {
    if (!challengeFriend) MatchState::of(engine()).inviteFriendActivated = false;
    if (menuCanvas) menuCanvas->setActive(false);
    if (gameTitle) gameTitle->setActive(false);
    if (tablesCanvas) tablesCanvas->setActive(true);
}

void InitMenuScript::playOffline() {
    MatchState& gm = MatchState::of(engine());
    gm.tableNumber = 0;
    gm.offlineMode = true;
    gm.roomOwner = true;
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
    auto [p, ec] = std::from_chars(t->text.data(), t->text.data() + t->text.size(), n);
    if (ec != std::errc() || p != t->text.data() + t->text.size()) {
        log::warn("SetTableNumber", t->text);
        return;
    }
    MatchState::of(engine()).tableNumber = n;
}

void InitMenuScript::showQuit() { engine().quit(); }

}  // namespace bs
