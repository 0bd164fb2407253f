#include "app/online_bot.h"

#if defined(BS_HAVE_BS_ONLINE) && defined(BS_HAVE_BS_BOT)

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "app/app_options.h"
#include "bot/computer_player.h"
#include "bot/computer_seats.h"
#include "config/static_strings.h"
#include "hud/game_controller_script.h"
#include "match/match_state.h"
#include "menu/friends_menu.h"
#include "menu/friends_state.h"
#include "online/invitation_listener.h"
#include "online/match_room_link.h"
#include "online/online_chat.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/social_services.h"
#include "online/table_fees.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/physics/physics.h"
#include "platform/services/backend_client.h"
#include "platform/services/chat_client.h"
#include "platform/services/room_client.h"
#include "scenes/match_scene_parts.h"
#include "scenes/scenes.h"
#include "shot/cue_controller.h"

namespace bs::app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
/// Game seconds a match may go without a strike before the bot gives up.
constexpr double kStallSeconds = 240.0;
/// Game seconds after the banner before the bot answers the game-over screen.
constexpr double kGameOverPause = 3.5;
/// Game seconds a winner waits for its prize before it reports what it has.
constexpr double kSettleSeconds = 120.0;
/// Game seconds between two balance requests, and how many may go wrong.
constexpr double kLedgerRetry = 0.5;
constexpr int kLedgerTries = 40;
/// Game seconds the bot waits for sign-in, the menu or an opponent.
constexpr double kWaitSeconds = 300.0;

enum class Stage { SigningIn, Refreshing, Searching, Challenge, Playing, GameOver, AwaitRematch, Leaving, Done, Failed };

/// Where a challenge between two friends stands, on either side. The
/// challenger befriends the friend, waits to see it online, sends the
/// challenge from the friends screen's table choice and confirms on the
/// dialog once the friend accepted; the other side befriends the challenger
/// (its answers go back by private message, which reaches friends only) and
/// accepts on the dialog. Each side sits down once it has answered and the
/// other player's data has arrived in the private room.
struct ChallengeSteps {
    std::string friendId;      ///< the other player's backend id, once known
    bool befriending = false;  ///< the add-friend request is on its way
    bool befriended = false;
    bool watching = false;     ///< the friend's presence is followed
    bool sent = false;         ///< the challenge went out
    bool answered = false;     ///< accepted (or confirmed) on the dialog
    bool opponentHere = false; ///< the other player's data arrived in the room
    bool seated = false;       ///< this side said it is ready (199)
};

struct MatchRecord {
    int coinsBefore = 0;
    int shots = 0;
    bool wasMoving = false;
    // Taken when the match ends, while its scene is still up.
    bool won = false;
    bool opponentLeft = false;
    bool owner = false;       ///< this side owned the room, so racked and broke
    std::string opponent;
    std::string lastMessage;  ///< the last text of the match's message bubble
    // The opponent's pause as this side saw it: the first and the last
    // number of the "Waiting for your opponent" countdown, and whether the
    // opponent was back at the table afterwards.
    int waitingFirst = -1, waitingLast = -1;
    bool opponentAway = false, opponentBack = false;
    int tablesChecked = 0;
    bool tablesAgreed = true;
};

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

/// The match is over for this device once its game-over banner is up. The
/// match state's iWon/iLost are no sign of it: on the shooter they flip the
/// moment the eight drops, while the shot still runs and before the result
/// has gone to the room (that waits for the other device's replay to stop),
/// and the watcher's own replay sets iLost when it pots the eight. A bot that
/// left the room on those flags forfeited a match it had won on both tables.
bool gameOver(const CueController* cc) {
    const GameObject* banner = cc ? cc->youWonMessage.get() : nullptr;
    return banner && banner->activeSelf();
}

}  // namespace

int runOnlineBot(const AppOptions& o, std::ostream& out) {
    const std::string url = o.server.empty() ? std::string("http://127.0.0.1:7350") : o.server;

    EngineSettings es;
    es.headless = true;
    // Two bots started together must not draw the same waits: the name goes
    // into the seed.
    es.randomSeed = o.seed.value_or(1) ^ std::hash<std::string>{}(o.botName);
    // Each bot name keeps its own preferences and device secret.
    es.dataDir = (std::filesystem::path(o.dataDir) / "bots" / o.botName).string();
    es.fixedDeltaTime = o.fixedStep;
    Engine engine(es);
    physics::install(engine, physics::PhysicsSettings{});
    scenes::registerGameScenes(engine);
    online::OnlineServices::of(engine).open(engine, url);
    MatchRoomLink::install(engine);
    // The computer player sits at this device's side of every online match.
    scenes::addMatchSceneExtra(engine, [level = o.level](Scene& scene) {
        Engine& e = scene.engine();
        if (MatchState::of(e).offlineMode) return;
        auto& cp = bot::seatComputerPlayer(e, level, {}, "OnlineComputer");
        cp.playsWhenShooter = true;
        cp.trace = std::getenv("BREAKSHOT_BOT_TRACE") != nullptr;
    });

    OnlineSessionManager& session = OnlineSessionManager::create(engine);
    Ref<OnlineSessionManager> mgr = Ref<OnlineSessionManager>::from(&session);
    Stage stage = Stage::SigningIn;
    bool opponentGone = false;
    double stageSince = 0.0;
    double lastStrike = 0.0;
    int matchIndex = 0;
    MatchRecord record;
    std::string failure;
    auto enter = [&](Stage s) {
        stage = s;
        stageSince = engine.time().time;
    };
    auto fail = [&](std::string why) {
        failure = std::move(why);
        enter(Stage::Failed);
    };

    const bool challenger = !o.challengeFriend.empty();
    const bool challengeMode = challenger || o.acceptChallenges;
    ChallengeSteps ch;
    bool announced = false;  // the line with this side's id is out (once per run)
    session.onSignInFailed = [&] { fail("sign-in refused"); };
    session.onDisconnected = [&] { fail("the room service dropped the connection"); };
    session.onMenuReady = [&] {
        if (stage != Stage::SigningIn && stage != Stage::Refreshing) return;
        opponentGone = false;
        MatchState& gm = MatchState::of(engine);
        gm.tableNumber = o.table;
        gm.payoutCoins = online::tableFee(o.table);
        record = MatchRecord{};
        record.coinsBefore = Profile::of(engine).coinsCount;
        if (challengeMode) {
            // The friends screen and the challenge dialog are the menu's.
            ch = ChallengeSteps{};
            if (challenger) ch.friendId = o.challengeFriend;
            if (engine.activeScene().name() != "Menu") engine.loadScene("Menu");
            enter(Stage::Challenge);
            return;
        }
        enter(Stage::Searching);
        mgr->JoinRoomAndStartGame();
    };
    session.onOpponentFound = [&] {
        if (challengeMode && stage == Stage::Challenge && !mgr->playerRejected) {
            // Seated only once this side has answered its dialog.
            ch.opponentHere = true;
            return;
        }
        if (mgr->playerRejected) {
            log::warn("bot: opponent refused, searching again", MatchState::of(engine).nameOpponent);
            mgr->leaveRoom();
            enter(Stage::Refreshing);
            mgr->getPlayerDataRequest();
            return;
        }
        mgr->startGame();
    };
    session.onRematchAgreed = [&] {
        opponentGone = false;
        record = MatchRecord{};
        record.coinsBefore = Profile::of(engine).coinsCount;
        lastStrike = engine.time().time;
        enter(Stage::Playing);
    };
    // Mid-match the room link declares this side the winner; after a match
    // there is nobody left to play again with.
    session.onOpponentLeft = [&] { opponentGone = true; };
    session.onOpponentLeftGameOver = [&] { opponentGone = true; };
    session.Login(o.botName);

    // The room link lives with the match scene: its counts are read while it
    // is there. The result is the match state's once the other side's last
    // word has arrived (its result event may follow this side's own end).
    auto readLink = [&] {
        if (const MatchRoomLink* link = engine.findObjectOfType<MatchRoomLink>(true)) {
            record.tablesChecked = link->tablesCompared();
            record.tablesAgreed = link->tablesAgreed() == link->tablesCompared();
        }
    };
    auto endOfMatch = [&] {
        const MatchState& gm = MatchState::of(engine);
        record.won = gm.iWon;
        record.opponent = gm.nameOpponent;
        record.opponentLeft = gm.playerDisconnected;
        record.owner = gm.roomOwner;
    };
    auto readBubble = [&](const CueController* cc) {
        const GameControllerScript* hud = cc ? cc->gameControllerScript.get() : nullptr;
        const Text* bubble = hud ? hud->messageBubbleText.get() : nullptr;
        if (bubble && !bubble->text.empty()) record.lastMessage = bubble->text;
        const std::string& wait = StaticStrings::waitingForOpponent;
        if (bubble && bubble->text.rfind(wait + " ", 0) == 0) {
            const int left = std::atoi(bubble->text.c_str() + wait.size() + 1);
            if (record.waitingFirst < 0) record.waitingFirst = left;
            record.waitingLast = left;
        }
        const bool active = MatchState::of(engine).opponentActive;
        if (!active) record.opponentAway = true;
        else if (record.opponentAway) record.opponentBack = true;
    };
    auto printMatch = [&](int coinsAfter) {
        out << "{\"match\":" << matchIndex << ",\"won\":" << (record.won ? "true" : "false")
            << ",\"opponent\":" << jsonText(record.opponent) << ",\"coins_before\":" << record.coinsBefore
            << ",\"coins_after\":" << coinsAfter << ",\"shots\":" << record.shots
            << ",\"digests_agreed\":" << (record.tablesAgreed ? "true" : "false")
            << ",\"tables_checked\":" << record.tablesChecked
            << ",\"opponent_left\":" << (record.opponentLeft ? "true" : "false")
            << ",\"owner\":" << (record.owner ? "true" : "false") << ",\"message\":" << jsonText(record.lastMessage)
            << ",\"waiting_first\":" << record.waitingFirst << ",\"waiting_last\":" << record.waitingLast
            << ",\"opponent_back\":" << (record.opponentBack ? "true" : "false") << "}" << std::endl;
    };
    auto searchAgain = [&] {
        opponentGone = false;
        mgr->leaveGameOver();
        enter(Stage::Refreshing);
        mgr->getPlayerDataRequest();
    };

    // ---- challenge steps ----
    auto befriend = [&](const std::string& id) {
        ch.befriending = true;
        online::OnlineServices::of(engine).backend().addFriend(
            id, [&] { ch.befriended = true; },
            [&](const services::BackendError& e) {
                // Already on the list is as good as added.
                if (e.error == "AlreadyFriends") ch.befriended = true;
                else fail("the friend could not be added: " + e.error);
            });
    };
    auto presenceOf = [&](const std::string& id) -> std::string {
        for (const auto& [who, status] : FriendsState::of(engine).friendsStatuses)
            if (who == id) return status;
        return {};
    };
    auto pressIfShown = [](const Ref<GameObject>& button) {
        GameObject* b = button.get();
        if (!b || !b->activeInHierarchy()) return false;
        auto* click = b->getComponent<Button>();
        if (!click) return false;
        click->click();
        return true;
    };
    auto stepChallenge = [&] {
        auto* chat = engine.findObjectOfType<online::OnlineChat>(true);
        auto* dialog = engine.activeScene().name() == "Menu" ? engine.findObjectOfType<online::InvitationListener>(true)
                                                              : nullptr;
        if (!chat || !chat->online() || !dialog) return;
        if (!announced) {
            // The other side needs this id to challenge this one.
            announced = true;
            out << "{\"player\":" << jsonText(mgr->backendPlayerId) << ",\"name\":" << jsonText(o.botName) << "}"
                << std::endl;
        }
        if (challenger) {
            if (!ch.befriended) {
                if (!ch.befriending) befriend(ch.friendId);
                return;
            }
            if (!ch.watching) {
                if (auto* c = online::SocialServices::of(engine).chat()) ch.watching = c->addFriends({ch.friendId});
                return;
            }
            if (!ch.sent) {
                // A private message to a friend who is not on the chat is lost.
                if (presenceOf(ch.friendId) != "2") return;
                // The table button would only show the not-enough-coins dialog.
                if (Profile::of(engine).coinsCount < online::tableFee(o.table))
                    return fail("not enough coins to challenge at this table");
                auto* friends = engine.findObjectOfType<FriendsMenu>(true);
                if (!friends) return fail("the menu has no friends screen");
                friends->ChallengeFriend(ch.friendId);
                GameObject* table = nullptr;
                for (GameObject* g : engine.activeScene().allObjects())
                    if (g->name() == "ButtonTable" + std::to_string(o.table)) table = g;
                if (!table || !pressIfShown(Ref<GameObject>::from(table))) return fail("the table choice did not open");
                ch.sent = true;
                log::info("bot: challenge sent", ch.friendId);
                return;
            }
            if (!ch.answered && dialog->type == "accepted") {
                ch.answered = pressIfShown(dialog->acceptButton);
                if (ch.answered) log::info("bot: the friend accepted; confirmed", ch.friendId);
            }
            if (dialog->line().ends_with(" can't play right now")) return fail("the friend refused the challenge");
        } else if (!ch.answered && dialog->type == "invited") {
            // The answer goes back by private message: the challenger must be a friend.
            ch.friendId = dialog->senderID;
            if (!ch.befriended) {
                if (!ch.befriending) befriend(ch.friendId);
                return;
            }
            const bool enough = Profile::of(engine).coinsCount >= MatchState::of(engine).payoutCoins;
            ch.answered = pressIfShown(dialog->acceptButton);
            if (ch.answered && !enough) return fail("not enough coins for the friend's challenge");
            if (ch.answered) log::info("bot: challenge accepted", ch.friendId);
        }
        if (ch.answered && ch.opponentHere && !ch.seated) {
            ch.seated = true;
            mgr->startGame();
        }
    };

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long long frames = 0;
    const double speed = o.timeScale > 0.0f ? o.timeScale : 1.0f;
    bool coinsAsked = false;  // a balance request is on its way
    int coinsAfter = -1;
    int ledgerAsks = 0;
    double nextLedgerAsk = 0.0;
    // The match is over: its record taken, the game-over stage asks for the
    // new balance and the ledger afresh.
    auto matchOver = [&](const char* line) {
        endOfMatch();
        log::info(line, record.won ? "won" : "lost");
        enter(Stage::GameOver);
        coinsAsked = false;
        coinsAfter = -1;
        ledgerAsks = 0;
        nextLedgerAsk = 0.0;
    };
    double rejoinAt = -1.0;
    double retryAfter = 6.0 + engine.random().range(0.0f, 6.0f);
    double searchingSince = 0.0;
    // Tests drive an app pause through the environment: after this many game
    // seconds of the first match, for this many real seconds.
    const char* pauseAfterText = std::getenv("BREAKSHOT_BOT_PAUSE_AFTER");
    const char* pauseForText = std::getenv("BREAKSHOT_BOT_PAUSE_FOR");
    const double pauseAfter = pauseAfterText ? std::atof(pauseAfterText) : -1.0;
    const double pauseFor = pauseForText ? std::atof(pauseForText) : 2.0;
    bool pausedOnce = false;

    while (stage != Stage::Done && stage != Stage::Failed) {
        engine.runFrame(kFrame);
        ++frames;
        // Real time paces the game: the room service counts events per second.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(frames * kFrame / speed));
        std::this_thread::sleep_until(due);

        const double now = engine.time().time;
        // The cue controller lives on the cue ball, which is switched off
        // while it is potted: look among inactive objects too, or a match
        // whose last shot potted the cue ball would never be seen to end.
        CueController* cc = engine.activeScene().name() == "GameScene" ? engine.findObjectOfType<CueController>(true) : nullptr;
        switch (stage) {
        case Stage::SigningIn:
        case Stage::Refreshing:
        case Stage::Searching:
            // Two players who searched at the same moment may each have
            // opened a room: whoever waits alone too long tries again, after
            // a wait of its own so the two do not meet the same way twice.
            // An owner may so leave just as someone came in: the one left
            // behind in a room it did not open would wait there for good
            // (nobody racks, and the next player at the table joins it
            // there), so the other player leaving before the match began
            // sends this one searching again too.
            if (stage == Stage::Searching && rejoinAt < 0.0 &&
                ((mgr->roomOwner && !mgr->foundPlayer && now - stageSince > retryAfter) || opponentGone)) {
                if (opponentGone) log::info("bot: the other player left before the match, searching again");
                opponentGone = false;
                mgr->leaveRoom();
                rejoinAt = now + 0.5 + engine.random().range(0.0f, 2.0f);
            }
            if (rejoinAt >= 0.0 && now >= rejoinAt && !online::OnlineServices::of(engine).rooms().inRoom()) {
                rejoinAt = -1.0;
                retryAfter = 6.0 + engine.random().range(0.0f, 6.0f);
                stageSince = now - 0.0;
                mgr->JoinRoomAndStartGame();
            }
            if (cc) {
                lastStrike = now;
                enter(Stage::Playing);
            } else if (stage != Stage::Searching) {
                searchingSince = now;
                if (now - stageSince > kWaitSeconds) fail("no sign-in or menu in time");
            } else if (now - searchingSince > kWaitSeconds) {
                fail("no match found in time");
            }
            break;
        case Stage::Challenge:
            if (cc) {
                lastStrike = now;
                enter(Stage::Playing);
                break;
            }
            stepChallenge();
            if (stage == Stage::Challenge && now - stageSince > kWaitSeconds) fail("no challenge played in time");
            break;
        case Stage::Playing:
            if (!cc) {
                // The banner leads to the winner scene; should it have gone
                // by unseen, that scene still says the match is over.
                if (engine.activeScene().name() == "WinnerScene") matchOver("bot: match over (winner scene)");
                break;
            }
            if (pauseAfter >= 0.0 && !pausedOnce && now - stageSince > pauseAfter && !cc->ballsInMovement) {
                // The app goes to the background between two shots: the
                // notice leaves as it sleeps, no frame runs while it is
                // away, and it comes back where it was.
                pausedOnce = true;
                log::info("bot: pausing the app", pauseFor);
                engine.pauseApplication(true);
                std::this_thread::sleep_for(std::chrono::duration<double>(pauseFor));
                engine.pauseApplication(false);
                log::info("bot: back from the pause", pauseFor);
            }
            if (cc->ballsInMovement && !record.wasMoving) {
                ++record.shots;
                lastStrike = now;
            }
            record.wasMoving = cc->ballsInMovement;
            readLink();
            readBubble(cc);
            if (gameOver(cc)) {
                // Taken now: leaving the room after the opponent has gone
                // returns the match state to its start.
                matchOver("bot: match over");
            } else if (now - lastStrike > kStallSeconds) {
                fail("the match stalled");
            }
            break;
        case Stage::GameOver:
            readLink();
            readBubble(cc);
            if (!coinsAsked && coinsAfter < 0 && now - stageSince > kGameOverPause && now >= nextLedgerAsk) {
                if (ledgerAsks == 0) log::info("bot: reading the balance", record.won ? "won" : "lost");
                ++ledgerAsks;
                coinsAsked = true;
                // The balance is the newest ledger row's. The winner's prize
                // is paid once the other device's answer has reached the room,
                // which may be a moment after this side's banner: until a
                // prize or refund follows the stake, ask again. A loser's
                // balance does not move again, so its first answer stands.
                online::OnlineServices::of(engine).backend().getLedger(
                    4,
                    [&, asked = now](std::vector<services::LedgerRow> rows) {
                        coinsAsked = false;
                        const bool settled = !rows.empty() && rows.front().reason != "stake";
                        if (rows.empty()) coinsAfter = Profile::of(engine).coinsCount;
                        else if (settled || !record.won || asked - stageSince > kSettleSeconds)
                            coinsAfter = static_cast<int>(rows.front().balance);
                        else nextLedgerAsk = asked + kLedgerRetry;
                    },
                    [&, asked = now](const services::BackendError& e) {
                        coinsAsked = false;
                        nextLedgerAsk = asked + kLedgerRetry;
                        if (ledgerAsks > kLedgerTries) fail("the balance could not be read: " + e.error);
                    });
            }
            if (coinsAfter >= 0) {
                Profile::of(engine).coinsCount = coinsAfter;
                printMatch(coinsAfter);
                ++matchIndex;
                coinsAsked = false;
                coinsAfter = -1;
                if (matchIndex >= o.onlineMatches) {
                    mgr->leaveGameOver();
                    enter(Stage::Leaving);
                } else if (o.rematch && !opponentGone) {
                    mgr->requestRematch();
                    // onRematchAgreed moves on (maybe at once, if the other side asked first).
                    if (stage == Stage::GameOver) enter(Stage::AwaitRematch);
                } else {
                    searchAgain();
                }
            }
            break;
        case Stage::AwaitRematch:
            if (opponentGone) searchAgain();
            else if (now - stageSince > kWaitSeconds) fail("no answer to the rematch");
            break;
        case Stage::Leaving:
            if (now - stageSince > 1.0) enter(Stage::Done);
            break;
        case Stage::Done:
        case Stage::Failed:
            break;
        }
    }
    if (stage == Stage::Failed) {
        log::error("bot", failure);
        std::fprintf(stderr, "breakshot: bot %s: %s\n", o.botName.c_str(), failure.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bs::app

#endif  // BS_HAVE_BS_ONLINE && BS_HAVE_BS_BOT
