#include "online/social_screens.h"

#include <string>

#include "match/match_state.h"
#include "menu/control_avatars.h"
#include "menu/init_menu_script.h"
#include "menu/set_my_data.h"
#include "online/invitation_listener.h"
#include "online/invitation_listener2.h"
#include "online/online_chat.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "platform/services/room_client.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "scenes/match_scene_parts.h"
#include "scenes/menu_scene_parts.h"
#include "shot/cue_controller.h"

namespace bs::online {

namespace {

struct SocialScreensInstalled {
    bool done = false;
    /// The session whose opponent reports reach a challenge's waiting screen.
    Ref<OnlineSessionManager> reporting;
};

/// A challenge's waiting screen opens without a table search, so the
/// session's word that the opponent's data is there reaches it from here:
/// now, when it came before the screen opened (the challenger's friend is in
/// the room by then), and later when it comes. Reporting twice is harmless.
void reportOpponentToWaitingScreen(Engine& e) {
    OnlineSessionManager* s = OnlineSessionManager::find(e);
    ControlAvatars* c = e.findObjectOfType<ControlAvatars>(true);
    if (!s) return;
    auto& installed = e.state<SocialScreensInstalled>();
    if (installed.reporting.get() != s) {
        installed.reporting = Ref<OnlineSessionManager>::from(s);
        Engine* ep = &e;
        s->onOpponentFound = [ep, before = std::move(s->onOpponentFound)] {
            if (before) before();
            OnlineSessionManager* m = OnlineSessionManager::find(*ep);
            ControlAvatars* w = ep->findObjectOfType<ControlAvatars>(true);
            if (m && w && w->matchPlayersCanvas && w->matchPlayersCanvas->activeInHierarchy())
                w->opponentFound(m->playerRejected);
        };
    }
    // The flag outlives earlier rooms: it counts only with the friend here.
    auto& rooms = OnlineServices::of(e).rooms();
    const bool friendHere = OnlineServices::of(e).isOpen() && rooms.inRoom() && rooms.playerList().size() == 2;
    if (c && s->foundPlayer && friendHere) c->opponentFound(s->playerRejected);
}

Ref<GameObject> part(GameObject& dialog, const char* path) {
    Transform* t = dialog.transform().find(path);
    return t ? Ref<GameObject>::from(&t->gameObject()) : Ref<GameObject>{};
}

void onPress(const Ref<GameObject>& button, std::function<void()> fn) {
    if (!button) return;
    if (auto* b = button->getComponent<Button>()) b->onClick.addListener(std::move(fn));
}

void addChallengeDialog(Scene& scene) {
    Engine& e = scene.engine();
    GameObject* dialog = scene.find("InvitationDialog");
    InitMenuScript* menu = e.findObjectOfType<InitMenuScript>(true);
    if (!dialog || !menu) return;
    auto& l = dialog->addComponent<InvitationListener>();
    l.text = part(*dialog, "Box/Text");
    l.payoutCoinsText = part(*dialog, "Box/Stake/Amount");
    l.acceptButton = part(*dialog, "Box/Accept");
    l.rejectButton = part(*dialog, "Box/Refuse");
    l.okButton = part(*dialog, "Box/Ok");
    l.matchPlayersCanvas = menu->matchPlayersCanvas;
    InvitationListener* lp = &l;
    onPress(l.acceptButton, [lp] { lp->hideDialog("accepted"); });
    onPress(l.rejectButton, [lp] { lp->hideDialog("rejected"); });
    onPress(l.okButton, [lp] { lp->hideDialog("ok"); });
}

}  // namespace

void installSocialScreens(Engine& engine) {
    auto& installed = engine.state<SocialScreensInstalled>();
    if (installed.done) return;
    installed.done = true;

    scenes::menu::addMenuSceneExtra(engine, [](Scene& scene) {
        addChallengeDialog(scene);
        // The chat side's screens are this menu's (the chat outlives it; a
        // hook of an older menu is replaced here).
        Engine& e = scene.engine();
        OnlineChat* chat = e.findObjectOfType<OnlineChat>(true);
        if (!chat) return;
        chat->showWaitingScreen = [&e] {
            InitMenuScript* m = e.findObjectOfType<InitMenuScript>(true);
            if (!m || !m->setMyData) return;
            m->setMyData->MatchPlayer();
            m->setMyData->setBackButton(false);
            reportOpponentToWaitingScreen(e);
        };
        chat->showNotEnoughCoins = [&e] {
            if (InitMenuScript* m = e.findObjectOfType<InitMenuScript>(true)) m->showNotEnoughCoins();
        };
        chat->onChallengeWithdrawn = [&e](const std::string&) {
            if (ControlAvatars* c = e.findObjectOfType<ControlAvatars>(true)) c->opponentFound(true);
        };
    });

    scenes::addMatchSceneExtra(engine, [](Scene& scene) {
        GameObject* dialog = scene.find("FriendRequestDialog");
        CueController* cue = scene.engine().findObjectOfType<CueController>(true);
        if (!dialog || !cue) return;
        auto& l = dialog->addComponent<InvitationListener2>();
        l.text = part(*dialog, "Box/Text");
        l.acceptButton = part(*dialog, "Box/Accept");
        l.rejectButton = part(*dialog, "Box/Refuse");
        l.okButton = part(*dialog, "Box/Ok");
        if (GameObject* stake = part(*dialog, "Box/Stake").get()) stake->setActive(false);
        InvitationListener2* lp = &l;
        onPress(l.acceptButton, [lp] { lp->accept(); });
        onPress(l.rejectButton, [lp] { lp->hideDialog("rejected"); });
        onPress(l.okButton, [lp] { lp->hideDialog("ok"); });
        // The request names no room and no sender: the line names the opponent.
        Ref<InvitationListener2> ref = Ref<InvitationListener2>::from(lp);
        cue->onFriendRequest = [ref] {
            if (InvitationListener2* d = ref.get()) d->showInvitationDialog(MatchState::of(d->engine()).nameOpponent, "", "");
        };
    });
}

}  // namespace bs::online
