// The game-over screen ("WinnerScene") headless: its offline form as before,
// and its online form with what it asks of the room recorded.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/winner_controller_script.h"
#include "match/match_state.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "protocol/event_code.h"
#include "scenes/winner_scene.h"

namespace bs::testing {
namespace {

using protocol::EventCode;
using protocol::EventContent;

// Drives the real game-over scene in a headless engine and checks both what the player sees and
// what the screen asks of the room. A test writes the match result into MatchState and Profile,
// then calls open(), which loads the scene and replaces the screen's room hooks with recorders
// that fill Asked. After that, clicks go in through the buttons and the other side's messages
// through OnEvent, so no server or second client takes part. The result has to be in place before
// open(), because the checks read the screen as it stands after loading.
constexpr float kFrame = 1.0f / 60.0f;

// Totals for a whole test. Opening the screen again does not reset them, so a test that opens it
// twice sees the sum of both visits.
struct Asked {
    std::vector<std::string> chats;
    int rematches = 0;
    int menus = 0;
};

// GoogleTest makes a new fixture for each test, and match state and profile are reached through
// its engine, so nothing carries over from one test to the next.
class WinnerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 3;
        engine = std::make_unique<Engine>(s);
        engine->registerScene("WinnerScene", [](Scene& sc) { scenes::buildWinnerScene(sc); });
        // This scene and Menu stay empty because the tests only read the active scene's name after
        // a button has switched to it.
        engine->registerScene("GameScene", [](Scene&) {});
        engine->registerScene("Menu", [](Scene&) {});
    }
    MatchState& gm() { return MatchState::of(*engine); }
    Profile& me() { return Profile::of(*engine); }

    /// Sets up an online match's end as the match scene leaves it.
    void onlineEnd(bool won, int stake, int coins) {
        gm().offlineMode = false;
        gm().iWon = won;
        gm().iLost = !won;
        // Holds one side's stake, not the whole pot: with 500 here the screen shows a prize of 1k,
        // with 25 it shows 50.
        gm().payoutCoins = stake;
        gm().nameOpponent = "Bob";
        me().name = "Ann";
        me().coinsCount = coins;
    }

    WinnerControllerScript& open() {
        engine->loadScene("WinnerScene");
        engine->runFrames(2);
        auto* w = engine->findObjectOfType<WinnerControllerScript>();
        EXPECT_TRUE(w);
        // The hooks sit on the component found after this load, so they are set again on every
        // open(). They go in after the two frames, so Asked counts only what the screen does from
        // here on.
        w->room.sendChat = [this](const std::string& t) { asked.chats.push_back(t); };
        w->room.requestRematch = [this] { ++asked.rematches; };
        w->room.leaveToMenu = [this] { ++asked.menus; };
        return *w;
    }

    // Depth-first search that tries the name as a direct child or path before going down into each
    // child. A path such as ButtonPlayAgain/Text is therefore found however deep the button sits,
    // and a direct match wins over a deeper one.
    static Transform* below(Transform& t, const std::string& name) {
        if (Transform* direct = t.find(name)) return direct;
        for (Transform* c : t.children())
            if (Transform* deep = below(*c, name)) return deep;
        return nullptr;
    }
    /// An object of the screen by name or path, active or not.
    GameObject* object(const char* name) {
        for (const char* canvas : {"WinnerCanvas", "ChatCanvas"}) {
            if (GameObject* c = engine->find(canvas)) {
                if (Transform* t = below(c->transform(), name)) return &t->gameObject();
            }
        }
        // A missing object is a failure of its own, so a misspelt name can't pass as a hidden
        // object when a test expects shown() to be false.
        ADD_FAILURE() << "no object " << name;
        return nullptr;
    }
    std::string text(const char* name) {
        GameObject* o = object(name);
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    bool shown(const char* name) {
        GameObject* o = object(name);
        return o && o->activeInHierarchy();
    }
    // A closed bubble gives a marker instead of its text, so words left in it can't count as
    // shown. The bubble's first child must be the one that carries the Text.
    std::string bubble(const char* name) {
        GameObject* o = object(name);
        if (!o || !o->activeInHierarchy()) return "<hidden>";
        return o->transform().child(0)->gameObject().getComponent<Text>()->text;
    }
    // ASSERT_TRUE ends only this helper, not the calling test. The click goes out whether or not
    // the button is visible, so visibility needs its own shown() check.
    void click(const char* name) {
        GameObject* o = object(name);
        ASSERT_TRUE(o);
        o->getComponent<Button>()->click();
    }
    std::string sceneName() { return engine->activeScene().name(); }

    // Declared before the engine, so it is destroyed after it and still captures what the engine
    // logs while shutting down.
    log::ScopedCapture quiet;
    std::unique_ptr<Engine> engine;
    Asked asked;
};

TEST_F(WinnerScreen, OfflineKeepsItsOwnForm) {
    gm().offlineMode = true;
    // Seats count from 1 and sides from 0, so seat 2 is sides[1], whose 9 shots and 8 pots appear
    // in OppoStats.
    gm().winnerSeat = 2;
    gm().endReason = "Player 2 potted the 8 ball";
    gm().sides[1].shots = 9;
    gm().sides[1].pots = 8;
    open();
    EXPECT_EQ(text("WinnerTitle"), "Player 2 wins");
    EXPECT_EQ(text("WinnerReason"), "Player 2 potted the 8 ball");
    EXPECT_EQ(text("OppoStats"), "Shots 9 \u00b7 Pots 8");
    EXPECT_EQ(text("ButtonPlayAgain/Text"), "Play again");
    // These objects exist in the offline form too and are merely inactive; object() would report a
    // failure if one were absent.
    for (const char* online : {"PrizeText", "WebCoinText", "CoinsText", "ButtonChat"})
        EXPECT_FALSE(shown(online)) << online;
    click("ButtonPlayAgain");
    engine->runFrames(1);
    EXPECT_EQ(sceneName(), "GameScene");
    EXPECT_TRUE(asked.rematches == 0 && asked.chats.empty()) << "offline nothing goes to a room";
}

TEST_F(WinnerScreen, OnlineWinnerSeesPrizeWebCoinsAndTheServersBalance) {
    onlineEnd(true, 500, 1500);
    WinnerControllerScript& w = open();
    EXPECT_EQ(text("WinnerTitle"), "You win!");
    EXPECT_EQ(text("MyName"), "Ann");
    EXPECT_EQ(text("OppoName"), "Bob");
    EXPECT_EQ(text("PrizeText"), "1k");
    EXPECT_EQ(text("WebCoinText"), "You have to win0.2KVB Coin");
    EXPECT_TRUE(shown("WebCoinText"));
    EXPECT_EQ(text("ButtonPlayAgain/Text"), "Rematch");
    EXPECT_EQ(text("CoinsText"), "Coins 1 500");
    // The server's answer is what shows; below the stake the rematch goes.
    w.showCoins(2500);
    EXPECT_EQ(text("CoinsText"), "Coins 2 500");
    EXPECT_TRUE(shown("ButtonPlayAgain"));
    // One coin below the stake of 500 is enough to remove the rematch. showCoins also writes the
    // balance to the profile, as the last check shows.
    w.showCoins(499);
    EXPECT_FALSE(shown("ButtonPlayAgain"));
    EXPECT_EQ(me().coinsCount, 499);
}

TEST_F(WinnerScreen, OnlineLoserHasNoWebCoinLine) {
    onlineEnd(false, 25, 975);
    open();
    EXPECT_EQ(text("WinnerTitle"), "Bob wins");
    EXPECT_EQ(text("PrizeText"), "50");
    EXPECT_FALSE(shown("WebCoinText"));
}

TEST_F(WinnerScreen, WebCoinRewardAndBalanceTexts) {
    struct Row {
        int stake;
        const char* line;
    };
    // The expected lines follow stake / 2500, cut to two decimals rather than rounded. 25 / 2500
    // gives 0.01, while 24 / 2500 = 0.0096 gives 0, where rounding would have given 0.01.
    for (const Row& r : {Row{500, "You have to win0.2KVB Coin"}, Row{24, "You have to win0KVB Coin"},
                         Row{25, "You have to win0.01KVB Coin"}, Row{2500, "You have to win1KVB Coin"},
                         Row{15000000, "You have to win6000KVB Coin"}})
        EXPECT_EQ(WinnerControllerScript::webCoinText(r.stake), r.line) << r.stake;
    EXPECT_FLOAT_EQ(WinnerControllerScript::webCoinReward(500), 0.2f);
    EXPECT_EQ(WinnerControllerScript::coinsLabel(0), "Coins 0");
    EXPECT_EQ(WinnerControllerScript::coinsLabel(999), "Coins 999");
    EXPECT_EQ(WinnerControllerScript::coinsLabel(1000), "Coins 1 000");
    EXPECT_EQ(WinnerControllerScript::coinsLabel(1234567), "Coins 1 234 567");
}

TEST_F(WinnerScreen, QuickChatWithOwnedPacksGoesOnlyToTheOtherSide) {
    onlineEnd(true, 100, 1000);
    // Owned packs are kept as one string with each id in single quotes.
    me().ownedChats = "'2'";
    WinnerControllerScript& w = open();
    click("ButtonChat");
    EXPECT_TRUE(w.messageDialogVisible);
    ASSERT_EQ(w.chatButtons().size(), 21u);
    w.chatButtons()[16].get()->click();  // the second message of pack 2
    EXPECT_EQ(asked.chats, std::vector<std::string>{":("});
    EXPECT_FALSE(w.messageDialogVisible);
    EXPECT_EQ(bubble("MyMessageBubble"), "<hidden>") << "the own bubble stays closed here";
    // The other side's message stays on this screen.
    w.OnEvent(EventCode::ChatMessage, EventContent(std::string("Good Game")));
    // About 600 frames, ten seconds of game time, to show that the message does not time out.
    engine->runFrames(static_cast<int>(10.0f / kFrame));
    EXPECT_EQ(bubble("OppoMessageBubble"), "Good Game");
}

TEST_F(WinnerScreen, RematchAskedFirstWaitsForTheOther) {
    onlineEnd(true, 100, 1000);
    WinnerControllerScript& w = open();
    click("ButtonPlayAgain");
    // sentRematch marks the side that asked first. Unlike quick chat, the offer does open the
    // player's own bubble.
    EXPECT_TRUE(w.sentRematch);
    EXPECT_EQ(asked.rematches, 1);
    EXPECT_FALSE(shown("ButtonPlayAgain"));
    EXPECT_EQ(bubble("MyMessageBubble"), "I want to play again!");
    // The other's answer starts the match (the session's), not a second offer.
    w.OnEvent(EventCode::RematchRequest, EventContent(std::int32_t{1}));
    EXPECT_EQ(bubble("OppoMessageBubble"), "<hidden>");
}

TEST_F(WinnerScreen, InvitationShowsOnlyToAPlayerWhoCanPay) {
    struct Row {
        int coins;
        const char* bubble;
    };
    // The stake is 100, so 1000 coins can pay and 99 cannot. Each row loads the scene again and
    // gets a new component, but Asked carries on, so a second row able to pay would bring the
    // count to 2.
    for (const Row& r : {Row{1000, "I want to play again!"}, Row{99, "<hidden>"}}) {
        onlineEnd(false, 100, r.coins);
        WinnerControllerScript& w = open();
        w.OnEvent(EventCode::RematchRequest, EventContent(std::int32_t{1}));
        EXPECT_TRUE(w.rematchRequest) << "recorded either way";
        EXPECT_EQ(bubble("OppoMessageBubble"), r.bubble) << r.coins;
        EXPECT_EQ(shown("ButtonPlayAgain"), r.coins >= 100);
        if (r.coins >= 100) {
            // Answering an invitation asks once and waits for the session's start.
            click("ButtonPlayAgain");
            EXPECT_EQ(asked.rematches, 1);
            EXPECT_FALSE(w.sentRematch);
        }
    }
}

TEST_F(WinnerScreen, OtherSideGoingToTheMenuWithdrawsTheRematch) {
    onlineEnd(true, 100, 1000);
    WinnerControllerScript& w = open();
    w.OnEvent(EventCode::LeftGameOver, EventContent(std::int32_t{1}));
    EXPECT_FALSE(shown("ButtonPlayAgain"));
    EXPECT_EQ(bubble("OppoMessageBubble"), "Can't play right now");
}

TEST_F(WinnerScreen, MenuTellsTheRoomThenLeaves) {
    onlineEnd(false, 100, 1000);
    // Set to true first so that the last check proves going to the menu clears it.
    gm().roomOwner = true;
    open();
    click("ButtonMenu");
    engine->runFrames(1);
    EXPECT_EQ(asked.menus, 1);
    EXPECT_EQ(sceneName(), "Menu");
    EXPECT_FALSE(gm().roomOwner);
}

TEST_F(WinnerScreen, OpponentWhoLeftTheMatchLeavesNoRematch) {
    onlineEnd(true, 100, 1000);
    gm().playerDisconnected = true;
    open();
    EXPECT_FALSE(shown("ButtonPlayAgain"));
    EXPECT_EQ(text("RematchStatus"), "Bob disconnected from room");
    // Opening the screen uses up the flag: the status text and hidden button come from it, yet it
    // is already false here.
    EXPECT_FALSE(gm().playerDisconnected) << "cleared for the next match";
}

}  // namespace
}  // namespace bs::testing
