#include "app/window_online.h"

#include "app/settings_file.h"
#include "platform/engine/log.h"

#if defined(BS_HAVE_BS_ONLINE)
#include "online/match_room_link.h"
#include "online/online_menu_port.h"
#include "online/online_services.h"
#include "online/sign_in_flow.h"
#include "wallet/wallet_connection.h"
#endif

namespace bs::app {

void openOnline([[maybe_unused]] Engine& engine, [[maybe_unused]] const std::string& url) {
#if defined(BS_HAVE_BS_ONLINE)
    online::OnlineServices::of(engine).open(engine, url);
    online::SignInFlow::install(engine);
    online::installMenuPort(engine);
    MatchRoomLink::install(engine);
    // The file was read and checked at start; a file gone since leaves the default.
    const SettingsResult settings = loadSettings(defaultSettingsPath());
    wallet::WalletConnection::of(engine).setOrigin(walletOrigin(settings.settings.value_or(GameSettings{}), url));
    log::info("online services", url);
#endif
}

}  // namespace bs::app
