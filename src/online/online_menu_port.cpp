/*
 * Carries the menu's requests to the backend, the room client and the running session. Inventory
 * and shop answers are first copied into Profile and only then reported to the menu's callback.
 * Search, ready and leave go to the OnlineSessionManager, which is looked up at each call and may
 * be absent. Backend answers arrive later, so callbacks that write to Profile first check that the
 * port still lives. The first search also chains the waiting screen onto the session's opponent
 * reports.
 */
#include "online/online_menu_port.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "menu/control_avatars.h"
#include "menu/menu_port.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"

namespace bs::online {

namespace {

// Accepts only text that is a number from end to end: "-5" passes, while "", " 5" and "12x" fail.
// After a failure `out` may already have been written (12 for "12x"), so callers parse into
// locals.
bool parseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

/// The server's answer becomes the menu's working copy.
void applyInventory(Engine& engine, const services::Inventory& inv) {
    Profile& me = Profile::of(engine);
    // The amount is clamped before the narrowing cast: 3000000000 is stored as 2147483647 and a
    // negative amount as 0.
    me.coinsCount = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(inv.coins, 0, std::numeric_limits<std::int32_t>::max()));
    // An empty cue list becomes the entry for cue 0, so the profile lists at least that one. The
    // chat list is taken as it comes, empty or not.
    me.ownedCues = inv.cues.empty() ? "'0'" : inv.cues;
    me.ownedChats = inv.chats;
    // "'3';'1';'2';'0'": cue, power, aim, time.
    std::vector<std::string> parts(1);
    for (char c : inv.usedCue) {
        if (c == ';') parts.emplace_back();
        else if (c != '\'') parts.back() += c;
    }
    int v[4];
    // All four fields must parse before any is copied, so a short or damaged text leaves the
    // previous cue in place. "'3';'1';'2'" gives three parts and changes nothing.
    if (parts.size() == 4 && parseInt(parts[0], v[0]) && parseInt(parts[1], v[1]) && parseInt(parts[2], v[2]) &&
        parseInt(parts[3], v[3])) {
        me.cueIndex = v[0];
        me.cuePower = v[1];
        me.cueAim = v[2];
        me.cueTime = v[3];
    }
}

ShopResult refused(const services::BackendError& e) {
    ShopResult r;
    r.error = e.error;
    r.message = e.errorMessage;
    return r;
}

/// An answer that arrives after a sign-out is for nobody.
bool stillSignedIn(Engine& engine) {
    OnlineServices& net = OnlineServices::of(engine);
    return net.isOpen() && net.backend().signedIn();
}

ControlAvatars* waitingScreen(Engine& engine) { return engine.findObjectOfType<ControlAvatars>(true); }

class OnlineMenuPort final : public MenuPort {
public:
    // Callbacks hold their own copy of alive_, so the flag outlives the port. The destructor sets
    // it to false, and a later answer can see that without touching the destroyed object.
    explicit OnlineMenuPort(Engine& engine) : engine_(engine), alive_(std::make_shared<bool>(true)) {}
    ~OnlineMenuPort() override { *alive_ = false; }

    bool signedIn() const override {
        const OnlineSessionManager* m = OnlineSessionManager::find(engine_);
        OnlineServices& net = OnlineServices::of(engine_);
        return m && net.isOpen() && net.backend().signedIn() && !m->backendPlayerId.empty();
    }

    void readCatalogue(std::function<void(const MenuCatalogue&)> done) override {
        // With no open connection, or when the request fails, `done` is not called at all, unlike
        // in the inventory and shop calls.
        if (!open()) return;
        backend().getCatalogue(
            [done](services::Catalogue c) {
                MenuCatalogue out;
                for (const services::CueOffer& o : c.cues) out.cues.push_back({o.index, o.price, o.power, o.aim, o.time});
                for (const services::ChatPackOffer& o : c.chatPacks) out.chatPacks.push_back({o.index, o.price});
                out.tableFees = c.tableFees;
                done(out);
            },
            [](const services::BackendError& e) { log::warn("catalogue", e.error); });
    }

    void refreshInventory(std::function<void(bool)> done) override {
        if (!open()) return done(false);
        Engine* e = &engine_;
        backend().getInventory(
            [e, done, alive = alive_](services::Inventory inv) {
                // A late answer is dropped without calling `done`: applying it would put the
                // former player's coins and cues into a Profile that the sign-out has reset.
                if (!*alive || !stillSignedIn(*e)) return;
                applyInventory(*e, inv);
                done(true);
            },
            [done](const services::BackendError& err) {
                log::warn("inventory", err.error);
                done(false);
            });
    }

    void purchase(ShopKind kind, int index, std::function<void(const ShopResult&)> done) override {
        if (!open()) return done(ShopResult{false, "Offline", "No connection"});
        Engine* e = &engine_;
        backend().purchaseItem(
            kind == ShopKind::Cue ? services::ShopItem::Cue : services::ShopItem::ChatPack, index,
            [e, done, alive = alive_](services::Inventory inv) {
                if (!*alive || !stillSignedIn(*e)) return;
                // Profile is updated before `done` runs, so a callback that reads coins or owned
                // items sees the state after the purchase.
                applyInventory(*e, inv);
                done(ShopResult{true, {}, {}});
            },
            [done](const services::BackendError& err) { done(refused(err)); });
    }

    void useCue(int index, std::function<void(const ShopResult&)> done) override {
        if (!open()) return done(ShopResult{false, "Offline", "No connection"});
        Engine* e = &engine_;
        backend().useCue(
            index,
            [e, done, alive = alive_](services::Inventory inv) {
                if (!*alive || !stillSignedIn(*e)) return;
                applyInventory(*e, inv);
                done(ShopResult{true, {}, {}});
            },
            [done](const services::BackendError& err) { done(refused(err)); });
    }

    void changeDisplayName(const std::string& name, std::function<void(bool)> done) override {
        OnlineSessionManager* m = OnlineSessionManager::find(engine_);
        if (!open() || !m) return done(false);
        // The account's custom id (remembered for the next automatic sign-in)
        // is left alone: storing the new name there would sign the player
        // into a new, empty account next time. Only what others see changes:
        // the title display name (the backend id, as at every sign-in) and
        // "PlayerName".
        services::BackendClient* b = &backend();
        Engine* e = &engine_;
        b->updateDisplayName(
            m->backendPlayerId,
            [b, e, name, done, alive = alive_] {
                if (!*alive) return;
                // The second write starts only after the first succeeded, and the local name
                // changes only after both. A failure at either step leaves the old name in Profile
                // and reports false.
                b->updatePlayerData(
                    {{"PlayerName", name}},
                    [e, name, done, alive] {
                        if (!*alive) return;
                        Profile::of(*e).name = name;
                        done(true);
                    },
                    [done](const services::BackendError& err) {
                        log::warn("rename", err.error);
                        done(false);
                    });
            },
            [done](const services::BackendError& err) {
                log::warn("rename", err.error);
                done(false);
            });
    }

    // With a session object the whole job is left to it. The code below that branch serves the
    // case without one: it closes the connections, empties the stored values, resets Profile and
    // MatchState, and loads the start scene if there is one.
    void signOut() override {
        Engine& e = engine_;
        OnlineServices& net = OnlineServices::of(e);
        if (OnlineSessionManager* m = OnlineSessionManager::find(e)) {
            // This sign-out is wanted: the dropped room connection is no news.
            // The session revokes itself, clears every stored key (the
            // protected ones too) and goes back to the start screen.
            m->onDisconnected = [] {};
            m->signOut();
            return;
        }
        if (net.isOpen()) {
            // The server forgets the session and its service tokens too.
            net.backend().signOut();
            net.rooms().disconnect();
        }
        KeyValueStore& prefs = e.keyValueStore();
        prefs.deleteAll();
        prefs.save();
        Profile::of(e) = Profile{};
        MatchState& gm = MatchState::of(e);
        gm.avatarOpponent.reset();
        gm.resetAllData();
        log::info("signed out", "LoginSplash");
        if (e.hasScene("LoginSplash")) e.loadScene("LoginSplash");
    }

    void searchTable() override {
        OnlineSessionManager* m = OnlineSessionManager::find(engine_);
        if (!m) return;
        // The hooks go in before the search starts, so even an opponent found at once is reported
        // to the waiting screen.
        hook(*m);
        m->waitingScreenShown = true;
        m->JoinRoomAndStartGame();
    }

    void readyToPlay() override {
        if (OnlineSessionManager* m = OnlineSessionManager::find(engine_)) m->startGame();
    }

    void leaveRoom() override {
        if (OnlineSessionManager* m = OnlineSessionManager::find(engine_)) {
            m->imReady = false;
            m->leaveRoom();
        }
    }

    int playersInRoom() const override {
        OnlineServices& net = OnlineServices::of(engine_);
        if (!net.isOpen() || !net.rooms().inRoom()) return 0;
        return static_cast<int>(net.rooms().playerList().size());
    }

    void setBackgroundTimeout(double seconds) override {
        OnlineServices& net = OnlineServices::of(engine_);
        if (net.isOpen()) net.rooms().setBackgroundTimeout(seconds);
    }

    void waitingScreenShown(bool shown) override {
        if (OnlineSessionManager* m = OnlineSessionManager::find(engine_)) m->waitingScreenShown = shown;
    }

private:
    bool open() const { return OnlineServices::of(engine_).isOpen(); }
    services::BackendClient& backend() { return OnlineServices::of(engine_).backend(); }

    /// The session's opponent reports reach the waiting screen (and whoever
    /// listened before).
    void hook(OnlineSessionManager& m) {
        // Hooking the same session again would wrap the handlers around themselves, and one
        // opponent would then be reported twice after a second search. A new session after a
        // sign-out is not the one remembered here, so it gets its own hooks.
        if (hooked_.get() == &m) return;
        hooked_ = Ref<OnlineSessionManager>::from(&m);
        Engine* e = &engine_;
        const Ref<OnlineSessionManager> mgr = hooked_;
        // The old handler is moved into the new one and called first, so a listener set earlier
        // keeps working. Session and screen are resolved when the report comes, because either may
        // be gone by then.
        m.onOpponentFound = [e, mgr, before = std::move(m.onOpponentFound)] {
            if (before) before();
            ControlAvatars* c = waitingScreen(*e);
            OnlineSessionManager* s = mgr.get();
            if (c && s) c->opponentFound(s->playerRejected);
        };
        m.onOpponentLeft = [e, before = std::move(m.onOpponentLeft)] {
            if (before) before();
            if (ControlAvatars* c = waitingScreen(*e)) c->opponentLeft();
        };
        m.onOpponentPaused = [e, before = std::move(m.onOpponentPaused)](bool paused) {
            if (before) before(paused);
            if (ControlAvatars* c = waitingScreen(*e)) c->opponentPaused(paused);
        };
    }

    Engine& engine_;
    std::shared_ptr<bool> alive_;
    Ref<OnlineSessionManager> hooked_;
};

}  // namespace

void installMenuPort(Engine& engine) { MenuPort::install(engine, std::make_unique<OnlineMenuPort>(engine)); }

}  // namespace bs::online
