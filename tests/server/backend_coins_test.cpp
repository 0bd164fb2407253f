// Coins and items are the server's: client writes of them are refused, new
// accounts are given their start once, purchases and cue choice are checked
// against the server's own list, and no request order loses or overdraws coins.

#include <set>

#include "tests/server/backend_fixture.h"

namespace bs::test {
namespace {

using services::Inventory;
using services::ShopItem;
using DataMap = std::map<std::string, services::PlayerDataRecord>;

class BackendCoinsTest : public BackendFixture {
protected:
    Inventory inventory(services::BackendClient& c) {
        auto r = await<Inventory>([&](auto ok, auto err) { c.getInventory(ok, err); });
        EXPECT_TRUE(r.value) << r.errorText();
        Inventory none;
        none.coins = -1;
        return r.value.value_or(none);
    }
    Outcome<Inventory> buy(services::BackendClient& c, ShopItem item, int index) {
        return await<Inventory>([&](auto ok, auto err) { c.purchaseItem(item, index, ok, err); });
    }
    std::vector<services::LedgerRow> ledger(services::BackendClient& c) {
        auto r = await<std::vector<services::LedgerRow>>(
            [&](auto ok, auto err) { c.getLedger(1000, ok, err); });
        EXPECT_TRUE(r.value) << r.errorText();
        return r.value.value_or(std::vector<services::LedgerRow>{});
    }
};

// The fault: any client could set its own balance (200 accounts at
// 2 147 483 647 in one second). Each economy key, written or removed.
TEST_F(BackendCoinsTest, ClientWritesOfTheEconomyKeysAreRefusedAndChangeNothing) {
    auto ann = newClient();
    signUp(*ann, "ann", std::string(64, 'a'));
    for (const char* key : {"Coins", "Cues", "Chats", "UsedCue"}) {
        auto set = awaitVoid([&](auto ok, auto err) {
            ann->updatePlayerData({{key, "2147483647"}, {"PlayerName", "Ann"}}, ok, err);
        });
        EXPECT_EQ(set.errorText(), "ServerOwnedKey") << key;
        EXPECT_NE(set.error->errorMessage.find(key), std::string::npos) << "the error names the key";
        auto removed = awaitVoid([&](auto ok, auto err) {
            ann->updatePlayerData({{"PlayerName", "Ann"}}, ok, err, {key});
        });
        EXPECT_EQ(removed.errorText(), "ServerOwnedKey") << key;
    }
    auto data = await<DataMap>([&](auto ok, auto err) { ann->getPlayerData("", ok, err); });
    ASSERT_TRUE(data.value);
    EXPECT_EQ(data.value->at("Coins").value, "100");
    EXPECT_EQ(data.value->at("Cues").value, "'0'");
    EXPECT_EQ(data.value->at("Chats").value, "");
    EXPECT_EQ(data.value->at("UsedCue").value, "'0';'0';'0';'0'");
    EXPECT_EQ(data.value->count("PlayerName"), 0u) << "a refused write writes none of its keys";
}

TEST_F(BackendCoinsTest, ANewAccountIsGivenItsStartOnce) {
    auto ann = newClient();
    signUp(*ann, "ann", std::string(64, 'a'));
    // Signing in again, as the game does at every start, gives nothing more.
    auto again = newClient();
    signUp(*again, "ann", std::string(64, 'a'));
    EXPECT_EQ(inventory(*again).coins, 100);
    auto rows = ledger(*again);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason, "initial");
    EXPECT_EQ(rows[0].delta, 100);

    // A registered e-mail account is given the same start.
    auto bob = newClient();
    auto reg = await<services::LoginResult>([&](auto ok, auto err) {
        bob->registerEmailAccount("bob@example.org", "secret-1", ok, err);
    });
    ASSERT_TRUE(reg.value) << reg.errorText();
    EXPECT_EQ(inventory(*bob).coins, 100);
}

TEST_F(BackendCoinsTest, TheCatalogueIsWhatTheMenusShow) {
    auto c = newClient();
    auto cat = await<services::Catalogue>([&](auto ok, auto err) { c->getCatalogue(ok, err); });
    ASSERT_TRUE(cat.value) << cat.errorText();
    EXPECT_EQ(cat.value->initialCoins, 100);
    ASSERT_GE(cat.value->cues.size(), 8u);
    EXPECT_EQ(cat.value->cues[0].price, 0) << "cue 0 is every account's own";
    const auto& cue3 = cat.value->cues[3];
    EXPECT_EQ(cue3.price, 25);
    EXPECT_EQ(std::tie(cue3.power, cue3.aim, cue3.time), std::make_tuple(1, 2, 0));
    std::vector<std::int64_t> packs;
    for (auto& p : cat.value->chatPacks) packs.push_back(p.price);
    EXPECT_EQ(packs, (std::vector<std::int64_t>{100, 500, 1000, 5000, 10000, 25000, 50000, 100000}));
    ASSERT_EQ(cat.value->tableFees.size(), 8u);
    for (int t = 2; t <= 8; ++t) EXPECT_GT(cat.value->feeOf(t), cat.value->feeOf(t - 1)) << t;
    EXPECT_LE(cat.value->feeOf(1), cat.value->initialCoins) << "a new player can afford table 1";
}

TEST_F(BackendCoinsTest, PurchasesAndCueChoiceAreCheckedByTheServer) {
    auto ann = newClient();
    signUp(*ann, "ann", std::string(64, 'a'));
    // Cue 3 for 25 of 100 coins; buying does not select it.
    auto bought = buy(*ann, ShopItem::Cue, 3);
    ASSERT_TRUE(bought.value) << bought.errorText();
    EXPECT_EQ(bought.value->coins, 75);
    EXPECT_EQ(bought.value->cues, "'0';'3'");
    EXPECT_EQ(bought.value->usedCue, "'0';'0';'0';'0'");
    EXPECT_EQ(buy(*ann, ShopItem::Cue, 3).errorText(), "AlreadyOwned");
    EXPECT_EQ(buy(*ann, ShopItem::Cue, 0).errorText(), "AlreadyOwned");
    EXPECT_EQ(buy(*ann, ShopItem::Cue, 99).errorText(), "UnknownItem");
    EXPECT_EQ(buy(*ann, ShopItem::ChatPack, 0).errorText(), "InsufficientCoins") << "100 of 75";
    auto cue1 = buy(*ann, ShopItem::Cue, 1);
    auto cue2 = buy(*ann, ShopItem::Cue, 2);
    ASSERT_TRUE(cue1.value && cue2.value);
    EXPECT_EQ(cue2.value->coins, 25);
    EXPECT_EQ(buy(*ann, ShopItem::Cue, 4).errorText(), "InsufficientCoins");
    EXPECT_EQ(inventory(*ann).coins, 25) << "a refused purchase takes nothing";

    // A cue is used with the catalogue's bonuses, never the client's.
    auto used = await<Inventory>([&](auto ok, auto err) { ann->useCue(3, ok, err); });
    ASSERT_TRUE(used.value) << used.errorText();
    EXPECT_EQ(used.value->usedCue, "'3';'1';'2';'0'");
    auto notOwned = await<Inventory>([&](auto ok, auto err) { ann->useCue(7, ok, err); });
    EXPECT_EQ(notOwned.errorText(), "NotOwned");
    EXPECT_EQ(inventory(*ann).usedCue, "'3';'1';'2';'0'");

    // The balance is always the sum of the ledger.
    std::int64_t sum = 0;
    for (auto& r : ledger(*ann)) sum += r.delta;
    EXPECT_EQ(sum, inventory(*ann).coins);
}

// The fault: two devices of one player each spent from the same balance and
// the last write won. 50 purchases at once, from two sign-ins of one player.
TEST_F(BackendCoinsTest, FiftyConcurrentPurchasesNeverOverdrawOrLoseAnUpdate) {
    auto phone = newClient();
    auto tablet = newClient();
    signUp(*phone, "ann", std::string(64, 'a'));
    signUp(*tablet, "ann", std::string(64, 'a'));
    int answered = 0;
    std::vector<std::string> errors;
    std::set<std::string> boughtCues;
    for (int i = 0; i < 50; ++i) {
        auto& c = i % 2 ? *tablet : *phone;
        int cue = 1 + i % 7;  // cues 1..7: some affordable, most not, many twice
        c.purchaseItem(
            ShopItem::Cue, cue,
            [&, cue](Inventory inv) {
                ++answered;
                boughtCues.insert(std::to_string(cue));
                EXPECT_GE(inv.coins, 0);
            },
            [&](const services::BackendError& e) {
                ++answered;
                errors.push_back(e.error);
            });
    }
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return answered == 50; },
                                       std::chrono::seconds(60)));
    for (auto& e : errors) EXPECT_TRUE(e == "AlreadyOwned" || e == "InsufficientCoins") << e;
    // Only the three 25-coin cues fit in 100; each is owned once and paid once.
    EXPECT_EQ(boughtCues, (std::set<std::string>{"1", "2", "3"}));
    auto inv = inventory(*phone);
    EXPECT_EQ(inv.coins, 25);
    EXPECT_EQ(inv.cues.size(), std::string("'0';'1';'2';'3'").size());
    std::int64_t sum = 0;
    int purchases = 0;
    for (auto& r : ledger(*phone)) {
        sum += r.delta;
        purchases += r.reason == "purchase";
    }
    EXPECT_EQ(purchases, 3);
    EXPECT_EQ(sum, 25);
}

}  // namespace
}  // namespace bs::test
