// The reward credit of the winner's game-over screen on a device, against a
// real server whose room service recorded the match: the first credit sets
// "Meta" to the new balance, a replay changes nothing, and the screen's
// cancelGame object is shown after both.

#include <unistd.h>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "tests/server/rooms_fixture.h"
#include "tests/server/wallet_fixture.h"
#include "wallet/add_kvb_coins.h"
#include "wallet/login_button.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_protocol.h"

namespace bs::test {
namespace {

using protocol::EventContent;

// Plays a short match between two clients of a real server, then lets an engine claim the winner's
// reward with the coroutine of the game-over screen. The events are sent one at a time, each
// awaited at the other player, until the server's database shows the match as paid. The engine
// then uses the wallet token of the owner's account, and the same credit is run twice to compare
// the stored balance on the device and on the server.
class WalletMatchRewardTest : public RoomsFixture {
protected:
    // The receiver's count is taken before raising, so an older event cannot end the wait. Any new
    // event counts; its code and content are not compared.
    bool send(RoomPlayerProbe& from, RoomPlayerProbe& to, std::uint8_t code, const EventContent& c) {
        auto before = to.events.size();
        EXPECT_TRUE(from.client.raiseEvent(code, c));
        pump([&] { return to.events.size() > before; });
        return to.events.size() > before;
    }
};

TEST_F(WalletMatchRewardTest, TheWinnersDeviceCreditsTheRewardOnce) {
    log::ScopedCapture quiet;
    auto& owner = connectPlayer();
    auto& joiner = connectPlayer();
    // The wallet user of the winner's custom id (RoomsFixture names its first "rooms-1-PID").
    std::string user = "rooms-1-" + std::to_string(::getpid());
    auto reg = httpRequest(server->port(), boost::beast::http::verb::post, "/wallet/register",
                           formBody({{"type", "api"}, {"full_name", "W"}, {"sponsor_username", ""},
                                     {"username", user}, {"email", "w@example.org"},
                                     {"password", "secret-pass"}, {"confirm_password", "secret-pass"},
                                     // The game account plays under that name: its session takes it.
                                     {"game_session", backends.at(0)->sessionToken()}}));
    // A missing user_token becomes an empty string, so the next check fails with the server's
    // answer in the message.
    std::string token = reg.json().value("user_token", "");
    ASSERT_FALSE(token.empty()) << reg.body;

    services::RoomOptions o;
    o.maxPlayers = 2;
    // Table 3 sets the fee that the payout of 100 further down has to match.
    o.customRoomProperties = {{"tbl", EventContent(3)}, {"isAvailable", EventContent(true)}};
    o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
    owner.client.createRoom("", o);
    ASSERT_TRUE(pump([&] { return owner.joined == 1; }));
    joiner.client.joinRoom(owner.client.roomName());
    ASSERT_TRUE(pump([&] { return joiner.joined == 1 && owner.entered.size() == 1; }));
    std::vector<glm::vec3> rack(15, glm::vec3(0.25f)), shot(2, glm::vec3(0.25f));
    ASSERT_TRUE(send(owner, joiner, 199, EventContent("0-0")));
    ASSERT_TRUE(send(joiner, owner, 199, EventContent("0-0")));
    ASSERT_TRUE(send(owner, joiner, 198, EventContent(rack)));
    ASSERT_TRUE(send(owner, joiner, 0, EventContent(shot)));
    ASSERT_TRUE(send(joiner, owner, 10, EventContent()));
    ASSERT_TRUE(send(owner, joiner, 19, EventContent()));
    ASSERT_TRUE(send(joiner, owner, 20, EventContent()));
    // The record is polled because it may lag behind the last event. Comparing with a one-element
    // list also requires that there is exactly one match.
    ASSERT_TRUE(pump([&] {
        return querySql(server->dataDir(), "SELECT state FROM matches") == std::vector<std::string>{"paid"};
    }));

    char dir[] = "/tmp/bs-wallet-reward-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    {
        // The inner block ends the engine's life before its data directory is deleted below.
        EngineSettings s;
        s.headless = true;
        s.dataDir = dir;
        Engine engine(s);
        auto& w = wallet::WalletConnection::of(engine);
        w.setOrigin(server->url() + "/wallet");
        wallet::WalletConnection::setToken(engine, token);
        auto& screen = engine.createObject("WinnerScreen");
        auto& host = screen.addComponent<wallet::LoginButton>();
        auto& cancelGame = engine.createObject("cancelGame");
        engine.runFrames(1);
        auto credit = [&](int payoutCoins) {
            cancelGame.setActive(false);
            // Table 3's fee is 100: the prize is 200, its reward 0.04.
            host.StartCoroutine(wallet::AddKvbCoins(engine, wallet::matchReward(payoutCoins), "",
                                                    cancelGame.ref()));
            // The coroutine moves on only when frames run, so the condition itself runs one each
            // time it is asked. The object becoming active marks the end of the credit.
            return MainLoopPump::runUntil(engine.mainThreadQueue(), [&] {
                engine.runFrames(1, 1.f / 30.f);
                return cancelGame.activeSelf();
            });
        };
        ASSERT_TRUE(credit(100));
        EXPECT_FLOAT_EQ(wallet::WalletConnection::meta(engine), 0.04f);
        // 9 is a marker no reward here would produce: if the replay wrote any balance, the marker
        // would be lost.
        wallet::WalletConnection::setMeta(engine, 9.f);
        ASSERT_TRUE(credit(100)) << "a replay still shows the screen's object";
        EXPECT_FLOAT_EQ(wallet::WalletConnection::meta(engine), 9.f) << "and changes nothing";
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // The server counts in hundredths: 0.04 is stored as 4, and a second credit would have made it
    // 8.
    EXPECT_EQ(querySql(server->dataDir(), "SELECT balance FROM wallet_accounts"), std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace bs::test
