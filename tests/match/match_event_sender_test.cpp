// Match events go to the installed sender, except offline, where only the
// pause and resume events still go out.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace bs {
namespace {

using protocol::EventCode;
using protocol::EventContent;

// Pins down which match events raiseMatchEvent passes on and what it returns. The fixture creates
// a headless engine and installs a RecordingSender in its MatchState; the sender keeps each code
// with its content in the order raised. Each test raises events through the engine, then compares
// the returned bool with what was recorded. The offline flag and the sender both live in
// MatchState, so a test changes the routing just by writing to them.
struct RecordingSender : MatchEventSender {
    std::vector<std::pair<EventCode, EventContent>> sent;
    void raiseEvent(EventCode code, const EventContent& content) override {
        sent.emplace_back(code, content);
    }
};

class MatchEventSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        engine = std::make_unique<Engine>(s);
        sender = std::make_shared<RecordingSender>();
        MatchState::of(*engine).eventSender = sender;
    }
    std::unique_ptr<Engine> engine;
    // Shared with MatchState, so the recorded events stay readable whatever the state does with
    // its own pointer.
    std::shared_ptr<RecordingSender> sender;
};

TEST_F(MatchEventSenderTest, OnlineEveryEventReachesTheSenderWithItsContent) {
    const std::vector<glm::vec3> rack(15, glm::vec3(1.0f, 2.0f, -0.24f));
    EXPECT_TRUE(raiseMatchEvent(*engine, EventCode::Rack, EventContent(rack)));
    EXPECT_TRUE(raiseMatchEvent(*engine, EventCode::FoulMessage, EventContent("You poted cue ball")));
    ASSERT_EQ(sender->sent.size(), 2u);
    EXPECT_EQ(sender->sent[0].first, EventCode::Rack);
    // Fatal, because the next line dereferences this pointer.
    ASSERT_NE(sender->sent[0].second.asVectorArray(), nullptr);
    EXPECT_EQ(*sender->sent[0].second.asVectorArray(), rack);
    EXPECT_EQ(sender->sent[1].first, EventCode::FoulMessage);
    EXPECT_EQ(*sender->sent[1].second.asText(), "You poted cue ball");
}

TEST_F(MatchEventSenderTest, OfflineOnlyPauseAndResumeGoOut) {
    MatchState::of(*engine).offlineMode = true;
    struct Case {
        EventCode code;
        bool sent;
    };
    const Case cases[] = {
        {EventCode::Strike, false},
        {EventCode::Rack, false},
        {EventCode::ReplayAtRest, false},
        {EventCode::ChatMessage, false},
        {EventCode::OpponentPausedWaiting, true},
        {EventCode::OpponentResumedWaiting, true},
        {EventCode::OpponentPausedMatch, true},
        {EventCode::OpponentResumedMatch, true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the size is exactly 1 or 0 and an earlier pause event cannot
        // pass for this one.
        sender->sent.clear();
        EXPECT_EQ(raiseMatchEvent(*engine, c.code, EventContent(std::int32_t{1})), c.sent)
            << static_cast<int>(c.code);
        EXPECT_EQ(sender->sent.size(), c.sent ? 1u : 0u) << static_cast<int>(c.code);
    }
}

TEST_F(MatchEventSenderTest, WithoutASenderOrWithAReservedCodeNothingIsSentAndItIsLogged) {
    log::ScopedCapture capture;
    // The recording sender is still installed here, so the refusal comes from the code alone.
    EXPECT_FALSE(raiseMatchEvent(*engine, static_cast<EventCode>(200), EventContent()));
    EXPECT_TRUE(sender->sent.empty());
    EXPECT_EQ(capture.count(log::Level::Error), 1);

    MatchState::of(*engine).eventSender = nullptr;
    EXPECT_FALSE(raiseMatchEvent(*engine, EventCode::Strike, EventContent()));
    // One capture covers both halves. The refused code logs an error and the absent sender a
    // warning; had the first call also warned, this count would be 2.
    EXPECT_EQ(capture.count(log::Level::Warn), 1);
}

}  // namespace
}  // namespace bs
