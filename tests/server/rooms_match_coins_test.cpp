// Stakes, prizes and roles in a match room, through real room clients and a
// real server: the fee is taken from both at the rack, the prize is paid once
// on an agreed result, disputes and empty endings refund both, a forged
// result pays nobody, and events out of role never reach the other device.

#include <sqlite3.h>

#include "tests/server/rooms_fixture.h"

namespace bs::test {
namespace {

using protocol::EventContent;
using protocol::RoomError;
using protocol::RoomOp;

constexpr int kTable = 1;
constexpr std::int64_t kFee = 25;  // table 1 of the default catalogue
constexpr std::int64_t kStart = 100;

std::vector<glm::vec3> vectors(int n) { return std::vector<glm::vec3>(n, glm::vec3(0.25f)); }

class RoomsMatchCoinsTest : public RoomsFixture {
protected:
    struct Seat {
        RoomPlayerProbe* probe;
        services::BackendClient* backend;
    };

    Seat seat() {
        auto& p = connectPlayer();
        return {&p, backends.back().get()};
    }

    static services::RoomOptions tableRoom(int table) {
        services::RoomOptions o;
        o.maxPlayers = 2;
        o.customRoomProperties = {{"tbl", EventContent(table)}, {"isAvailable", EventContent(true)}};
        o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
        return o;
    }

    /// Owner and joiner seated in a new match room at `table`.
    std::pair<Seat, Seat> seated(int table = kTable) {
        Seat owner = seat(), joiner = seat();
        owner.probe->client.createRoom("", tableRoom(table));
        EXPECT_TRUE(pump([&] { return owner.probe->joined == 1; }));
        joiner.probe->client.joinRoom(owner.probe->client.roomName());
        EXPECT_TRUE(pump([&] { return joiner.probe->joined == 1 && owner.probe->entered.size() == 1; }));
        return {owner, joiner};
    }

    /// Sends and waits until `to` has it (or the sender heard a refusal).
    bool send(Seat from, Seat to, std::uint8_t code, const EventContent& c) {
        auto before = to.probe->events.size();
        auto refusals = from.probe->failedOps.size();
        EXPECT_TRUE(from.probe->client.raiseEvent(code, c));
        pump([&] {
            return to.probe->events.size() > before || from.probe->failedOps.size() > refusals;
        });
        return to.probe->events.size() > before;
    }

    /// 199 from both, then the owner's rack: the match starts.
    void startMatch(Seat owner, Seat joiner) {
        ASSERT_TRUE(send(owner, joiner, 199, EventContent("0-0")));
        ASSERT_TRUE(send(joiner, owner, 199, EventContent("0-0")));
        ASSERT_TRUE(send(owner, joiner, 198, EventContent(vectors(15))));
    }

    /// One shot of `shooter`, seen at rest by `observer`.
    void playShot(Seat shooter, Seat observer) {
        ASSERT_TRUE(send(shooter, observer, 0, EventContent(vectors(2))));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(send(shooter, observer, 5, EventContent(vectors(48))));
        ASSERT_TRUE(send(observer, shooter, 10, EventContent()));
    }

    std::int64_t coins(Seat s) {
        std::int64_t out = -1;
        bool done = false;
        s.backend->getInventory([&](services::Inventory inv) { out = inv.coins, done = true; },
                                [&](const services::BackendError&) { done = true; });
        EXPECT_TRUE(pump([&] { return done; }));
        return out;
    }

    /// The ledger rows of both players, summed per match (stakes, prize, refunds).
    std::map<std::string, std::int64_t> sumsByMatch(std::initializer_list<Seat> seats) {
        std::map<std::string, std::int64_t> sums;
        for (auto s : seats) {
            bool done = false;
            s.backend->getLedger(1000, [&](std::vector<services::LedgerRow> rows) {
                for (auto& r : rows)
                    if (r.reason == "stake" || r.reason == "prize" || r.reason == "refund")
                        sums[r.ref] += r.delta;
                done = true;
            }, [&](const services::BackendError&) { done = true; });
            EXPECT_TRUE(pump([&] { return done; }));
        }
        return sums;
    }

    /// How the server logged each match, read from its database.
    std::vector<std::string> matchStates() {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        auto path = (server->dataDir() / "breakshot.db").string();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot read " << path;
            sqlite3_close(db);
            return out;
        }
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT state FROM matches ORDER BY created_ms", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    void expectEveryMatchSumsToZero(std::initializer_list<Seat> seats) {
        auto sums = sumsByMatch(seats);
        EXPECT_FALSE(sums.empty());
        for (auto& [match, sum] : sums) EXPECT_EQ(sum, 0) << match;
    }
};

TEST_F(RoomsMatchCoinsTest, StakesAreTakenAtTheRackAndThePrizePaidOnceOnAgreement) {
    auto [owner, joiner] = seated();
    EXPECT_EQ(coins(owner), kStart) << "nothing is taken before the match starts";
    startMatch(owner, joiner);
    EXPECT_EQ(coins(owner), kStart - kFee);
    EXPECT_EQ(coins(joiner), kStart - kFee);

    playShot(owner, joiner);
    ASSERT_TRUE(send(owner, joiner, 19, EventContent()));  // the owner won
    EXPECT_EQ(coins(owner), kStart - kFee) << "one device's word pays nothing";
    ASSERT_TRUE(send(joiner, owner, 20, EventContent()));  // the joiner agrees
    EXPECT_EQ(coins(owner), kStart + kFee);
    EXPECT_EQ(coins(joiner), kStart - kFee);
    // Further agreement, a second claim or leaving pays nothing more.
    ASSERT_TRUE(send(joiner, owner, 194, EventContent(1)));
    EXPECT_FALSE(send(owner, joiner, 19, EventContent()));
    joiner.probe->client.leaveRoom();
    ASSERT_TRUE(pump([&] { return owner.probe->playerLeft.size() == 1; }));
    EXPECT_EQ(coins(owner), kStart + kFee);
    EXPECT_EQ(matchStates(), std::vector<std::string>{"paid"});
    expectEveryMatchSumsToZero({owner, joiner});
}

TEST_F(RoomsMatchCoinsTest, ARematchAgreedByBothTakesTheStakeAgain) {
    auto [owner, joiner] = seated();
    startMatch(owner, joiner);
    playShot(owner, joiner);
    ASSERT_TRUE(send(owner, joiner, 20, EventContent()));  // the owner lost
    ASSERT_TRUE(send(joiner, owner, 195, EventContent(1)));  // the joiner goes on: agreed
    EXPECT_EQ(coins(joiner), kStart + kFee);
    EXPECT_EQ(send(owner, joiner, 198, EventContent(vectors(15))), false)
        << "one rematch request is not two";
    ASSERT_TRUE(send(owner, joiner, 195, EventContent(1)));
    ASSERT_TRUE(send(owner, joiner, 198, EventContent(vectors(15))));
    EXPECT_EQ(coins(owner), kStart - 2 * kFee);
    EXPECT_EQ(coins(joiner), kStart);
    EXPECT_EQ(matchStates(), (std::vector<std::string>{"paid", "staked"}));
}

TEST_F(RoomsMatchCoinsTest, DevicesThatDisagreeAreBothRefundedAndTheMatchIsDisputed) {
    auto [owner, joiner] = seated();
    startMatch(owner, joiner);
    playShot(owner, joiner);
    ASSERT_TRUE(send(owner, joiner, 19, EventContent()));  // "you lost"
    ASSERT_TRUE(send(joiner, owner, 19, EventContent()));  // "no, you lost"
    EXPECT_EQ(coins(owner), kStart);
    EXPECT_EQ(coins(joiner), kStart);
    EXPECT_EQ(matchStates(), std::vector<std::string>{"disputed"});
    expectEveryMatchSumsToZero({owner, joiner});
}

// The fault: a device could send "you lost" to its opponent at any moment.
TEST_F(RoomsMatchCoinsTest, AForgedResultBeforeAnyShotIsRefusedAndPaysNobody) {
    auto [owner, joiner] = seated();
    startMatch(owner, joiner);
    EXPECT_FALSE(send(owner, joiner, 19, EventContent())) << "never relayed";
    ASSERT_FALSE(owner.probe->failedOps.empty());
    EXPECT_EQ(owner.probe->failedOps.back(), std::make_pair(RoomOp::RaiseEvent, RoomError::EventRefused));
    // The victim goes on as if it had lost; it still pays nobody.
    ASSERT_TRUE(send(joiner, owner, 194, EventContent(1)));
    EXPECT_FALSE(send(joiner, owner, 19, EventContent())) << "nor may the observer claim one";
    EXPECT_EQ(coins(owner), kStart - kFee);
    EXPECT_EQ(coins(joiner), kStart - kFee);
}

TEST_F(RoomsMatchCoinsTest, AnOpponentWhoLeavesTheMatchLosesIt) {
    auto [owner, joiner] = seated();
    startMatch(owner, joiner);
    joiner.probe->client.disconnect();
    ASSERT_TRUE(pump([&] { return owner.probe->playerLeft.size() == 1; }));
    EXPECT_EQ(coins(owner), kStart + kFee);
    EXPECT_EQ(coins(joiner), kStart - kFee);
    expectEveryMatchSumsToZero({owner, joiner});
}

TEST_F(RoomsMatchCoinsTest, AMatchCutShortByACrashIsRefundedAtRestart) {
    auto [owner, joiner] = seated();
    startMatch(owner, joiner);
    server->kill9();
    ASSERT_TRUE(server->restart()) << server->log();
    EXPECT_EQ(coins(owner), kStart);
    EXPECT_EQ(coins(joiner), kStart);
    EXPECT_EQ(matchStates(), std::vector<std::string>{"disputed"});
    expectEveryMatchSumsToZero({owner, joiner});
}

TEST_F(RoomsMatchCoinsTest, APlayerWhoCannotPayTheFeeCannotJoin) {
    // Table 4 costs 250; a new account holds 100.
    Seat rich = seat(), poor = seat();
    poor.probe->client.createRoom("", tableRoom(4));
    ASSERT_TRUE(pump([&] { return poor.probe->createFailed == 1; }));
    EXPECT_EQ(poor.probe->lastError, RoomError::InsufficientCoins);
    // Table 3 costs exactly 100: enough for both.
    rich.probe->client.createRoom("", tableRoom(3));
    ASSERT_TRUE(pump([&] { return rich.probe->joined == 1; }));
    poor.probe->client.joinRandomRoom({{"tbl", EventContent(3)}});
    ASSERT_TRUE(pump([&] { return poor.probe->joined == 1; }));
    poor.probe->client.leaveRoom();
    ASSERT_TRUE(pump([&] { return poor.probe->left == 1; }));
    // Spent down to 75, it can no longer sit at table 3, by name or at random.
    bool bought = false;
    poor.backend->purchaseItem(services::ShopItem::Cue, 1, [&](services::Inventory) { bought = true; },
                               [&](const services::BackendError&) { bought = true; });
    ASSERT_TRUE(pump([&] { return bought; }));
    poor.probe->client.joinRoom(rich.probe->client.roomName());
    ASSERT_TRUE(pump([&] { return poor.probe->joinFailed == 1; }));
    EXPECT_EQ(poor.probe->lastError, RoomError::InsufficientCoins);
    poor.probe->client.joinRandomRoom({{"tbl", EventContent(3)}});
    ASSERT_TRUE(pump([&] { return poor.probe->randomFailed == 1; }));
    EXPECT_EQ(poor.probe->lastError, RoomError::NoMatchFound);
}

// The fault: a member could change the stake after the opponent sat down.
TEST_F(RoomsMatchCoinsTest, TheTableOfARoomCannotChange) {
    auto [owner, joiner] = seated();
    for (auto s : {owner, joiner}) {
        s.probe->client.setRoomProperties({{"tbl", EventContent(8)}});
        ASSERT_TRUE(pump([&] { return !s.probe->failedOps.empty(); }));
        EXPECT_EQ(s.probe->failedOps.back(),
                  std::make_pair(RoomOp::SetRoomProperties, RoomError::PropertyLocked));
    }
    EXPECT_EQ(owner.probe->client.roomProperties().at("tbl"), EventContent(kTable));
    startMatch(owner, joiner);
    EXPECT_EQ(coins(joiner), kStart - kFee);
}

struct OutOfRole {
    const char* name;
    bool fromOwner;  ///< else from the joiner
    std::uint8_t code;
    EventContent content;
    RoomError error = RoomError::EventRefused;
};

class RoomsOutOfRoleTest : public RoomsMatchCoinsTest,
                           public ::testing::WithParamInterface<OutOfRole> {};

// During the owner's first turn: each is refused to its sender and the other
// device never sees it, and the match goes on.
TEST_P(RoomsOutOfRoleTest, IsRefusedAndNeverRelayed) {
    const auto& c = GetParam();
    auto [owner, joiner] = seated();
    startMatch(owner, joiner);
    Seat from = c.fromOwner ? owner : joiner, to = c.fromOwner ? joiner : owner;
    EXPECT_FALSE(send(from, to, c.code, c.content));
    ASSERT_FALSE(from.probe->failedOps.empty());
    EXPECT_EQ(from.probe->failedOps.back(), std::make_pair(RoomOp::RaiseEvent, c.error));
    EXPECT_TRUE(send(owner, joiner, 0, EventContent(vectors(2)))) << "the shooter still plays";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomsOutOfRoleTest,
    ::testing::Values(
        OutOfRole{"ObserverStrikes", false, 0, EventContent(vectors(2))},
        OutOfRole{"ObserverSnapshot", false, 5, EventContent(vectors(48))},
        OutOfRole{"ObserverPassesTheTurn", false, 9, EventContent(glm::vec3(0.0f))},
        OutOfRole{"ObserverFoulMessage", false, 13, EventContent("You poted cue ball")},
        OutOfRole{"ObserverMovesTheCueBall", false, 15, EventContent(glm::vec3(0.0f))},
        OutOfRole{"ShooterReportsRest", true, 10, EventContent()},
        OutOfRole{"JoinerRacks", false, 198, EventContent(vectors(15))},
        OutOfRole{"SecondRack", true, 198, EventContent(vectors(15)), RoomError::NotReady},
        OutOfRole{"SnapshotShortOfABall", true, 5, EventContent(vectors(47))},
        OutOfRole{"FinalSnapshotShort", true, 6, EventContent(vectors(16))},
        OutOfRole{"PocketOutOfRange", true, 22, EventContent(9)},
        OutOfRole{"ChatAsNumber", false, 193, EventContent(7)},
        OutOfRole{"UnusedCode", true, 1, EventContent()},
        OutOfRole{"CodeOutsideTheTable", false, 150, EventContent(1)}),
    [](const ::testing::TestParamInfo<OutOfRole>& i) { return std::string(i.param.name); });

TEST_F(RoomsMatchCoinsTest, TheReadyEventMustNameTheCueInUse) {
    auto [owner, joiner] = seated();
    EXPECT_FALSE(send(owner, joiner, 199, EventContent("7-3"))) << "a cue it does not use";
    ASSERT_TRUE(send(owner, joiner, 199, EventContent("0-0")));
    EXPECT_FALSE(send(owner, joiner, 198, EventContent(vectors(15)))) << "the joiner is not ready";
    EXPECT_EQ(coins(owner), kStart);
}

}  // namespace
}  // namespace bs::test
