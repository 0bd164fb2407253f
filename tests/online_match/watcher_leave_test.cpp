// The watching side of an online match when the shooter leaves the room:
// whatever its replay of the shot did on its own table, it wins with the
// "disconnected from room" notice unless the shooter's result has come.

#include <string>

#include <gtest/gtest.h>

#include "online/match_room_link.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/services/room_listener.h"
#include "protocol/room_op.h"
#include "table/table_ball.h"
#include "tests/shot/shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;
using protocol::EventContent;

std::string bubble(Engine& e) {
    GameObject* o = e.find("BubbleText");
    Text* t = o ? o->getComponent<Text>() : nullptr;
    return t ? t->text : "";
}

struct LeaveRow {
    const char* name;
    bool eightDropsInTheReplay;
    bool resultCame;  // the shooter's 19 arrived before it left
    bool watcherWins;
};

class WatcherWhenTheShooterLeaves : public ::testing::TestWithParam<LeaveRow> {};

TEST_P(WatcherWhenTheShooterLeaves, WinsUnlessTheResultCame) {
    const LeaveRow& row = GetParam();
    log::ScopedCapture quiet;
    Match m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack());
    auto* link = &m.engine->createObject("MatchRoom").addComponent<MatchRoomLink>();
    m.engine->runFrames(1);
    ASSERT_FALSE(m.cc->isServer) << "Ann breaks; this side watches";

    if (row.eightDropsInTheReplay) {
        // The replay moves the balls on this device's own table: here the
        // eight rolls into the top right corner.
        m.clearTable();
        const table::Pocket& p = table::kPockets.at(2);
        const glm::vec2 dir = glm::normalize(p.centre - table::kTableCentre);
        m.place(8, p.centre.x - dir.x, p.centre.y - dir.y);
        m.body(8)->setVelocity(glm::vec3(dir * 4.0f, 0.0f));
        m.body(8)->WakeUp();
        auto* eight = m.ball(8)->getComponent<TableBall>();
        ASSERT_TRUE(m.engine->runUntil([&] { return eight->potted; }, 120)) << "the eight must drop";
    }
    if (row.resultCame) link->OnEvent(protocol::toByte(EventCode::ReceiverLost), EventContent(), 1);
    m.engine->runFrames(2);

    services::RoomPlayer ann;
    ann.actorNr = 1;
    ann.nickName = "Ann";
    link->OnPlayerLeftRoom(ann, protocol::LeaveReason::Left);

    EXPECT_EQ(m.gm().iWon, row.watcherWins);
    EXPECT_EQ(m.gm().playerDisconnected, row.watcherWins);
    // The bubble gives the break's notice its reading time first.
    const bool told =
        m.engine->runUntil([&] { return bubble(*m.engine) == "Ann disconnected from room"; }, 60 * 8);
    EXPECT_EQ(told, row.watcherWins) << bubble(*m.engine);
}

INSTANTIATE_TEST_SUITE_P(Rows, WatcherWhenTheShooterLeaves,
                         ::testing::Values(LeaveRow{"MidShot", false, false, true},
                                           LeaveRow{"AfterTheEightDroppedInTheReplay", true, false, true},
                                           LeaveRow{"AfterTheShootersResult", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs::testing
