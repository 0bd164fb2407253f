#pragma once
// What the menu asks of the online side. The menu lives below the online
// layer, so the online layer installs one port per engine
// (MenuPort::install) and the menu's buttons, shops and waiting screen reach
// the session and the server through it. With no port installed (offline, a
// test without services) the menu offers offline play only.
//
// Every answer arrives later, on the main thread. The server keeps the coins
// and the owned items: after a purchase or a cue choice the port has already
// written the server's answer into the Profile when `done` runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bs {

class Engine;

/// One cue of the shop, as the server sells it.
struct MenuCueOffer {
    int index = 0;
    std::int64_t price = 0;
    int power = 0, aim = 0, time = 0;
};

struct MenuChatPackOffer {
    int index = 0;
    std::int64_t price = 0;
};

/// The server's price list as the menu shows it.
struct MenuCatalogue {
    std::vector<MenuCueOffer> cues;
    std::vector<MenuChatPackOffer> chatPacks;
    std::vector<std::int64_t> tableFees;  ///< [0] is table 1
};

enum class ShopKind { Cue, ChatPack };

/// How a shop request ended: `error` is the server's code when refused
/// ("InsufficientCoins", "AlreadyOwned", "NotOwned", "UnknownItem") or a
/// network failure's.
struct ShopResult {
    bool ok = false;
    std::string error;
    std::string message;
};

class MenuPort {
public:
    virtual ~MenuPort() = default;

    /// A player is signed in (the menu shows its online side only then).
    virtual bool signedIn() const = 0;

    // ---- the player --------------------------------------------------------------
    /// Prices, bonuses and table fees; `done` is not called when the list
    /// cannot be read (the menu keeps what it shows).
    virtual void readCatalogue(std::function<void(const MenuCatalogue&)> done) = 0;
    /// Reads the balance and owned items from the server into the Profile.
    virtual void refreshInventory(std::function<void(bool ok)> done) = 0;
    virtual void purchase(ShopKind kind, int index, std::function<void(const ShopResult&)> done) = 0;
    virtual void useCue(int index, std::function<void(const ShopResult&)> done) = 0;
    /// Shows `name` to other players (the account and its sign-in stay as
    /// they are). `done(true)` once the server has it.
    virtual void changeDisplayName(const std::string& name, std::function<void(bool ok)> done) = 0;
    /// Signs out, forgets this device's sign-in and returns to the start screen.
    virtual void signOut() = 0;

    // ---- the waiting screen ----------------------------------------------------------
    /// Searches a room at MatchState::tableNumber (the caller set it and the stake).
    virtual void searchTable() = 0;
    /// The waiting screen has run its course: this side is ready (event 199).
    virtual void readyToPlay() = 0;
    virtual void leaveRoom() = 0;
    /// Players in the current room (0 when in none).
    virtual int playersInRoom() const = 0;
    /// Seconds a paused app keeps its seat (0: the default of no search).
    virtual void setBackgroundTimeout(double seconds) = 0;
    /// The waiting screen is up or gone (pause notices go out only while it is up).
    virtual void waitingScreenShown(bool shown) = 0;

    /// Installs `port` on `engine` (replacing an earlier one; null removes it).
    static void install(Engine& engine, std::unique_ptr<MenuPort> port);
    /// The port of `engine`, or null.
    static MenuPort* of(Engine& engine);
};

}  // namespace bs
