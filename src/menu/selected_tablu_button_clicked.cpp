#include "menu/selected_tablu_button_clicked.h"

#include "match/match_state.h"
#include "menu/coin_format.h"
#include "menu/init_menu_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"

namespace bs {

void SelectedTabluButtonClicked::Start() { setFee(fee); }

void SelectedTabluButtonClicked::setFee(std::int64_t f) {
    fee = f;
    if (GameObject* g = feeText.get())
        if (auto* t = g->getComponent<Text>()) t->text = coins::balanceText(f);
}

void SelectedTabluButtonClicked::onClick() {
    Engine& e = engine();
    InitMenuScript* menu = e.findObjectOfType<InitMenuScript>(true);
    if (!menu) {
        log::warn("table button without a menu", tableNumber);
        return;
    }
    // The server refuses a seat to a player who cannot pay; this spares the
    // search that would end that way.
    if (Profile::of(e).coinsCount < fee) {
        menu->showNotEnoughCoins();
        return;
    }
    menu->startQuickGameTableNumer(tableNumber, static_cast<std::int32_t>(fee));
}

}  // namespace bs
