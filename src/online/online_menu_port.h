#pragma once
// The menu's way to the signed-in session: the MenuPort of the online side,
// over the backend client (shop, coins, name) and the OnlineSessionManager
// (search, ready, leave). It also hands the session's reports of the
// opponent (found, left, paused) on to the menu's waiting screen.

namespace bs {
class Engine;
}

namespace bs::online {

/// Installs the online MenuPort on `engine` (OnlineServices open). The port
/// finds the session when it is used, so it may go in before the sign-in.
void installMenuPort(Engine& engine);

}  // namespace bs::online
