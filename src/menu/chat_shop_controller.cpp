#include "menu/chat_shop_controller.h"

#include "config/static_strings.h"
#include "match/match_state.h"
#include "menu/coin_format.h"
#include "menu/init_menu_script.h"
#include "menu/menu_port.h"
#include "menu/owned_items.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

namespace {

Text* textOf(const Ref<GameObject>& r) {
    GameObject* g = r.get();
    return g ? g->getComponent<Text>() : nullptr;
}

}  // namespace

void ChatShopController::fillData(int i) {
    if (i < 0 || i >= StaticStrings::chatPackCount) {
        log::warn("ChatShop: no such pack", i);
        return;
    }
    index = i;
    setPrice(StaticStrings::chatPrices[static_cast<size_t>(i)]);
    if (Text* t = textOf(chatName)) t->text = StaticStrings::chatNames[static_cast<size_t>(i)];
    // Packs are ragged (pack 0 has four messages): spare bubbles are hidden.
    const auto& messages = StaticStrings::chatMessagesExtended[static_cast<size_t>(i)];
    for (size_t j = 0; j < bubbles.size(); ++j) {
        GameObject* b = bubbles[j].get();
        if (!b) continue;
        const bool used = j < messages.size();
        b->setActive(used);
        if (used && b->transform().childCount() > 0)
            if (auto* t = b->transform().child(0)->gameObject().getComponent<Text>()) t->text = messages[j];
    }
    const Profile& me = Profile::of(engine());
    if (!me.ownedChats.empty() && owned_items::contains(me.ownedChats, i)) showOwned();
    else if (Text* t = textOf(buttonText)) t->text = kBuy;
}

void ChatShopController::setPrice(std::int64_t p) {
    price = p;
    if (Text* t = textOf(priceText)) t->text = coins::balanceText(p);
}

void ChatShopController::showOwned() {
    if (GameObject* b = button.get())
        if (auto* btn = b->getComponent<Button>()) btn->interactable = false;
    if (Text* t = textOf(buttonText)) t->text = kOwned;
}

void ChatShopController::buyChat() {
    if (busy_) return;
    Engine& e = engine();
    InitMenuScript* menu = e.findObjectOfType<InitMenuScript>(true);
    MenuPort* port = MenuPort::of(e);
    if (!port) {
        if (menu) menu->showShopMessage("The shop needs a connection");
        return;
    }
    if (Profile::of(e).coinsCount < price) {
        if (menu) menu->showNotEnoughCoins();
        return;
    }
    busy_ = true;
    if (GameObject* b = button.get())
        if (auto* btn = b->getComponent<Button>()) btn->interactable = false;
    const Ref<ChatShopController> self = Ref<ChatShopController>::from(this);
    port->purchase(ShopKind::ChatPack, index, [self](const ShopResult& r) {
        ChatShopController* c = self.get();
        if (!c) return;
        c->busy_ = false;
        InitMenuScript* m = c->engine().findObjectOfType<InitMenuScript>(true);
        if (r.ok || r.error == "AlreadyOwned") {
            c->showOwned();
        } else {
            log::warn("ChatShop", r.error);
            if (GameObject* b = c->button.get())
                if (auto* btn = b->getComponent<Button>()) btn->interactable = true;
            if (m && r.error == "InsufficientCoins") m->showNotEnoughCoins();
            else if (m) m->showShopMessage(r.message.empty() ? r.error : r.message);
            if (m) m->refreshFromServer();
        }
        if (m) m->updateCoinsTexts();
    });
}

}  // namespace bs
