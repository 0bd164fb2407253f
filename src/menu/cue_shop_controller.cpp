/*
 * Draws one cue offer and turns a press of its button into a request to the server. refresh()
 * works out price, bars and button from the fields and the Profile; buyCue() then branches on the
 * own flag found there, asking the MenuPort either to select the cue or to sell it. Both requests
 * share one answer handler, which ends the busy state and redraws the offers the engine finds. A
 * changed Profile therefore reaches the button only through another refresh().
 */
#include "menu/cue_shop_controller.h"

#include <string>

#include "match/match_state.h"
#include "menu/init_menu_script.h"
#include "menu/menu_port.h"
#include "menu/owned_items.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"

namespace bs {

namespace {

const Color kLit{0.f, 1.f, 0.f, 1.f};
const Color kUnlit{1.f, 1.f, 1.f, 0.25f};

// Lights the first `lit` bars and dims the rest: with lit = 2 and four bars, 0 and 1 turn green, 2
// and 3 faint white. A count of zero or less dims all of them; one above the size lights all.
void light(std::vector<Ref<GameObject>>& bars, int lit) {
    for (size_t i = 0; i < bars.size(); ++i)
        if (GameObject* g = bars[i].get())
            if (auto* img = g->getComponent<Image>()) img->color = static_cast<int>(i) < lit ? kLit : kUnlit;
}

}  // namespace

void CueShopController::Start() { refresh(); }

void CueShopController::applyOffer(const MenuCueOffer& offer) {
    price = offer.price;
    additionalPower = offer.power;
    additionalAim = offer.aim;
    additionalTime = offer.time;
    refresh();
}

void CueShopController::refresh() {
    const Profile& me = Profile::of(engine());
    if (GameObject* p = priceText.get())
        if (auto* t = p->getComponent<Text>()) t->text = "  " + std::to_string(price);
    light(forceIndicators, additionalPower);
    light(aimIndicators, additionalAim);
    light(timeIndicators, additionalTime);

    own = owned_items::contains(me.ownedCues, index);
    auto* img = button ? button->getComponent<Image>() : nullptr;
    // The buy look is read off the button once, before the lines below overwrite it. Without the
    // flag, a refresh of an owned cue would store the owned look as the buy look.
    if (img && !buySpriteKept_) {
        buySprite_ = img->sprite;
        buyTint_ = img->color;
        buySpriteKept_ = true;
    }
    if (img) {
        img->sprite = own && blueSprite.valid() ? blueSprite : buySprite_;
        img->color = own ? blueTint : buyTint_;
    }
    // Ownership is asked first, so a cue missing from ownedCues reads kBuy even if cueIndex names
    // it.
    if (GameObject* b = buttonText.get())
        if (auto* t = b->getComponent<Text>()) t->text = !own ? kBuy : me.cueIndex == index ? kUsing : kUse;
}

void CueShopController::setBusy(bool busy) {
    busy_ = busy;
    if (GameObject* b = button.get())
        if (auto* btn = b->getComponent<Button>()) btn->interactable = !busy;
}

void CueShopController::buyCue() {
    if (busy_) return;
    Engine& e = engine();
    MenuPort* port = MenuPort::of(e);
    InitMenuScript* menu = e.findObjectOfType<InitMenuScript>(true);
    if (!port) {
        if (menu) menu->showShopMessage("The shop needs a connection");
        return;
    }
    const Profile& me = Profile::of(e);
    // The answer can arrive after this offer is gone, so the handler holds a Ref and gives up when
    // it is empty.
    const Ref<CueShopController> self = Ref<CueShopController>::from(this);
    auto answer = [self](const ShopResult& r) {
        CueShopController* c = self.get();
        if (!c) return;
        c->setBusy(false);
        InitMenuScript* m = c->engine().findObjectOfType<InitMenuScript>(true);
        if (!r.ok) {
            log::warn("CueShop", r.error);
            if (m && r.error == "InsufficientCoins") m->showNotEnoughCoins();
            else if (m) m->showShopMessage(r.message.empty() ? r.error : r.message);
            // What this device believed was not what the server has.
            if (m) m->refreshFromServer();
        }
        // Every offer shows the server's answer: the one in use may have moved.
        for (CueShopController* o : c->engine().findObjectsOfType<CueShopController>(true)) o->refresh();
        if (m) m->updateCoinsTexts();
    };
    if (own) {
        if (me.cueIndex == index) return;  // already in use
        // Busy is set before the call: an answer given within the call would otherwise clear it
        // too early and leave the button waiting for good.
        setBusy(true);
        port->useCue(index, answer);
        return;
    }
    // The server checks the price again; this only spares a request that
    // cannot succeed.
    if (me.coinsCount < price) {
        if (menu) menu->showNotEnoughCoins();
        return;
    }
    setBusy(true);
    port->purchase(ShopKind::Cue, index, answer);
}

}  // namespace bs
