#pragma once
// The window's online side: the services at one address, the start screen's
// way to the session, the room link of every online match and the web wallet.

#include <string>

namespace bs {
class Engine;
}

namespace bs::app {

/// Opens `engine`'s services at `url` ("http://host:port") and installs the
/// sign-in flow, the match's room link and the web wallet (at the settings
/// file's `wallet`, else at `url` + "/wallet", its certificate checked against
/// the file's `wallet_ca` when set). The sign-in itself starts on the
/// start screen. Does nothing in a build without the online layer.
void openOnline(Engine& engine, const std::string& url);

}  // namespace bs::app
