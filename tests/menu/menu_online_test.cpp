// The online menu against a real breakshot-server: the coins the server
// answers, the cue and chat shops (buying, selecting, the server's refusals),
// the table buttons and the not-enough-coins dialog, the change-name dialog
// (which must keep the automatic sign-in on the same account), and the
// waiting screen of two players meeting at a table: stakes, pot and the
// opponent's pause notice.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "match/match_state.h"
#include "menu/chat_shop_controller.h"
#include "menu/control_avatars.h"
#include "menu/cue_shop_controller.h"
#include "menu/init_menu_script.h"
#include "menu/menu_port.h"
#include "online/match_room_link.h"
#include "online/online_menu_port.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/services/backend_client.h"
#include "scenes/scenes.h"
#include "tests/menu/menu_player.h"
#include "tests/support/server_process.h"

namespace {

using bs::test::Player;

using namespace std::chrono_literals;

class MenuOnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log();
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-menu-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::unique_ptr<Player> player(const std::string& tag, std::uint64_t seed = 1) {
        return std::make_unique<Player>(server_.url(), dir_ / tag, seed);
    }

    bs::log::ScopedCapture quiet_;
    bs::test::ServerProcess server_;
    std::filesystem::path dir_;
};

// ---- shops ---------------------------------------------------------------------------------

TEST_F(MenuOnlineTest, CueShopBuysSelectsAndShowsTheServersAnswer) {
    auto p = player("ann");
    ASSERT_TRUE(p->signInToMenu("ann")) << server_.log();
    EXPECT_EQ(p->text("CoinsText"), "100") << "a new account's coins, as the server gave them";

    p->click("ButtonCueShop");
    ASSERT_TRUE(p->shown("CueShopCanvas"));
    EXPECT_EQ(p->text("CoinsTextShop"), "100");
    // Cue 0 comes with the account and is in use; the others are for sale.
    auto* c0 = p->findAny("CueOffer0")->getComponent<bs::CueShopController>();
    auto* c3 = p->findAny("CueOffer3")->getComponent<bs::CueShopController>();
    ASSERT_TRUE(c0 && c3);
    EXPECT_EQ(p->text("CueOffer0/ButtonCue0/Text").empty(), false);
    EXPECT_EQ(c0->buttonText->getComponent<bs::Text>()->text, "Using");
    EXPECT_EQ(c3->buttonText->getComponent<bs::Text>()->text, "Buy");
    EXPECT_EQ(c3->priceText->getComponent<bs::Text>()->text, "  25");

    // Buying takes the server's price and does not select the cue.
    p->click("ButtonCue3");
    ASSERT_TRUE(p->runUntil([&] { return !c3->busy(); }));
    EXPECT_EQ(p->me().coinsCount, 75);
    EXPECT_EQ(p->text("CoinsText"), "75");
    EXPECT_EQ(p->text("CoinsTextShop"), "75");
    EXPECT_EQ(c3->buttonText->getComponent<bs::Text>()->text, "Use");
    EXPECT_TRUE(c3->own);
    EXPECT_EQ(c0->buttonText->getComponent<bs::Text>()->text, "Using");
    bs::services::Inventory inv = p->serverInventory();
    EXPECT_EQ(inv.coins, 75);
    EXPECT_EQ(inv.cues, "'0';'3'");

    // A second press selects it, with the catalogue's bonuses; cue 0 is free again.
    p->click("ButtonCue3");
    ASSERT_TRUE(p->runUntil([&] { return !c3->busy(); }));
    EXPECT_EQ(c3->buttonText->getComponent<bs::Text>()->text, "Using");
    EXPECT_EQ(c0->buttonText->getComponent<bs::Text>()->text, "Use");
    EXPECT_EQ(p->me().cueIndex, 3);
    EXPECT_EQ(p->me().cuePower, 1);
    EXPECT_EQ(p->me().cueAim, 2);
    EXPECT_EQ(p->me().cueTime, 0);
    EXPECT_EQ(p->serverInventory().usedCue, "'3';'1';'2';'0'");
    EXPECT_EQ(p->me().coinsCount, 75) << "choosing an owned cue costs nothing";

    // Too dear by the menu's own count: the dialog, and no request at all.
    auto* c7 = p->findAny("CueOffer7")->getComponent<bs::CueShopController>();
    p->click("ButtonCue7");
    EXPECT_FALSE(c7->busy()) << "a purchase that cannot be paid went to the server";
    EXPECT_TRUE(p->shown("NotEnoughCoinsDialog"));
    p->click("ButtonNotEnoughCoinsOk");
    EXPECT_FALSE(p->shown("NotEnoughCoinsDialog"));
}

TEST_F(MenuOnlineTest, ServerRefusalShowsTheDialogAndRestoresTheServersBalance) {
    auto p = player("cy");
    ASSERT_TRUE(p->signInToMenu("cy"));
    p->click("ButtonCueShop");
    // This device believes in coins the server never gave (a stale or
    // tampered count): the server refuses, and the menu shows what it has.
    p->me().coinsCount = 10000;
    auto* c7 = p->findAny("CueOffer7")->getComponent<bs::CueShopController>();
    p->click("ButtonCue7");
    EXPECT_TRUE(c7->busy());
    ASSERT_TRUE(p->runUntil([&] { return !c7->busy(); }));
    EXPECT_TRUE(p->shown("NotEnoughCoinsDialog"));
    EXPECT_FALSE(c7->own);
    EXPECT_EQ(c7->buttonText->getComponent<bs::Text>()->text, "Buy");
    ASSERT_TRUE(p->runUntil([&] { return p->text("CoinsText") == "100"; })) << p->text("CoinsText");
    EXPECT_EQ(p->me().coinsCount, 100);
    EXPECT_EQ(p->serverInventory().cues, "'0'");
}

TEST_F(MenuOnlineTest, ChatPackBoughtWithExactlyItsPriceIsOwnedForGood) {
    auto p = player("dee");
    ASSERT_TRUE(p->signInToMenu("dee"));
    p->click("ButtonChatShop");
    ASSERT_TRUE(p->shown("ChatShopCanvas"));
    auto* pack0 = p->findAny("ChatOffer0")->getComponent<bs::ChatShopController>();
    auto* pack1 = p->findAny("ChatOffer1")->getComponent<bs::ChatShopController>();
    ASSERT_TRUE(pack0 && pack1);
    EXPECT_EQ(pack0->chatName->getComponent<bs::Text>()->text, "Rematch");
    EXPECT_EQ(pack0->priceText->getComponent<bs::Text>()->text, "100");
    EXPECT_EQ(pack1->priceText->getComponent<bs::Text>()->text, "500");
    // Pack 0 has four messages: the last two bubbles are hidden.
    EXPECT_TRUE(pack0->bubbles[3]->activeSelf());
    EXPECT_FALSE(pack0->bubbles[4]->activeSelf());
    EXPECT_FALSE(pack0->bubbles[5]->activeSelf());
    EXPECT_TRUE(pack1->bubbles[5]->activeSelf());

    p->click("ButtonChat0");  // 100 coins of 100
    ASSERT_TRUE(p->runUntil([&] { return !pack0->busy(); }));
    EXPECT_EQ(pack0->buttonText->getComponent<bs::Text>()->text, "Owned");
    EXPECT_FALSE(pack0->button->getComponent<bs::Button>()->interactable);
    EXPECT_EQ(p->text("CoinsText"), "0");
    EXPECT_EQ(p->serverInventory().chats, ";'0'");

    p->click("ButtonChat1");
    EXPECT_TRUE(p->shown("NotEnoughCoinsDialog"));
    EXPECT_FALSE(pack1->busy());

    // Reopened later (a new menu), the pack still shows as owned.
    const bs::Ref<bs::InitMenuScript> before = bs::Ref<bs::InitMenuScript>::from(p->menu());
    p->engine->loadScene("Menu");
    ASSERT_TRUE(p->runUntil([&] { return !before.get() && p->menu() && p->shown("CoinsBox"); }));
    p->click("ButtonChatShop");
    auto* again = p->findAny("ChatOffer0")->getComponent<bs::ChatShopController>();
    EXPECT_EQ(again->buttonText->getComponent<bs::Text>()->text, "Owned");
    EXPECT_FALSE(again->button->getComponent<bs::Button>()->interactable);
}

// ---- tables ------------------------------------------------------------------------------------

TEST_F(MenuOnlineTest, TableButtonsShowServerFeesAndRefuseWhatCannotBePaid) {
    auto p = player("eve");
    ASSERT_TRUE(p->signInToMenu("eve"));
    p->click("ButtonPlayOnline");
    ASSERT_TRUE(p->shown("TablesCanvas"));
    const char* fees[8] = {"25", "50", "100", "250", "500", "1 000", "2 500", "5 000"};
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(p->text("ButtonTable" + std::to_string(t) + "/Text"), fees[t - 1]) << t;

    // 500 to sit at table 5 with 100 coins: the dialog and no search.
    p->click("ButtonTable5");
    EXPECT_TRUE(p->shown("NotEnoughCoinsDialog"));
    EXPECT_FALSE(p->shown("MatchPlayersCanvas"));
    p->click("ButtonNotEnoughCoinsOk");

    // Table 1 (25): the waiting screen with the own name, searching.
    p->click("ButtonTable1");
    EXPECT_FALSE(p->shown("NotEnoughCoinsDialog"));
    ASSERT_TRUE(p->shown("MatchPlayersCanvas"));
    EXPECT_EQ(bs::MatchState::of(*p->engine).tableNumber, 1);
    EXPECT_EQ(bs::MatchState::of(*p->engine).payoutCoins, 25);
    EXPECT_EQ(p->text("AvatarFrameMy/Name"), "eve");
    auto& rooms = bs::online::OnlineServices::of(*p->engine).rooms();
    ASSERT_TRUE(p->runUntil([&] { return rooms.inRoom(); }));

    // Alone at the table, cancel gives up the search 3 s later.
    p->click("ButtonCancelSearch");
    EXPECT_FALSE(p->shown("ButtonCancelSearch"));
    EXPECT_TRUE(p->shown("MatchPlayersCanvas")) << "the screen waits 3 s before it gives up";
    ASSERT_TRUE(p->runUntil([&] { return !p->shown("MatchPlayersCanvas") && !rooms.inRoom(); }));
}

// ---- the player's name -----------------------------------------------------------------------------

TEST_F(MenuOnlineTest, NameChangeKeepsTheNextAutomaticSignInOnTheSameAccount) {
    std::string playerId;
    {
        auto p = player("fay");
        ASSERT_TRUE(p->signInToMenu("fay"));
        playerId = p->session->backendPlayerId;
        ASSERT_FALSE(playerId.empty());

        // An empty name keeps the dialog open with its line.
        p->click("ButtonChangeName");
        ASSERT_TRUE(p->shown("ChangeNameDialog"));
        p->menu()->inputNewName->setText("");
        p->click("ButtonChangeNameOk");
        EXPECT_TRUE(p->shown("ChangeNameDialog"));
        EXPECT_TRUE(p->shown("TooShortText"));

        p->menu()->inputNewName->setText("Fay the Bold");
        p->click("ButtonChangeNameOk");
        EXPECT_FALSE(p->shown("ChangeNameDialog")) << "the dialog closes at once";
        ASSERT_TRUE(p->runUntil([&] { return p->text("PlayerName") == "Fay the Bold"; }));
        EXPECT_EQ(p->me().name, "Fay the Bold");

        // What others read is the new name...
        std::string shownToOthers;
        bool done = false;
        bs::online::OnlineServices::of(*p->engine).backend().getPlayerData(
            playerId,
            [&](std::map<std::string, bs::services::PlayerDataRecord> d) {
                shownToOthers = d.count("PlayerName") ? d["PlayerName"].value : "";
                done = true;
            },
            [&](const bs::services::BackendError&) { done = true; });
        ASSERT_TRUE(p->runUntil([&] { return done; }));
        EXPECT_EQ(shownToOthers, "Fay the Bold");
        // ...and the sign-in this device remembers is still the account's.
        EXPECT_EQ(p->engine->keyValueStore().getString("GuestPlayerName", ""), "fay");
        p->click("ButtonCueShop");
        p->click("ButtonCue1");
        auto* c1 = p->findAny("CueOffer1")->getComponent<bs::CueShopController>();
        ASSERT_TRUE(p->runUntil([&] { return !c1->busy(); }));
        ASSERT_EQ(p->me().coinsCount, 75);
    }
    // The next start signs in by itself, into the same account with its coins.
    auto again = player("fay");
    again->session->DelayLogin();
    ASSERT_TRUE(again->runUntil([&] { return !again->session->backendPlayerId.empty(); }));
    EXPECT_EQ(again->session->backendPlayerId, playerId) << "the rename moved the player to a new account";
    EXPECT_EQ(again->serverInventory().coins, 75);
    EXPECT_EQ(again->serverInventory().cues, "'0';'1'");
}

TEST_F(MenuOnlineTest, SignOutForgetsThisDeviceAndReturnsToTheStartScreen) {
    auto p = player("gus");
    ASSERT_TRUE(p->signInToMenu("gus"));
    const bs::Ref<bs::OnlineSessionManager> old = bs::Ref<bs::OnlineSessionManager>::from(p->session);
    p->click("ButtonSignOut");
    ASSERT_TRUE(p->runUntil([&] { return p->engine->activeScene().name() == "LoginSplash"; }));
    EXPECT_FALSE(p->engine->keyValueStore().hasKey("GuestPlayerName"));
    EXPECT_FALSE(p->engine->keyValueStore().hasKey("LoggedType"));
    EXPECT_EQ(p->me().coinsCount, 0);
    EXPECT_FALSE(bs::online::OnlineServices::of(*p->engine).backend().signedIn());
    EXPECT_FALSE(bs::MenuPort::of(*p->engine)->signedIn());
    EXPECT_FALSE(old.get()) << "the signed-out session lives on";
}

// ---- the waiting screen -----------------------------------------------------------------------------

TEST_F(MenuOnlineTest, TwoPlayersMeetWithStakesIntoThePotAndSeeEachOthersPause) {
    auto a = player("hal", 1);
    auto b = player("ivy", 2);
    ASSERT_TRUE(a->signInToMenu("hal"));
    ASSERT_TRUE(b->signInToMenu("ivy"));
    // The screen shows the stake its own table button set (the room service
    // takes table 1's fee): 1 500 reads as 1.5k and makes a pot of 3k.
    auto& roomsA = bs::online::OnlineServices::of(*a->engine).rooms();
    auto& roomsB = bs::online::OnlineServices::of(*b->engine).rooms();
    // hal opens the table; ivy comes second and joins him.
    a->menu()->startQuickGameTableNumer(1, 1500);
    ASSERT_TRUE(a->runUntil([&] { return roomsA.inRoom(); }));
    b->menu()->startQuickGameTableNumer(1, 1500);
    ASSERT_TRUE(a->runUntil([&] {
        b->frame();
        return a->waiting()->foundPlayer && b->waiting()->foundPlayer && roomsA.playerList().size() == 2 &&
               roomsB.playerList().size() == 2;
    })) << server_.log();
    EXPECT_FALSE(a->shown("ButtonCancelSearch")) << "no going back once the opponent is there";

    // hal's app goes to the background on the waiting screen and stops.
    a->engine->pauseApplication(true);
    std::string stake, firstBubble;
    ASSERT_TRUE(b->runUntil([&] {
        if (stake.empty() && b->waiting()->startedGame) stake = b->text("RightCoins/Amount");
        if (firstBubble.empty() && b->shown("MessageBubble")) firstBubble = b->text("MessageBubble/Text");
        return b->text("MessageBubble/Text") == "Waiting for your opponent 43";
    })) << b->text("MessageBubble/Text");
    EXPECT_EQ(firstBubble, "Waiting for your opponent 45");
    EXPECT_EQ(b->text("AvatarFrameOpponent/Name"), "hal");
    EXPECT_EQ(stake, "1.5k") << "both stakes at the table's fee when the reel stops";
    // ivy's side has counted its stakes into the pot and waits for hal.
    ASSERT_TRUE(b->runUntil([&] { return b->waiting()->runningStake() == 0; }));
    EXPECT_EQ(b->waiting()->runningPot(), 3000);
    EXPECT_EQ(b->text("CenterCoins/Amount"), "3k");
    EXPECT_TRUE(b->shown("MatchPlayersCanvas")) << "ivy must not start alone";

    // hal is back: the bubble goes, and both sit down at the table.
    a->engine->pauseApplication(false);
    ASSERT_TRUE(b->runUntil([&] {
        a->frame();
        return !b->shown("MessageBubble");
    }));
    ASSERT_TRUE(a->runUntil(
        [&] {
            b->frame();
            return a->engine->activeScene().name() == "GameScene" && b->engine->activeScene().name() == "GameScene";
        },
        30s))
        << server_.log();
    EXPECT_EQ(a->text("CenterCoins/Amount"), "<no CenterCoins/Amount>") << "the menu is gone";
}

TEST_F(MenuOnlineTest, RefusedOpponentEndsInTheCannotPlayNoticeAndTheScreenCloses) {
    auto p = player("kit");
    ASSERT_TRUE(p->signInToMenu("kit"));
    p->click("ButtonPlayOnline");
    p->click("ButtonTable1");
    auto& rooms = bs::online::OnlineServices::of(*p->engine).rooms();
    ASSERT_TRUE(p->runUntil([&] { return rooms.inRoom(); }));
    // The session's report of an opponent whose data cannot be played with
    // (no sign-in kind: "Guest453678").
    bs::MatchState::of(*p->engine).nameOpponent = "Guest453678";
    p->waiting()->opponentFound(true);
    ASSERT_TRUE(p->runUntil([&] { return p->shown("CantPlayNowOppo"); }));
    EXPECT_EQ(p->text("AvatarFrameOpponent/Name"), "Guest453678");
    EXPECT_FALSE(p->shown("LeftCoins")) << "no stakes for a match that will not be played";
    EXPECT_EQ(p->waiting()->runningPot(), 0);
    ASSERT_TRUE(p->runUntil([&] { return !rooms.inRoom(); })) << "the room is left at once";
    EXPECT_TRUE(p->shown("MatchPlayersCanvas")) << "the notice stays up for a while";
    ASSERT_TRUE(p->runUntil([&] { return !p->shown("MatchPlayersCanvas"); }));
    EXPECT_FALSE(p->shown("CantPlayNowOppo"));
    EXPECT_TRUE(p->shown("TablesCanvas")) << "back where the search began";
}

}  // namespace
