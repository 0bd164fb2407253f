// The match HUD's add-friend button between two real clients (each its own
// engine, services and chat) on a real breakshot-server: shown to strangers,
// it asks the opponent with room event 192 and adds the friend on this side;
// the opponent's dialog, accepted, adds the other way too, so both are
// friends on the backend and neither button is left on the screen.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "online/match_room_link.h"
#include "online/online_chat.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/table_fees.h"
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

using Client = MatchClient;

/// The add-friend button and the friend-request dialog of one client's match.
GameObject* addFriendButton(MatchClient& c) { return c.part("HUDCanvas", "AddFriendButton"); }
// Going through the canvas finds the object even while it is switched off, so a test can hold the
// pointer and watch it appear or go; null means the canvas or the path does not exist.
GameObject* requestBox(MatchClient& c) { return c.part("FriendRequestCanvas", "FriendRequestDialog/Box"); }

// The pump helpers run both clients by turns on the test's thread and dereference them unchecked,
// so ann and bob must both exist before a wait starts.
class MatchAddFriend : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<test::ServerProcess>();
        ASSERT_TRUE(server->start()) << server->log();
        dir = std::filesystem::temp_directory_path() /
              ("breakshot-add-friend-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // gtest runs this even when SetUp failed, and resetting an empty pointer does nothing. The
    // clients go before the server they talk to, and the folder last, once no engine works in it.
    void TearDown() override {
        ann.reset();
        bob.reset();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs both clients until done() holds, or returns false at the limit. A condition already met
    // costs no frame. The limit is real time, not simulated time, because the answers come from
    // another process.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            ann->engine->runFrame(kFrame);
            bob->engine->runFrame(kFrame);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // A plain wait for cases with no condition to watch. The quotient is cut to a whole number, so
    // one second is about 60 frames per client.
    void pumpSeconds(float s) {
        for (int i = 0; i < static_cast<int>(s / kFrame); ++i) {
            ann->engine->runFrame(kFrame);
            bob->engine->runFrame(kFrame);
            std::this_thread::sleep_for(1ms);
        }
    }
    /// The backend's friends list of `c` (its ids), read now.
    std::vector<std::string> friendsOf(Client& c) {
        std::vector<std::string> ids;
        // The answer comes through a callback while frames run; success and error both set this,
        // so an error ends the wait at once and not after 30 s.
        bool done = false;
        online::OnlineServices::of(*c.engine).backend().getFriendsList(
            true,
            [&](const std::vector<services::FriendInfo>& list) {
                for (const auto& f : list) ids.push_back(f.playerId);
                done = true;
            },
            [&](const services::BackendError& e) {
                ADD_FAILURE() << e.error;
                done = true;
            });
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return ids;
    }

    /// Ann opens a room at table 1, Bob joins it, and both reach the match.
    void meetInAMatch() {
        ann = std::make_unique<Client>(server->url(), "ann", dir);
        bob = std::make_unique<Client>(server->url(), "bob", dir);
        ASSERT_TRUE(pumpUntil([&] { return ann->menuReady && bob->menuReady && ann->chatOnline() && bob->chatOnline(); }))
            << server->log();
        ann->search();
        // Ann must be in her room before Bob searches; searching together, each could open a room
        // and wait alone.
        ASSERT_TRUE(pumpUntil([&] { return ann->rooms().inRoom(); })) << server->log();
        bob->search();
        // cue(true) is null outside GameScene, so this also waits for the scene. Bob, who joined,
        // must have the initial positions too, and both need the link that hands on the room's
        // events.
        ASSERT_TRUE(pumpUntil([&] {
            return ann->cue(true) && bob->cue(true) && bob->gm().receivedInitPositions && ann->find<MatchRoomLink>() &&
                   bob->find<MatchRoomLink>();
        })) << server->log();
        // Each side's check of its friends list has had its answer.
        pumpSeconds(1.0f);
    }

    log::ScopedCapture quiet;
    std::unique_ptr<test::ServerProcess> server;
    std::filesystem::path dir;
    std::unique_ptr<Client> ann, bob;
};

TEST_F(MatchAddFriend, ARequestAcceptedOnTheOpponentsDialogMakesBothFriends) {
    // A failed ASSERT inside the helper leaves just the helper; the wrapper stops the test too,
    // before clients that never met are used.
    ASSERT_NO_FATAL_FAILURE(meetInAMatch());
    const std::string annId = ann->session->backendPlayerId, bobId = bob->session->backendPlayerId;
    GameObject* annButton = addFriendButton(*ann);
    GameObject* bobButton = addFriendButton(*bob);
    ASSERT_TRUE(annButton && bobButton);
    ASSERT_TRUE(annButton->activeInHierarchy()) << "strangers see the button";
    ASSERT_TRUE(bobButton->activeInHierarchy());
    GameObject* box = requestBox(*bob);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->activeInHierarchy());

    annButton->getComponent<Button>()->click();
    // Ann's side adds Bob at once; her button goes once the backend said so.
    ASSERT_TRUE(pumpUntil([&] { return !annButton->activeSelf(); })) << "the button goes once the friend is added";
    ASSERT_TRUE(pumpUntil([&] { return box->activeInHierarchy(); })) << "event 192 reached Bob";
    EXPECT_EQ(box->transform().find("Text")->gameObject().getComponent<Text>()->text, "ann want to add you to Friends");
    // Adding is one-way: Ann's list holds Bob from her click alone, while his stays empty until he
    // accepts.
    EXPECT_EQ(friendsOf(*ann), std::vector<std::string>{bobId});
    EXPECT_TRUE(friendsOf(*bob).empty()) << "nothing on Bob's side before he answers";

    box->transform().find("Accept")->gameObject().getComponent<Button>()->click();
    ASSERT_TRUE(pumpUntil([&] { return !bobButton->activeSelf(); })) << "accepting made Ann his friend";
    EXPECT_TRUE(pumpUntil([&] { return !box->activeInHierarchy(); }));
    EXPECT_EQ(friendsOf(*bob), std::vector<std::string>{annId});
    // Comparing whole lists catches a duplicate: had accepting added Bob to Ann again, hers would
    // hold two ids.
    EXPECT_EQ(friendsOf(*ann), std::vector<std::string>{bobId}) << "still one entry each way";
    EXPECT_TRUE(ann->cue(true) && bob->cue(true)) << "the match goes on";
}

// Friendship is set up one way before the match, so the two HUDs must differ: Ann's button goes,
// Bob's stays.
TEST_F(MatchAddFriend, AFriendsMatchShowsNoButton) {
    // meetInAMatch is not used here because it would start the match before the friend is added.
    ann = std::make_unique<Client>(server->url(), "ann", dir);
    bob = std::make_unique<Client>(server->url(), "bob", dir);
    ASSERT_TRUE(pumpUntil([&] { return ann->menuReady && bob->menuReady; })) << server->log();
    bool added = false;
    online::OnlineServices::of(*ann->engine)
        .backend()
        .addFriend(bob->session->backendPlayerId, [&] { added = true; },
                   [&](const services::BackendError& e) { ADD_FAILURE() << e.error, added = true; });
    // The search waits for the backend's answer, so Ann's friends check in the match already finds
    // Bob.
    ASSERT_TRUE(pumpUntil([&] { return added; }));
    ann->search();
    ASSERT_TRUE(pumpUntil([&] { return ann->rooms().inRoom(); })) << server->log();
    bob->search();
    ASSERT_TRUE(pumpUntil([&] { return ann->cue(true) && bob->cue(true); })) << server->log();
    GameObject* annButton = addFriendButton(*ann);
    GameObject* bobButton = addFriendButton(*bob);
    ASSERT_TRUE(annButton && bobButton);
    EXPECT_TRUE(pumpUntil([&] { return !annButton->activeSelf(); })) << "Bob is on Ann's list already";
    // Bob's own check needs time to answer as well; looked at too early, his button could be there
    // whatever the list said.
    pumpSeconds(1.0f);
    EXPECT_TRUE(bobButton->activeSelf()) << "Ann is not on Bob's";
}

}  // namespace
}  // namespace bs::testing
