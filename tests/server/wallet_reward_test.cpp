// The wallet reward of a won match, against a real server whose room service
// records the result: credited only for a win the room service paid, once per
// match, for no more than the share of that table's fee; replays, losers and
// inflated amounts are refused.

#include <unistd.h>

#include "tests/server/rooms_fixture.h"
#include "tests/server/wallet_fixture.h"

namespace bs::test {
namespace {

using protocol::EventContent;

std::vector<glm::vec3> vectors(int n) { return std::vector<glm::vec3>(n, glm::vec3(0.25f)); }

class WalletRewardTest : public RoomsFixture {
protected:
    /// The custom id RoomsFixture gives its `n`-th account (1-based): the
    /// wallet user of the same name is that game account's pair.
    static std::string customIdOf(int n) {
        return "rooms-" + std::to_string(n) + "-" + std::to_string(::getpid());
    }

    /// Registers the web account `user`. The name of a game account is taken
    /// by the device signed in to it: `gameSession` is that session.
    std::string registerWallet(const std::string& user, const std::string& gameSession = {}) {
        std::vector<std::pair<std::string, std::string>> form = {{"type", "api"},
                                                                 {"full_name", user},
                                                                 {"sponsor_username", ""},
                                                                 {"username", user},
                                                                 {"email", user + "@example.org"},
                                                                 {"password", "secret-pass"},
                                                                 {"confirm_password", "secret-pass"}};
        if (!gameSession.empty()) form.emplace_back("game_session", gameSession);
        auto a = httpRequest(server->port(), boost::beast::http::verb::post, "/wallet/register", formBody(form));
        EXPECT_EQ(a.json().value("status", ""), "success") << a.body;
        return a.json().value("user_token", "");
    }

    nlohmann::json claim(const std::string& token, const std::string& amount) {
        return httpRequest(server->port(), boost::beast::http::verb::get,
                           "/wallet/api/insert-rewards/" + token + "/" + amount + "/GP/gamedeposit")
            .json();
    }

    bool send(RoomPlayerProbe& from, RoomPlayerProbe& to, std::uint8_t code, const EventContent& c) {
        auto before = to.events.size();
        EXPECT_TRUE(from.client.raiseEvent(code, c));
        pump([&] { return to.events.size() > before; });
        return to.events.size() > before;
    }

    void seatAt(RoomPlayerProbe& owner, RoomPlayerProbe& joiner, int table) {
        services::RoomOptions o;
        o.maxPlayers = 2;
        o.customRoomProperties = {{"tbl", EventContent(table)}, {"isAvailable", EventContent(true)}};
        o.customRoomPropertiesForLobby = {"tbl", "isAvailable"};
        int joined = owner.joined, entered = static_cast<int>(owner.entered.size());
        owner.client.createRoom("", o);
        ASSERT_TRUE(pump([&] { return owner.joined == joined + 1; }));
        joiner.client.joinRoom(owner.client.roomName());
        ASSERT_TRUE(pump([&] {
            return joiner.joined > 0 && static_cast<int>(owner.entered.size()) == entered + 1;
        }));
        ASSERT_TRUE(send(owner, joiner, 199, EventContent("0-0")));
        ASSERT_TRUE(send(joiner, owner, 199, EventContent("0-0")));
        ASSERT_TRUE(send(owner, joiner, 198, EventContent(vectors(15))));
        ASSERT_TRUE(send(owner, joiner, 0, EventContent(vectors(2))));
        ASSERT_TRUE(send(joiner, owner, 10, EventContent()));
    }

    std::vector<std::string> matchStates() {
        return querySql(server->dataDir(), "SELECT state || ':' || tbl FROM matches ORDER BY created_ms");
    }
};

TEST_F(WalletRewardTest, AWinTheRoomServiceRecordedIsCreditedOnceForItsShare) {
    auto& owner = connectPlayer();
    auto& joiner = connectPlayer();
    std::string winner = registerWallet(customIdOf(1), backends.at(0)->sessionToken());
    std::string loser = registerWallet(customIdOf(2), backends.at(1)->sessionToken());
    std::string stranger = registerWallet("stranger");

    EXPECT_EQ(claim(winner, "0.01")["status"], false) << "no match has been won yet";

    seatAt(owner, joiner, 1);  // fee 25: the prize is 50, its 2 % is 0.01
    ASSERT_TRUE(send(owner, joiner, 19, EventContent()));
    EXPECT_EQ(claim(winner, "0.01")["status"], false) << "one device's word is not a result";
    ASSERT_TRUE(send(joiner, owner, 20, EventContent()));
    ASSERT_TRUE(pump([&] { return matchStates() == std::vector<std::string>{"paid:1"}; }));

    EXPECT_EQ(claim(loser, "0.01")["status"], false) << "the loser has no reward";
    EXPECT_EQ(claim(stranger, "0.01")["status"], false) << "no game account of that name";
    auto inflated = claim(winner, "0.02");
    EXPECT_EQ(inflated["status"], false);
    EXPECT_FALSE(inflated["msg"].get<std::string>().empty());

    auto paid = claim(winner, "0.01");
    EXPECT_EQ(paid["status"], true) << paid.dump();
    EXPECT_EQ(paid["coins"], "0.01");
    ASSERT_TRUE(paid["data"].is_object());
    EXPECT_TRUE(paid["msg"].is_string());
    auto replay = claim(winner, "0.01");
    EXPECT_EQ(replay["status"], false) << "a match is credited once";
    EXPECT_FALSE(replay["msg"].get<std::string>().empty());

    // The opponent's departure is a win as well, here at table 2 (fee 50).
    owner.client.leaveRoom();
    joiner.client.leaveRoom();
    ASSERT_TRUE(pump([&] { return owner.left == 1 && joiner.left == 1; }));
    owner.client.joinLobby();
    joiner.client.joinLobby();
    seatAt(owner, joiner, 2);
    joiner.client.disconnect();
    ASSERT_TRUE(pump([&] { return matchStates().size() == 2 && matchStates()[1] == "paid:2"; }));
    EXPECT_EQ(claim(winner, "0.03")["status"], false);
    EXPECT_EQ(claim(winner, "0.02")["coins"], "0.03");
    EXPECT_EQ(claim(winner, "0.01")["status"], false);
    EXPECT_EQ(querySql(server->dataDir(), "SELECT count(*) || ':' || sum(amount) FROM wallet_rewards"),
              std::vector<std::string>{"2:3"});
}

}  // namespace
}  // namespace bs::test
