/*
 * Keeps the player on the chat service and turns private chat messages into match challenges, and
 * it supplies the friends screens with their backend and social calls. A connection goes from
 * connectToChat through OnConnected to OnSubscribed, and only then does the player count as
 * online; a lost one raises a flag that Update acts on. Challenges in both directions leave their
 * table and stake in MatchState, which joinChallengeRoom reads, so those values must be in place
 * before the room is joined. The friends screens reach this code through function hooks in
 * FriendsState, set in Awake and cleared in OnDestroy.
 */
#include "online/online_chat.h"

#include <algorithm>
#include <memory>

#include <spdlog/spdlog.h>

#include "match/match_state.h"
#include "menu/friends_menu.h"
#include "menu/friends_state.h"
#include "online/invitation_listener.h"
#include "online/invitation_message.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/social_screens.h"
#include "online/social_manager.h"
#include "online/social_services.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/scene.h"
#include "platform/frontend/picture_decoder.h"
#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"
#include "platform/services/chat_client.h"
#include "platform/services/room_client.h"
#include "platform/services/social_client.h"

namespace bs::online {

namespace {
// Text of the social network's app request sent by the inviteFriend hook. Challenges sent over
// chat take their text from invitationText instead.
const char* const kInviteMessage = "Come play this great game!";
}  // namespace

OnlineSessionManager* OnlineChat::session() { return OnlineSessionManager::find(engine()); }

// Copies the session's id and token, skipping empty ones so that a value already held is not wiped
// by a session that has none yet. It is called again before each use because the session may have
// signed in since the last time.
void OnlineChat::takeIdentity() {
    if (auto* s = session()) {
        if (!s->backendPlayerId.empty()) backendPlayerId = s->backendPlayerId;
        if (!s->authToken.empty()) authToken = s->authToken;
    }
}

void OnlineChat::Awake() {
    installFriendsHooks();
    installSocialScreens(engine());
}

// Undoes what Awake and connectToChat set up. The chat client goes too, since it was created with
// this component as its listener and would otherwise report to a destroyed object.
void OnlineChat::OnDestroy() {
    // The hooks point at this component.
    auto& f = FriendsState::of(engine());
    f.getPlayerData = {};
    f.removeFriend = {};
    f.addFriend = {};
    f.friendIds = {};
    f.loadPicture = {};
    f.loadSocialPicture = {};
    f.inviteFriend = {};
    f.challengeFriend = {};
    f.opponentId = {};
    f.loadFriends = {};
    auto& social = SocialServices::of(engine());
    if (social.chat()) social.dropChat();
}

void OnlineChat::Update() {
    auto& social = SocialServices::of(engine());
    if (reconnect_) {
        // Lowered before connecting, so that a disconnect reported during the attempt raises it
        // again and is handled on the next frame.
        reconnect_ = false;
        connectToChat();
    }
    // The client is looked up after the reconnect step, so a replacement made in this frame is the
    // one serviced.
    if (auto* c = social.chat()) c->service();
}

// Replaces the chat client with a new one and starts its connection. The social services are
// opened first and the identity refreshed, because the client signs in with the id and token held
// at that moment. Without open online services nothing is touched.
void OnlineChat::connectToChat() {
    auto& social = SocialServices::of(engine());
    auto& online = OnlineServices::of(engine());
    if (!online.isOpen()) return;
    social.open(engine(), online.serverUrl());
    takeIdentity();
    online_ = false;
    auto& c = social.newChatClient(*this);
    c.connect(SocialServices::chatUrlFor(online.serverUrl()), backendPlayerId, authToken, chatServiceAppId, "1.0");
}

// Being connected is not yet being online: online_ stays false until the subscription to the
// invitations channel is confirmed in OnSubscribed.
void OnlineChat::OnConnected() {
    if (auto* c = SocialServices::of(engine()).chat()) c->subscribe({kInvitationsChannel});
}

void OnlineChat::OnDisconnected(const std::string& reason) {
    spdlog::info("chat: disconnected ({}); connecting again", reason);
    online_ = false;
    // A new client at once, but not from inside the old one's notification.
    reconnect_ = true;
}

void OnlineChat::OnSubscribed(const std::vector<std::string>&) {
    auto* c = SocialServices::of(engine()).chat();
    if (!c) return;
    c->setOnlineStatus(2);
    online_ = true;
    // With a session the menu comes through the session's own menu step, so
    // it is loaded once however the sign-in and the subscription interleave.
    if (auto* s = session()) s->onChatSubscribed();
    else if (engine().hasScene("Menu") && engine().activeScene().name() != "Menu") engine().loadScene("Menu");
    // Called last, once the status is set and the menu step has been asked for, so a listener sees
    // online_ already true.
    if (onOnline) onOnline();
}

// Keeps one entry per user: a known user's status is overwritten in place, a new user is appended.
// The list stores the status as text while the menu gets the number, so status 2 is kept as "2".
void OnlineChat::OnStatusUpdate(const std::string& user, int status, bool, const std::string&) {
    auto& statuses = FriendsState::of(engine()).friendsStatuses;
    auto it = std::find_if(statuses.begin(), statuses.end(), [&](const auto& p) { return p.first == user; });
    if (it != statuses.end()) it->second = std::to_string(status);
    else statuses.emplace_back(user, std::to_string(status));
    if (auto* menu = engine().findObjectOfType<FriendsMenu>(true)) menu->updateFriendStatus(status, user);
}

void OnlineChat::OnPrivateMessage(const std::string& sender, const std::string& message, const std::string&) {
    // The identity must be current here, or the check below could not recognise the player's own
    // messages.
    takeIdentity();
    if (sender == backendPlayerId) return;  // our own copy
    auto m = parseInvitation(message);
    if (!m) return;  // not a challenge message, or a malformed one: nothing changes
    auto* dialog = engine().findObjectOfType<InvitationListener>(true);
    auto& match = MatchState::of(engine());
    switch (m->kind) {
        case InvitationKind::Challenge:
            // Stored before the dialog shows, since joinChallengeRoom later takes the table from
            // MatchState. The other kinds leave both values alone, so an answer cannot change the
            // table or stake already agreed.
            match.tableNumber = m->tableNumber;
            match.payoutCoins = m->stake;
            if (dialog) dialog->showInvitationDialog(0, m->name, sender, m->roomName);
            break;
        case InvitationKind::Accept:
            if (dialog) dialog->showInvitationDialog(2, m->name, sender, m->roomName);
            break;
        case InvitationKind::Refuse:
            if (dialog) dialog->showInvitationDialog(1, m->name, sender, m->roomName);
            break;
        // Recognised but needs no action here.
        case InvitationKind::Go:
            break;
        case InvitationKind::Withdraw:
            // A withdrawn challenge is recorded on the session as a rejection, then the callback
            // is told which player withdrew.
            if (auto* s = session()) s->playerRejected = true;
            if (onChallengeWithdrawn) onChallengeWithdrawn(sender);
            break;
    }
}

// Returns false when there is no chat client or when the client does not take the message.
bool OnlineChat::sendInvitation(const std::string& to, const InvitationMessage& message) {
    auto* c = SocialServices::of(engine()).chat();
    return c && c->sendPrivateMessage(to, invitationText(message));
}

void OnlineChat::challengeFriend(const std::string& friendId, const std::string& message) {
    takeIdentity();
    const std::string room = challengeRoomName(friendId, backendPlayerId);
    auto sep = message.find(';');
    // The bare "stake;table" text is put behind a made-up kind, room and name so that the
    // invitation parser checks it by the same rules as a received challenge. For example "50;2"
    // becomes "INVITE_SEND;r;n;50;2", giving stake 50 and table 2; the "r" and "n" are thrown
    // away.
    auto stake = parseInvitation("INVITE_SEND;r;n;" + message);
    if (sep == std::string::npos || !stake) {
        spdlog::warn("challenge: \"stake;table\" expected");
        return;
    }
    // The challenge's own table and stake: the room is made for that table,
    // and the confirmation later weighs the coins against that stake.
    auto& match = MatchState::of(engine());
    match.tableNumber = stake->tableNumber;
    match.payoutCoins = stake->stake;
    // The message carries the room name, so the friend's device need not work it out and both meet
    // in the same room.
    InvitationMessage m{InvitationKind::Challenge, room, Profile::of(engine()).name, stake->stake, stake->tableNumber};
    sendInvitation(friendId, m);
    if (auto* c = SocialServices::of(engine()).chat()) c->publishMessage(kInvitationsChannel, kChannelFarewell);
    joinChallengeRoom(room);
}

// Whichever player comes first creates the room and the other joins it. It is hidden and holds
// two, and its table comes from MatchState, so tableNumber must be set before this call.
void OnlineChat::joinChallengeRoom(const std::string& roomName) {
    auto& online = OnlineServices::of(engine());
    if (!online.isOpen()) return;
    services::RoomOptions o;
    o.isVisible = false;
    o.maxPlayers = 2;
    // The table makes it a match for coins: the room service takes that
    // table's fee from both and pays the winner, as at a table found by
    // search. Without it the room is a plain one and the stake shown on both
    // dialogs would never move.
    o.customRoomProperties = {
        {"tbl", protocol::EventContent(std::int32_t{MatchState::of(engine()).tableNumber})}};
    online.rooms().joinOrCreateRoom(roomName, o);
}

// Joins an existing room only and never creates one. It does nothing while the player is already
// in a room.
void OnlineChat::joinRoomByName(const std::string& roomName) {
    auto& online = OnlineServices::of(engine());
    if (online.isOpen() && !online.rooms().inRoom()) online.rooms().joinRoom(roomName);
}

void OnlineChat::GetBackendFriends() {
    const bool social = engine().keyValueStore().getString("LoggedType") == "Social";
    // Second half of the list, run after the backend friends or alone when those were already
    // fetched. A social login goes on to the invitable friends; otherwise the menu is told to show
    // what it has.
    auto showRest = [this, social] {
        auto* m = engine().findObjectOfType<FriendsMenu>(true);
        if (social) {
            if (auto* sm = engine().findObjectOfType<SocialManager>(true)) sm->getSocialInvitableFriends();
        } else if (m) {
            m->showFriends(nullptr, nullptr, nullptr);
        }
    };
    if (alreadyGotFriends) {
        showRest();
        return;
    }
    auto& online = OnlineServices::of(engine());
    if (!online.isOpen()) return;
    online.backend().getFriendsList(
        true,
        [this, alive = ref(), showRest](const std::vector<services::FriendInfo>& friends) {
            // The reply can come after this component is destroyed, so the reference is tested
            // before any member is used, showRest included.
            if (!alive) return;
            auto& state = FriendsState::of(engine());
            auto* chat = SocialServices::of(engine()).chat();
            // The friends watched until now are dropped before the new list is added, so someone
            // no longer a friend does not stay watched.
            if (chat && !state.friendsIDForStatus.empty()) chat->removeFriends(state.friendsIDForStatus);
            // Names start empty, one per friend, because each is read by its own request. The
            // index ties a reply to its row: the friend at position 2 is ids[2], and the answer
            // calls updateName with 2, in whatever order replies arrive.
            std::vector<std::string> ids, names(friends.size()), presence;
            auto& backend = OnlineServices::of(engine()).backend();
            for (std::size_t i = 0; i < friends.size(); ++i) {
                ids.push_back(friends[i].playerId);
                const std::string display = friends[i].titleDisplayName;
                // Asked by the backend id: a custom-id account's display name
                // is its custom id, which names no account to read from.
                backend.getPlayerData(
                    friends[i].playerId,
                    [this, alive, i, display](const std::map<std::string, services::PlayerDataRecord>& d) {
                        if (!alive) return;
                        auto it = d.find("PlayerName");
                        if (it == d.end()) return;
                        if (auto* m = engine().findObjectOfType<FriendsMenu>(true))
                            m->updateName(static_cast<int>(i), it->second.value, display);
                    },
                    [](const services::BackendError&) {});
                presence.push_back(friends[i].playerId);
            }
            state.friendsIDForStatus = presence;
            if (chat && !presence.empty()) chat->addFriends(presence);
            // The menu receives the address of a local vector, valid only during this call.
            if (auto* m = engine().findObjectOfType<FriendsMenu>(true)) m->addBackendFriends(&ids, names, {});
            showRest();
        },
        [](const services::BackendError& e) { spdlog::error("friends list: {}", e.errorMessage); });
}

// Each hook that goes through the network tests the reference first, as a copy of the hook may
// outlive this component. Apart from inviteFriend, they do not call done on failure or when the
// services are closed, so a caller must not wait for it.
void OnlineChat::installFriendsHooks() {
    auto& f = FriendsState::of(engine());
    Engine* e = &engine();
    auto alive = ref();
    f.getPlayerData = [e, alive](const std::string& id, std::function<void(const FriendsState::PlayerData&)> done) {
        if (!alive || !OnlineServices::of(*e).isOpen()) return;
        OnlineServices::of(*e).backend().getPlayerData(
            id,
            [done](const std::map<std::string, services::PlayerDataRecord>& d) {
                FriendsState::PlayerData out;
                for (const auto& [k, v] : d) out[k] = v.value;
                done(out);
            },
            [](const services::BackendError&) {});
    };
    f.removeFriend = [e, alive](const std::string& id, std::function<void()> done) {
        if (!alive || !OnlineServices::of(*e).isOpen()) return;
        OnlineServices::of(*e).backend().removeFriend(id, done, [](const services::BackendError&) {});
    };
    f.addFriend = [e, alive](const std::string& id, std::function<void()> done) {
        if (!alive || !OnlineServices::of(*e).isOpen()) return;
        OnlineServices::of(*e).backend().addFriend(id, done, [](const services::BackendError&) {});
    };
    f.friendIds = [e, alive](std::function<void(const std::vector<std::string>&)> done) {
        if (!alive || !OnlineServices::of(*e).isOpen()) return;
        OnlineServices::of(*e).backend().getFriendsList(
            true,
            [done](const std::vector<services::FriendInfo>& list) {
                std::vector<std::string> ids;
                for (const auto& i : list) ids.push_back(i.playerId);
                done(ids);
            },
            [](const services::BackendError&) {});
    };
    f.loadPicture = [e, alive](const std::string& url, std::function<void(std::shared_ptr<Texture>)> done) {
        auto& s = SocialServices::of(*e);
        if (!alive || !s.isOpen()) return;
        s.social().download(url, [done](net::HttpResponseData r) {
            if (!r.ok()) return;
            if (auto tex = frontend::decodePicture(r.body)) done(tex);
        });
    };
    f.loadSocialPicture = [e, alive](const std::string& id, std::function<void(std::shared_ptr<Texture>)> done) {
        auto& s = SocialServices::of(*e);
        if (!alive || !s.isOpen()) return;
        // For id "42" the path is "/42/picture?type=square&height=92&width=92".
        s.social().graph("/" + id + "/picture?type=square&height=92&width=92", [done](services::SocialGraphResult r) {
            if (!r.error.empty() || r.image.empty()) return;
            if (auto tex = frontend::decodePicture(r.image)) done(tex);
        });
    };
    f.inviteFriend = [e, alive](const std::string& socialId, std::function<void(bool)> done) {
        auto& s = SocialServices::of(*e);
        // Unlike the other hooks, this one answers false on each failure it detects, so the caller
        // can tell that no reward was given.
        if (!alive || !s.isOpen() || !OnlineServices::of(*e).isOpen()) return done(false);
        s.social().appRequest(kInviteMessage, {socialId}, [e, done](services::SocialAppRequestResult r) {
            // Cancelled or refused: no reward and no message.
            if (r.cancelled || !r.error.empty() || r.requestId.empty()) return done(false);
            // Only the request id is sent; the number of coins comes from the backend.
            OnlineServices::of(*e).backend().claimInviteReward(
                r.requestId,
                [e, done](std::int64_t coins) {
                    // The reply replaces the local count and is not added to it: an answer of 500
                    // leaves 500, whatever was there before.
                    Profile::of(*e).coinsCount = static_cast<std::int32_t>(coins);
                    done(true);
                },
                [done](const services::BackendError& err) {
                    spdlog::warn("invitation reward refused: {}", err.error);
                    done(false);
                });
        });
    };
    // Gives the nickname of the first player in the room who is not local, or an empty string
    // outside a room or while alone in it. It needs only the engine, so it holds no reference to
    // this component.
    f.opponentId = [e]() -> std::string {
        auto& online = OnlineServices::of(*e);
        if (!online.isOpen() || !online.rooms().inRoom()) return {};
        for (const auto& p : online.rooms().playerList())
            if (!p.isLocal) return p.nickName;
        return {};
    };
    f.challengeFriend = [this, alive](const std::string& id, const std::string& message) {
        if (alive) challengeFriend(id, message);
    };
    f.loadFriends = [this, alive] {
        if (alive) GetBackendFriends();
    };
}

}  // namespace bs::online
