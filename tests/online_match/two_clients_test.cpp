// Two real clients in one process (each its own engine, services and I/O
// thread) against a real breakshot-server on loopback: they sign in, meet at
// table 1 and play through the room service. What one side does in the match
// or on the game-over screen shows on the other.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hud/winner_controller_script.h"
#include "match/match_event_sender.h"
#include "match/match_state.h"
#include "online/connection_lost_controller.h"
#include "online/match_room_link.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/table_fees.h"
#include "platform/engine/animator.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/services/backend_client.h"
#include "platform/services/room_client.h"
#include "scenes/scenes.h"
#include "shot/cue_controller.h"
#include "tests/online_match/match_client.h"
#include "tests/support/server_process.h"

namespace bs::testing {
namespace {

using namespace std::chrono_literals;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kTable = MatchClient::kTable;

using Client = MatchClient;

class TwoClients : public ::testing::Test {
protected:
    void SetUp() override {
        // A broken connection is given up on after 2 s (the connection-lost case).
        ::setenv("BREAKSHOT_ROOM_RESUME_MS", "2000", 1);
        server = std::make_unique<test::ServerProcess>();
        ASSERT_TRUE(server->start()) << server->log();
        ::unsetenv("BREAKSHOT_ROOM_RESUME_MS");
        dir = std::filesystem::temp_directory_path() /
              ("breakshot-two-clients-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        ann.reset();
        bob.reset();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    /// Runs both clients a frame at a time until `done` holds (false after `limit`).
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (ann) ann->engine->runFrame(kFrame);
            if (bob) bob->engine->runFrame(kFrame);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    /// Game seconds on both clients.
    void pumpSeconds(float s) {
        for (int i = 0; i < static_cast<int>(s / kFrame); ++i) {
            ann->engine->runFrame(kFrame);
            bob->engine->runFrame(kFrame);
            std::this_thread::sleep_for(1ms);
        }
    }
    std::function<bool(const std::function<bool()>&)> pump() {
        return [this](const std::function<bool()>& d) { return pumpUntil(d); };
    }

    /// Ann opens a room at table 1, Bob joins it, and both reach the match
    /// with Bob holding Ann's rack.
    void meetInAMatch() {
        ann = std::make_unique<Client>(server->url(), "ann", dir);
        bob = std::make_unique<Client>(server->url(), "bob", dir);
        ASSERT_TRUE(pumpUntil([&] { return ann->menuReady && bob->menuReady; })) << server->log();
        annAtSignIn = Profile::of(*ann->engine).coinsCount;
        bobAtSignIn = Profile::of(*bob->engine).coinsCount;
        ann->search();
        ASSERT_TRUE(pumpUntil([&] { return ann->rooms().inRoom(); })) << server->log();
        bob->search();
        ASSERT_TRUE(pumpUntil([&] {
            return ann->cue() && bob->cue() && bob->gm().receivedInitPositions && ann->find<MatchRoomLink>() &&
                   bob->find<MatchRoomLink>();
        })) << server->log();
        pumpSeconds(0.5f);
        ASSERT_TRUE(ann->gm().roomOwner);
        ASSERT_TRUE(ann->cue()->isServer) << "the owner breaks";
        ASSERT_FALSE(bob->cue()->isServer);
        ASSERT_EQ(ann->gm().nameOpponent, "bob");
        ASSERT_EQ(bob->gm().nameOpponent, "ann");
    }

    log::ScopedCapture quiet;
    std::unique_ptr<test::ServerProcess> server;
    std::filesystem::path dir;
    std::unique_ptr<Client> ann, bob;
    int annAtSignIn = 0, bobAtSignIn = 0;
};

TEST_F(TwoClients, ChatPauseAndLeavingMidMatch) {
    ASSERT_NO_FATAL_FAILURE(meetInAMatch());

    // Quick chat: Ann's message shows in Bob's bubble of her.
    auto* annChat = ann->find<WinnerControllerScript>();
    ASSERT_TRUE(annChat && annChat->isGameScene);
    annChat->SendMessageEvent("Nice shot");
    EXPECT_TRUE(pumpUntil([&] { return bob->childText("OppoMessageBubble") == "Nice shot"; }, 20s));

    // Ann's app sleeps: Bob is told, and the count goes down from 45 every 2 s.
    ann->engine->pauseApplication(true);
    EXPECT_TRUE(pumpUntil([&] { return bob->textOf("BubbleText") == "Waiting for your opponent 45"; }, 20s))
        << bob->textOf("BubbleText");
    EXPECT_FALSE(bob->gm().opponentActive);
    EXPECT_TRUE(pumpUntil([&] { return bob->textOf("BubbleText") == "Waiting for your opponent 44"; }, 20s))
        << bob->textOf("BubbleText");
    ann->engine->pauseApplication(false);
    EXPECT_TRUE(pumpUntil([&] { return bob->gm().opponentActive; }, 20s));
    auto* bubble = bob->engine->find("MessageBubble");
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->getComponent<Animator>()->currentState(), "HideBubble") << "the notice is cleared";
    // A step already under way may still land; after it the count stands.
    pumpSeconds(2.5f);
    const std::string after = bob->textOf("BubbleText");
    pumpSeconds(4.5f);
    EXPECT_EQ(bob->textOf("BubbleText"), after) << "the count stopped";

    // Ann leaves the match through the pause menu: a forfeit. Bob wins.
    GameObject* leave = ann->engine->find("PauseCanvas");
    ASSERT_TRUE(leave);
    Transform* yes = leave->transform().find("LeaveConfirm/LeavePanel/ButtonLeaveYes");
    ASSERT_TRUE(yes);
    yes->gameObject().getComponent<Button>()->onClick.invoke();
    EXPECT_TRUE(pumpUntil([&] { return bob->gm().iWon; }, 20s));
    EXPECT_TRUE(pumpUntil([&] { return bob->textOf("BubbleText") == "ann disconnected from room"; }, 30s))
        << bob->textOf("BubbleText");
    // The room's answer to Ann may come after Bob has heard of her leaving.
    EXPECT_TRUE(pumpUntil([&] { return !ann->rooms().inRoom(); }, 30s)) << "leaving the match leaves the room";
    EXPECT_TRUE(ann->inScene("Menu"));

    // The banner's end brings Bob to the game-over screen: no rematch, the
    // balance the server answers, which holds the prize.
    EXPECT_TRUE(pumpUntil([&] { return bob->inScene("WinnerScene"); }, 30s));
    pumpSeconds(MatchRoomLink::kCoinsRecheck + 0.5f);
    const int bobAfter = bob->serverCoins(pump());
    EXPECT_EQ(bobAfter, bobAtSignIn + online::tableFee(kTable)) << "the stake back and the other's";
    EXPECT_TRUE(pumpUntil([&] {
        return bob->textOf("CoinsText") == WinnerControllerScript::coinsLabel(bobAfter);
    }, 10s)) << bob->textOf("CoinsText");
    EXPECT_EQ(bob->textOf("WinnerTitle"), "You win!");
    EXPECT_FALSE(bob->shown("ButtonPlayAgain"));
}

TEST_F(TwoClients, GameOverChatAndRematchByBothRacksAgainAtTheSameOwner) {
    ASSERT_NO_FATAL_FAILURE(meetInAMatch());
    // One real shot: Ann breaks, Bob replays it and reports his replay at
    // rest. While Ann judges it, she declares the match hers, as the rules
    // do when the 8 ball drops; Bob's side agrees and the server settles.
    CueController* annCue = ann->cue();
    annCue->arm(12);
    ASSERT_TRUE(pumpUntil([&] {
        return annCue->shotPhase() == ShotPhase::Settling || annCue->shotPhase() == ShotPhase::Adjudicating;
    }, 60s)) << server->log();
    ann->gm().iWon = true;
    annCue->showGameOverBanner(false);
    ASSERT_TRUE(raiseMatchEvent(*ann->engine, protocol::EventCode::ReceiverLost));
    ASSERT_TRUE(pumpUntil([&] {
        return ann->inScene("WinnerScene") && bob->inScene("WinnerScene") && ann->find<MatchRoomLink>() &&
               bob->find<MatchRoomLink>();
    }, 60s)) << server->log();
    pumpSeconds(0.3f);
    EXPECT_EQ(ann->textOf("WinnerTitle"), "You win!");
    EXPECT_EQ(bob->textOf("WinnerTitle"), "ann wins");
    auto* annScreen = ann->find<WinnerControllerScript>();
    auto* bobScreen = bob->find<WinnerControllerScript>();
    ASSERT_TRUE(annScreen && bobScreen);
    EXPECT_TRUE(ann->rooms().inRoom() && bob->rooms().inRoom()) << "the match's end is no forfeit";

    // Chat on the game-over screen.
    bobScreen->SendMessageEvent("Good Game");
    EXPECT_TRUE(pumpUntil([&] { return ann->childText("OppoMessageBubble") == "Good Game"; }, 20s));

    // Bob asks first; Ann sees it and answers: both start the second match.
    bob->engine->find("ButtonPlayAgain")->getComponent<Button>()->click();
    EXPECT_TRUE(pumpUntil([&] { return ann->childText("OppoMessageBubble") == "I want to play again!"; }, 20s));
    EXPECT_TRUE(bob->inScene("WinnerScene")) << "the first to ask waits";
    ann->engine->find("ButtonPlayAgain")->getComponent<Button>()->click();
    ASSERT_TRUE(pumpUntil([&] {
        return ann->cue() && bob->cue() && bob->gm().receivedInitPositions && bob->find<MatchRoomLink>();
    }, 30s)) << server->log();
    pumpSeconds(0.5f);
    EXPECT_TRUE(ann->gm().roomOwner) << "the same device owns the room";
    EXPECT_TRUE(ann->cue()->isServer) << "and breaks again";
    EXPECT_FALSE(bob->cue()->isServer);
    EXPECT_FALSE(ann->gm().iWon || bob->gm().iLost) << "a fresh match";
}

TEST_F(TwoClients, RoomServiceGoingAwayShowsTheConnectionLostDialog) {
    ASSERT_NO_FATAL_FAILURE(meetInAMatch());
    server->kill9();
    EXPECT_TRUE(pumpUntil([&] {
        ConnectionLostController* a = ConnectionLostController::find(*ann->engine);
        ConnectionLostController* b = ConnectionLostController::find(*bob->engine);
        return a && b && a->dialogShown() && b->dialogShown();
    }, 60s));
    // The game goes on running with the dialog up.
    pumpSeconds(1.0f);
    ConnectionLostController* a = ConnectionLostController::find(*ann->engine);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->dialogShown());
    EXPECT_FALSE(ann->engine->quitRequested());
    a->closeApp();
    EXPECT_TRUE(ann->engine->quitRequested());
}

}  // namespace
}  // namespace bs::testing
