// The snapshot stream of a real break on the shooter's table, replayed on an
// observer's table: the observer must end on the shooter's final table.

#include <cmath>

#include <gtest/gtest.h>

#include "shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;

struct RecordedShot {
    std::vector<glm::vec3> rack;
    std::vector<RecordingSender::Sent> stream;  // 0, 5..., 6 in sending order
    BallSnapshot finalTable;
};

RecordedShot recordBreak() {
    RecordedShot shot;
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    const auto* rack = m.sender->last(EventCode::Rack);
    if (!rack || !rack->asVectorArray()) {
        ADD_FAILURE() << "the room owner sends its rack";
        return shot;
    }
    shot.rack = *rack->asVectorArray();
    m.sender->sent.clear();

    m.aim(0.0f);  // from the head spot straight at the apex
    m.strike(50);
    // The shooter streams until the observer reports rest; here the test
    // plays the observer and reports once the shooter's balls are still.
    bool rested = m.engine->runUntil(
        [&] { return m.cc->ballsInMovement && m.cc->allBallsAtRest(); },
        60 * 60);
    EXPECT_TRUE(rested);
    m.engine->runFrames(30);  // the stream keeps sending the resting table
    EXPECT_TRUE(m.cc->ballsInMovement) << "no final stop before the observer's report";
    EXPECT_EQ(m.sender->count(EventCode::FinalSnapshot), 0);

    m.cc->OnEvent(EventCode::ReplayAtRest, protocol::EventContent(), 2);
    m.engine->runFrames(20);
    const auto* fin = m.sender->last(EventCode::FinalSnapshot);
    if (!fin) {
        ADD_FAILURE() << "the shooter sends its final table after the report";
        return shot;
    }
    shot.finalTable = *fin->asVectorArray();
    for (const auto& s : m.sender->sent) {
        if (s.code == EventCode::Strike || s.code == EventCode::Snapshot ||
            s.code == EventCode::FinalSnapshot)
            shot.stream.push_back(s);
    }
    return shot;
}

TEST(Replay, ObserverReachesTheShootersFinalTable) {
    RecordedShot shot = recordBreak();
    ASSERT_EQ(shot.rack.size(), 15u);
    ASSERT_EQ(shot.finalTable.size(), 48u);
    ASSERT_GT(shot.stream.size(), 22u) << "strike, at least 20 snapshots, final";

    // One snapshot every 16 physics steps; the first shot's first snapshot
    // goes out in the step after the strike (the rack's stream counter steps
    // before the cue controller strikes).
    ASSERT_EQ(shot.stream.front().code, EventCode::Strike);
    EXPECT_EQ(shot.stream[1].fixedStep, shot.stream[0].fixedStep + 1);
    for (size_t i = 2; i + 1 < shot.stream.size(); ++i)
        ASSERT_EQ(shot.stream[i].fixedStep - shot.stream[i - 1].fixedStep, 16) << "snapshot " << i;

    Match o({.offline = false, .roomOwner = false, .tableNumber = 1}, shot.rack);
    CueController& cc = *o.cc;
    ASSERT_FALSE(cc.isServer);
    for (int n = 1; n <= 15; ++n)
        EXPECT_NEAR(glm::length(o.ball(n)->transform().position() - shot.rack[static_cast<size_t>(n - 1)]), 0.0f,
                    1e-5f);

    int delivered = 0;
    for (const auto& e : shot.stream) {
        cc.OnEvent(e.code, e.content, 1);
        ++delivered;
        if (delivered == 20) {
            EXPECT_FALSE(cc.startMovement) << "19 snapshots only buffer";
        }
        if (delivered == 21) {
            EXPECT_TRUE(cc.startMovement) << "the 20th snapshot starts the replay";
        }
    }
    EXPECT_TRUE(o.gm().stopTimer);
    const bool reported = o.engine->runUntil(
        [&] { return o.sender->count(EventCode::ReplayAtRest) > 0; }, 60 * 60);
    ASSERT_TRUE(reported) << "the observer reports when its replay rests";
    EXPECT_EQ(o.sender->count(EventCode::ReplayAtRest), 1);
    EXPECT_FALSE(cc.isServer);

    int compared = 0;
    for (int n = 0; n < 16; ++n) {
        const glm::vec3 want = shot.finalTable[static_cast<size_t>(3 * n)];
        if (std::fabs(want.z - table::kBallZ) > 1e-3f) continue;  // potted on the shooter's table
        const glm::vec3 got = o.ball(n)->transform().position();
        EXPECT_NEAR(got.x, want.x, 1e-3f) << "ball " << n;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << "ball " << n;
        ++compared;
    }
    EXPECT_GE(compared, 8);
}

TEST(Replay, ShooterIgnoresTheStream) {
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    m.cc->OnEvent(protocol::EventCode::Strike, protocol::EventContent(std::vector<glm::vec3>{glm::vec3(1, 0, 0), glm::vec3(0)}), 2);
    for (int i = 0; i < 25; ++i)
        m.cc->OnEvent(protocol::EventCode::Snapshot, protocol::EventContent(std::vector<glm::vec3>(48, glm::vec3(0))), 2);
    EXPECT_TRUE(m.cc->multiplayerDataArray.empty());
    EXPECT_FALSE(m.cc->startMovement);
}

}  // namespace
}  // namespace bs::testing
