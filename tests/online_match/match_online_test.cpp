// The online match scene headless, without a room: the in-match quick chat,
// what the room link refuses on receive, what never leaves this device, and
// ball in hand after this player's own clock ran out.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/winner_controller_script.h"
#include "match/match_event_sender.h"
#include "online/match_room_link.h"
#include "platform/engine/button.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "protocol/match_rules.h"
#include "tests/shot/shot_fixture.h"

namespace bs::testing {
namespace {

using protocol::EventCode;
using protocol::EventContent;

constexpr float kFrame = 1.0f / 60.0f;

// Adding half before the cut rounds to the nearest frame: 4.0 s gives 240 frames and 2.5 s gives
// 150, where cutting alone could lose one.
void runSeconds(Engine& e, float s) { e.runFrames(static_cast<int>(s / kFrame + 0.5f)); }

// Gives a placeholder text for a missing bubble, one without children or a first child without a
// Text, so a comparison fails with a readable value and no null is dereferenced.
std::string bubbleText(Engine& e, const char* name) {
    GameObject* b = e.find(name);
    if (!b) {
        // Inactive objects are not found by name: look under the HUD.
        GameObject* hud = e.find("HUDCanvas");
        Transform* t = hud ? hud->transform().find(name) : nullptr;
        b = t ? &t->gameObject() : nullptr;
    }
    if (!b || b->transform().childCount() == 0) return "<none>";
    Text* label = b->transform().child(0)->gameObject().getComponent<Text>();
    return label ? label->text : "<none>";
}

// A hidden bubble is not found by name and so counts as not shown, the same as one that does not
// exist; the chat test therefore sees a bubble open before it expects it closed.
bool bubbleShown(Engine& e, const char* name) {
    GameObject* b = e.find(name);
    return b && b->activeInHierarchy();
}

// ---------------------------------------------------------------------------
// The quick chat of the match
// ---------------------------------------------------------------------------

TEST(MatchChat, OfflineHasNoChat) {
    log::ScopedCapture quiet;
    Match m({.offline = true, .roomOwner = true});
    // A null result is accepted because a button that exists but is switched off is not found by
    // name.
    GameObject* button = m.engine->find("ChatButton");
    EXPECT_TRUE(button == nullptr || !button->activeInHierarchy());
}

// Follows one clock: both bubbles open at 0 s, a second own message comes at 4 s, and the closing
// checks fall at 6.5 s and 10.5 s, half a second past the expected close.
TEST(MatchChat, OwnMessageGoesOutAndBothBubblesCloseSixSecondsAfterTheirLastMessage) {
    log::ScopedCapture quiet;
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    Engine& e = *m.engine;
    auto* chat = e.findObjectOfType<WinnerControllerScript>();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(chat->isGameScene);
    // The HUD's chat button opens the dialog with the 15 free messages.
    GameObject* button = e.find("ChatButton");
    ASSERT_TRUE(button && button->activeInHierarchy());
    button->getComponent<Button>()->click();
    EXPECT_TRUE(chat->messageDialogVisible);
    ASSERT_EQ(chat->chatButtons().size(), 15u);

    // Setting up the match may have sent events; clearing makes the count below belong to the
    // click.
    m.sender->sent.clear();
    chat->chatButtons()[1].get()->click();  // "Nice shot"
    ASSERT_EQ(m.sender->count(EventCode::ChatMessage), 1);
    EXPECT_EQ(*m.sender->last(EventCode::ChatMessage)->asText(), "Nice shot");
    EXPECT_FALSE(chat->messageDialogVisible) << "choosing a message closes the dialog";
    EXPECT_TRUE(bubbleShown(e, "MyMessageBubble"));
    EXPECT_EQ(bubbleText(e, "MyMessageBubble"), "Nice shot");

    // The other side's message, and a newer own one 4 s in, which restarts
    // the own bubble's 6 s.
    chat->OnEvent(EventCode::ChatMessage, EventContent(std::string("Good Luck")));
    EXPECT_TRUE(bubbleShown(e, "OppoMessageBubble"));
    EXPECT_EQ(bubbleText(e, "OppoMessageBubble"), "Good Luck");
    runSeconds(e, 4.0f);
    chat->SendMessageEvent("Thanks");
    runSeconds(e, 2.5f);
    // At 6.5 s the other side's bubble is past its 6 s, while the own one is 2.5 s into its new 6
    // s; without the restart both would be gone.
    EXPECT_FALSE(bubbleShown(e, "OppoMessageBubble")) << "6 s after its message";
    EXPECT_TRUE(bubbleShown(e, "MyMessageBubble")) << "restarted by the newer message";
    EXPECT_EQ(bubbleText(e, "MyMessageBubble"), "Thanks");
    runSeconds(e, 4.0f);
    EXPECT_FALSE(bubbleShown(e, "MyMessageBubble"));
}

TEST(MatchChat, OwnedPacksFollowTheFreeMessages) {
    log::ScopedCapture quiet;
    // Owned packs are given as quoted ids split by semicolons. Pack '0' adds 4 texts to the free
    // 15, '3' and '7' add 12 between them, and '12' adds none, leaving the same last text.
    struct Row {
        const char* owned;
        size_t buttons;
        const char* last;
    };
    for (const Row& row : {Row{"", 15, "Hello!"}, Row{"'0'", 19, "Epic game!"}, Row{"'3';'7'", 27, "Of course"},
                           Row{"'12'", 15, "Hello!"}}) {
        const auto texts = WinnerControllerScript::quickChatTexts(row.owned);
        ASSERT_EQ(texts.size(), row.buttons) << row.owned;
        EXPECT_EQ(texts.front(), "Good Luck");
        EXPECT_EQ(texts.back(), row.last) << row.owned;
    }
}

// ---------------------------------------------------------------------------
// What the room link refuses on receive
// ---------------------------------------------------------------------------

/// The watching side's match with a room link on it (no room service: the
/// link hands events on as they arrive).
struct WatchedMatch {
    // Being the non-owner leaves the shot with the other side, so this client is the one receiving
    // snapshots.
    WatchedMatch() : m({.offline = false, .roomOwner = false, .tableNumber = 1}, simpleRack()) {
        link = &m.engine->createObject("MatchRoom").addComponent<MatchRoomLink>();
        m.engine->runFrames(1);  // the link takes what came before its first frame
    }
    log::ScopedCapture quiet;
    Match m;
    MatchRoomLink* link = nullptr;
};

// Finite filler positions whose x runs from 0 to 1.5 and repeats after 16 entries; the tests
// depend on the count and on the values being finite, not on where the balls lie.
std::vector<glm::vec3> snapshot(size_t n) {
    std::vector<glm::vec3> v;
    for (size_t i = 0; i < n; ++i) v.emplace_back(0.1f * static_cast<float>(i % 16), 0.2f, 0.0f);
    return v;
}

// Exactly 48 vectors are accepted: 47 and 49 both fail, and a refused message leaves nothing in
// the buffer. The first four rows raise the refused count by 4, then the last two raise the buffer
// by 2.
TEST(RoomLinkReceive, SnapshotShortOfFortyEightVectorsIsRefusedWhole) {
    WatchedMatch w;
    ASSERT_FALSE(w.m.cc->isServer);
    struct Row {
        EventCode code;
        size_t vectors;
        bool taken;
    };
    // Both totals start from what the match already holds. No frame runs inside the loop, so frame
    // updates cannot take entries out between the checks.
    size_t buffered = w.m.cc->multiplayerDataArray.size();
    int refused = w.link->refusedEvents();
    for (const Row& row : {Row{EventCode::Snapshot, 47, false}, Row{EventCode::Snapshot, 3, false},
                           Row{EventCode::FinalSnapshot, 45, false}, Row{EventCode::Snapshot, 49, false},
                           Row{EventCode::Snapshot, 48, true}, Row{EventCode::FinalSnapshot, 48, true}}) {
        w.link->OnEvent(protocol::toByte(row.code), EventContent(snapshot(row.vectors)), 1);
        if (row.taken) ++buffered;
        else ++refused;
        EXPECT_EQ(w.m.cc->multiplayerDataArray.size(), buffered)
            << static_cast<int>(row.code) << " with " << row.vectors;
        EXPECT_EQ(w.link->refusedEvents(), refused);
    }
}

// Two refusals with different causes: an integer where the hand-over needs a vector, and a pocket
// call whose value 9 is out of range.
TEST(RoomLinkReceive, WrongContentTypesAreRefused) {
    WatchedMatch w;
    const glm::vec3 cueAt = w.m.cc->cue->transform().position();
    // A turn hand-over without its cue position, a pocket call out of range.
    w.link->OnEvent(protocol::toByte(EventCode::TurnToReceiver), EventContent(std::int32_t{1}), 1);
    w.link->OnEvent(protocol::toByte(EventCode::PocketCalled), EventContent(std::int32_t{9}), 1);
    // The frames give an event let through by mistake time to move the cue or pass the turn before
    // the checks.
    w.m.engine->runFrames(3);
    EXPECT_FALSE(w.m.cc->isServer) << "no turn without the cue's position";
    EXPECT_EQ(w.m.cc->cue->transform().position(), cueAt);
    EXPECT_EQ(w.link->refusedEvents(), 2);
}

// ---------------------------------------------------------------------------
// NaN and infinities never leave this device
// ---------------------------------------------------------------------------

TEST(RaiseMatchEvent, RefusesNonFiniteContentBeforeTheSender) {
    log::ScopedCapture quiet;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<glm::vec3> snap = snapshot(48);
    std::vector<glm::vec3> badSnap = snap;
    // One component of one vector among 48 is spoiled; the size stays valid, so the refusal can
    // come from the infinity alone. snap is a separate copy and stays finite.
    badSnap[17].y = inf;
    struct Row {
        const char* name;
        EventCode code;
        EventContent content;
        bool sent;
    };
    const std::vector<Row> rows = {
        {"finite turn", EventCode::TurnToReceiver, EventContent(glm::vec3(1.0f, 2.0f, 0.0f)), true},
        {"NaN turn", EventCode::TurnToReceiver, EventContent(glm::vec3(nan, 2.0f, 0.0f)), false},
        {"infinite keep", EventCode::ShooterKeepsTurn, EventContent(glm::vec3(0.0f, -inf, 0.0f)), false},
        {"NaN rotation", EventCode::CueRotation, EventContent(glm::quat(nan, 0.0f, 0.0f, 1.0f)), false},
        {"finite snapshot", EventCode::FinalSnapshot, EventContent(snap), true},
        {"one infinite ball", EventCode::FinalSnapshot, EventContent(badSnap), false},
    };
    // A fresh engine and sender per row keep an earlier row's event out of the count.
    for (const Row& row : rows) {
        EngineSettings settings;
        settings.headless = true;
        Engine e(settings);
        MatchState& gm = MatchState::of(e);
        gm.offlineMode = false;
        auto sender = std::make_shared<RecordingSender>();
        gm.eventSender = sender;
        EXPECT_EQ(raiseMatchEvent(e, row.code, row.content), row.sent) << row.name;
        EXPECT_EQ(sender->sent.size(), row.sent ? 1u : 0u) << row.name;
    }
}

// ---------------------------------------------------------------------------
// Ball in hand after the own clock ran out
// ---------------------------------------------------------------------------

struct ClockBackRow {
    const char* name;
    bool foulMessageFirst;  // the other side's 13 before its 9
    bool ballInHand;
};

class ClockRanOut : public ::testing::TestWithParam<ClockBackRow> {};

// Ball in hand held before the clock ran out must not come back with the turn; a foul message
// ahead of the hand-over grants it anew.
TEST_P(ClockRanOut, TheTurnBackGivesBallInHandOnlyWithAFoul) {
    const ClockBackRow& row = GetParam();
    log::ScopedCapture quiet;
    // The owner breaks with ball in hand and lets the clock run out.
    Match m({.offline = false, .roomOwner = true, .tableNumber = 1});
    auto& gm = m.gm();
    ASSERT_TRUE(gm.hasCueInHand) << "the breaker holds ball in hand";
    m.cc->onClockExpired(1);
    EXPECT_EQ(m.sender->count(EventCode::TurnToReceiver), 1);
    EXPECT_FALSE(m.cc->isServer);
    EXPECT_FALSE(gm.hasCueInHand) << "the turn is gone, and ball in hand with it";

    // The other player shoots and hands the turn back.
    if (row.foulMessageFirst)
        m.cc->OnEvent(EventCode::FoulMessage, EventContent(std::string("You failed to hit solid ball")), 1);
    // The cue's current position is sent back, so the hand-over has the vector it needs without
    // asking for a move.
    m.cc->OnEvent(EventCode::TurnToReceiver, EventContent(m.cc->cue->transform().position()), 1);
    m.engine->runFrames(30);
    EXPECT_TRUE(m.cc->isServer);
    EXPECT_EQ(gm.hasCueInHand, row.ballInHand);
    ASSERT_TRUE(m.cc->ballHand.get());
    EXPECT_EQ(m.cc->ballHand->activeSelf(), row.ballInHand) << "the marker follows";
}

// Runs the test once without a foul message and once with one. The lambda makes the row's name the
// end of the test's name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Rows, ClockRanOut,
                         ::testing::Values(ClockBackRow{"PlainTurn", false, false},
                                           ClockBackRow{"AfterAFoulMessage", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs::testing
