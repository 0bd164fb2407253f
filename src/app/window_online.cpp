#include "app/window_online.h"

#include "app/settings_file.h"
#include "platform/engine/log.h"

#if defined(BS_HAVE_BS_ONLINE)
#include "online/match_room_link.h"
#include "online/online_menu_port.h"
#include "online/online_services.h"
#include "online/sign_in_flow.h"
#include "platform/engine/engine.h"
#include "platform/frontend/sdl_clipboard.h"
#include "scenes/screen_toast.h"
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
    wallet::WalletConnection& walletLink = wallet::WalletConnection::of(engine);
    const GameSettings chosen = settings.settings.value_or(GameSettings{});
    walletLink.setOrigin(walletOrigin(chosen, url));
    walletLink.setCaFile(chosen.walletCa);
    // The window's own toast and the system clipboard (the wallet's address
    // and messages); both live as long as the engine.
    walletLink.setToast(&scenes::ScreenToast::of(engine));
    walletLink.setClipboard(&engine.state<frontend::SdlClipboard>());
    log::info("online services", url);
#endif
}

}  // namespace bs::app
