// The match referee on its own, with a real SQLite store and no sockets: the
// orders in which results, answers and leaves can reach it, and who is paid
// for each. Every order here has been seen between real devices (one device's
// frames race the other's, and a player may leave at any moment).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "protocol/event_code.h"
#include "server/rooms/match_referee.h"
#include "server/rooms/room.h"
#include "server/store/sqlite_store.h"

namespace bs::server::rooms {
namespace {

using protocol::EventContent;
using protocol::RoomError;

constexpr std::int64_t kFee = 25;
constexpr std::int64_t kStart = 100;
constexpr std::uint32_t kOwner = 1, kJoiner = 2;

/// One step of a match as the referee sees it: an event from a seat, or a
/// seat leaving the room.
struct Step {
    std::uint32_t actor;
    int code;  ///< an event code, or kLeave
    bool refused = false;
};
constexpr int kLeave = -1;

class MatchRefereeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised case's name holds a '/': flattened, the folder is
        // one level under the temp dir and TearDown removes all of it.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = std::filesystem::temp_directory_path() /
               ("breakshot-referee-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        store_ = SqliteStore::open(dir_);
        ASSERT_TRUE(store_);
        owner_ = account("OWNER0000000000A");
        joiner_ = account("JOINER000000000B");
        room_ = std::make_unique<Room>("room-test", protocol::RoomOptionsMsg{}, 1);
        room_->referee = std::make_unique<MatchReferee>(*store_, 1, kFee);
        seat(kOwner, owner_);
        seat(kJoiner, joiner_);
        room_->masterActorNr = kOwner;
    }
    void TearDown() override {
        room_.reset();
        store_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string account(const std::string& id) {
        auto r = store_->findOrCreateCustomId("custom-" + id, id, "proof");
        EXPECT_EQ(r.status, StoreStatus::Ok);
        const EconomyPlanner grant = [&](const EconomyView&) {
            EconomyPlan p;
            p.moves.push_back({id, kStart, "initial", "new account"});
            return p;
        };
        auto st = store_->runEconomy({id}, grant, nullptr);
        EXPECT_EQ(st, StoreStatus::Ok);
        return id;
    }
    void seat(std::uint32_t actor, const std::string& user) {
        RoomMember m;
        m.info = {actor, user, user};
        room_->members.push_back(m);
    }
    std::int64_t coins(const std::string& user) {
        auto rows = store_->ledger(user, 1);
        return rows.empty() ? 0 : rows.front().balance;
    }

    RoomError send(std::uint32_t actor, int code, EventContent c = {}) {
        return room_->referee->onEvent(*room_, actor, static_cast<std::uint8_t>(code), c).error;
    }
    void leave(std::uint32_t actor) {
        std::erase_if(room_->members, [&](const RoomMember& m) { return m.info.actorNr == actor; });
        room_->referee->onLeave(*room_, actor, false);
    }

    /// Both ready, the owner racks (the stakes are taken), the owner breaks
    /// and the joiner's replay of the break comes to rest.
    void startAndBreak() {
        ASSERT_EQ(send(kOwner, 199, EventContent("0-0")), RoomError::None);
        ASSERT_EQ(send(kJoiner, 199, EventContent("0-0")), RoomError::None);
        ASSERT_EQ(send(kOwner, 198, EventContent(std::vector<glm::vec3>(15, glm::vec3(0.25f)))),
                  RoomError::None);
        ASSERT_TRUE(room_->referee->live());
        ASSERT_EQ(coins(owner_), kStart - kFee);
        ASSERT_EQ(coins(joiner_), kStart - kFee);
        shot(kOwner, kJoiner);
    }
    void shot(std::uint32_t shooter, std::uint32_t watcher) {
        ASSERT_EQ(send(shooter, 0, EventContent(std::vector<glm::vec3>(2, glm::vec3(0.1f)))), RoomError::None);
        ASSERT_EQ(send(watcher, 10), RoomError::None);
    }
    /// What each code of these orders carries.
    static EventContent contentFor(int code) {
        switch (code) {
            case 0: return EventContent(std::vector<glm::vec3>(2, glm::vec3(0.1f)));
            case 9:
            case 12: return EventContent(glm::vec3(0.0f));
            case 194:
            case 195: return EventContent(std::int32_t{1});
            default: return EventContent();
        }
    }
    void run(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            if (s.code == kLeave) {
                leave(s.actor);
                continue;
            }
            const RoomError e = send(s.actor, s.code, contentFor(s.code));
            EXPECT_EQ(e != RoomError::None, s.refused) << "step " << i << ": event " << s.code;
        }
    }

    std::filesystem::path dir_;
    std::unique_ptr<SqliteStore> store_;
    std::unique_ptr<Room> room_;
    std::string owner_, joiner_;
};

enum class Paid { Owner, Joiner, Nobody };

struct OrderRow {
    const char* name;
    std::vector<Step> steps;  ///< after the rack and the owner's break
    Paid paid;
};

class MatchRefereeOrder : public MatchRefereeTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(MatchRefereeOrder, PaysWhoTheOrderSays) {
    const OrderRow& row = GetParam();
    startAndBreak();
    run(row.steps);
    EXPECT_FALSE(room_->referee->live()) << "every order here ends the match";
    const std::int64_t owner = coins(owner_), joiner = coins(joiner_);
    switch (row.paid) {
        case Paid::Owner:
            EXPECT_EQ(owner, kStart + kFee);
            EXPECT_EQ(joiner, kStart - kFee);
            break;
        case Paid::Joiner:
            EXPECT_EQ(owner, kStart - kFee);
            EXPECT_EQ(joiner, kStart + kFee);
            break;
        case Paid::Nobody:
            EXPECT_EQ(owner, kStart);
            EXPECT_EQ(joiner, kStart);
            break;
    }
    EXPECT_EQ(owner + joiner, 2 * kStart) << "a match moves coins between its players only";
}

// 19: "you lost" (the sender won); 20: "you won" (the sender lost).
INSTANTIATE_TEST_SUITE_P(
    Orders, MatchRefereeOrder,
    ::testing::Values(
        OrderRow{"ClaimThenAgreeingAnswer", {{kOwner, 19}, {kJoiner, 20}}, Paid::Owner},
        OrderRow{"LossClaimThenAgreeingAnswer", {{kOwner, 20}, {kJoiner, 19}}, Paid::Joiner},
        OrderRow{"ClaimerLeavesBeforeTheAnswer", {{kOwner, 19}, {kOwner, 194}, {kOwner, kLeave}, {kJoiner, 20}},
                 Paid::Owner},
        OrderRow{"AnswererLeavesWithoutAnswering", {{kOwner, 19}, {kJoiner, kLeave}}, Paid::Owner},
        OrderRow{"AnswererGoesOnFromTheGameOverScreen", {{kOwner, 20}, {kJoiner, 194}}, Paid::Joiner},
        OrderRow{"AnswererAsksForARematch", {{kOwner, 19}, {kJoiner, 195}}, Paid::Owner},
        OrderRow{"AnswerNamesTheOtherWinner", {{kOwner, 19}, {kJoiner, 19}}, Paid::Nobody},
        // The shooter saw the eight drop and left before its result went
        // out (the watcher's replay was still running): leaving a match
        // without a result loses it, and the late result is no claim.
        OrderRow{"ShooterLeavesBeforeItsResult", {{kOwner, kLeave}}, Paid::Joiner},
        // The result passes to the joiner with the turn: its claim counts,
        // the owner's stale one after the hand-over does not.
        OrderRow{"ResultAfterTheTurnPassed",
                 {{kOwner, 9}, {kOwner, 19, true}, {kJoiner, 0}, {kOwner, 10}, {kJoiner, 19}, {kOwner, 20}},
                 Paid::Joiner},
        OrderRow{"WatchersForgedResultThenTheShootersOwn",
                 {{kJoiner, 19, true}, {kOwner, 19}, {kJoiner, 20}}, Paid::Owner}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchRefereeTest, AResultBeforeTheReplayOfThisTurnsShotIsRefused) {
    startAndBreak();
    ASSERT_EQ(send(kOwner, 12, EventContent(glm::vec3(0.0f))), RoomError::None);  // the owner shoots again
    EXPECT_NE(send(kOwner, 19), RoomError::None) << "no shot of this turn yet";
    ASSERT_EQ(send(kOwner, 0, EventContent(std::vector<glm::vec3>(2, glm::vec3(0.1f)))), RoomError::None);
    EXPECT_NE(send(kOwner, 19), RoomError::None) << "struck, but the other table has not seen it stop";
    ASSERT_EQ(send(kJoiner, 10), RoomError::None);
    EXPECT_EQ(send(kOwner, 19), RoomError::None);
    EXPECT_NE(send(kOwner, 19), RoomError::None) << "one result per match";
    EXPECT_TRUE(room_->referee->live()) << "the claim waits for the other device";
    EXPECT_EQ(send(kJoiner, 20), RoomError::None);
    EXPECT_EQ(coins(owner_), kStart + kFee);
}

TEST_F(MatchRefereeTest, ARoomThatEmptiesWithoutAResultRefundsBoth) {
    startAndBreak();
    leave(kOwner);
    // kOwner's leave paid the joiner; a second match shows the empty ending.
    EXPECT_EQ(coins(joiner_), kStart + kFee);
    seat(3, owner_);
    room_->masterActorNr = kJoiner;
    ASSERT_EQ(send(kJoiner, 195, EventContent(std::int32_t{1})), RoomError::None);
    ASSERT_EQ(send(3, 195, EventContent(std::int32_t{1})), RoomError::None);
    ASSERT_EQ(send(kJoiner, 198, EventContent(std::vector<glm::vec3>(15, glm::vec3(0.25f)))), RoomError::None);
    ASSERT_TRUE(room_->referee->live());
    std::erase_if(room_->members, [](const RoomMember&) { return true; });
    room_->referee->onLeave(*room_, 3, false);
    room_->referee->onLeave(*room_, kJoiner, false);
    EXPECT_FALSE(room_->referee->live());
    EXPECT_EQ(coins(joiner_), kStart + kFee) << "the second match was refunded";
    EXPECT_EQ(coins(owner_), kStart - kFee);
}

}  // namespace
}  // namespace bs::server::rooms
