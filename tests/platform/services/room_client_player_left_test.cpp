// The other player hears player-left when a player disconnects, when its app
// stays paused past the background timeout, and when its process dies or
// freezes — but only once the resume window has run out.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/server/rooms_fixture.h"
#include "tests/server/rooms_raw_socket.h"

namespace bs::test {
namespace {

using protocol::DisconnectCause;
using protocol::LeaveReason;
using std::chrono::milliseconds;

class RoomsPlayerLeftTest : public RoomsFixture {
protected:
    // The waits in the tests below are chosen against these values. Changing the 1500 ms resume
    // window means revisiting the 1000 ms, 900 ms and 1500 ms limits used there.
    std::map<std::string, std::string> roomEnv() const override {
        return {{"BREAKSHOT_ROOM_RESUME_MS", "1500"}, {"BREAKSHOT_ROOM_IDLE_MS", "1000"}};
    }
};

TEST_F(RoomsPlayerLeftTest, DisconnectTellsTheOtherPlayerAtOnce) {
    auto [a, b] = pairInRoom("bye");
    // Taken before the disconnect, so the comparison does not depend on what the client reports
    // afterwards.
    std::string leaver = b->client.userId();
    b->client.disconnect();
    // Nothing is pumped in between, so the disconnect callback must have run by the time
    // disconnect() returns.
    EXPECT_TRUE(b->disconnected);
    EXPECT_EQ(b->cause, DisconnectCause::ClientDisconnect);
    ASSERT_TRUE(pump([&] { return a->playerLeft.size() == 1; }, milliseconds(1000)))
        << "well before the resume window";
    EXPECT_EQ(a->playerLeft[0].second, LeaveReason::Left);
    EXPECT_EQ(a->playerLeft[0].first.userId, leaver);
    EXPECT_EQ(a->client.playerList().size(), 1u);
    EXPECT_TRUE(a->client.isMasterClient());
}

TEST_F(RoomsPlayerLeftTest, PausedAppIsDroppedAfterTheBackgroundTimeout) {
    auto [a, b] = pairInRoom("pause");
    // No limit: a long pause keeps the seat.
    b->client.setBackgroundTimeout(0);
    b->client.OnApplicationPause(true);
    // A limit of 0 must mean no limit, not one that expires at once: after 700 ms paused, b still
    // holds its seat.
    pumpFor(milliseconds(700));
    b->client.OnApplicationPause(false);
    EXPECT_TRUE(a->playerLeft.empty());
    EXPECT_FALSE(b->disconnected);

    b->client.setBackgroundTimeout(0.3);
    b->client.OnApplicationPause(true);
    // The I/O thread closes the connection even though b's main loop "sleeps".
    ASSERT_TRUE(pump([&] { return a->playerLeft.size() == 1; }, milliseconds(3000)));
    // The reason is Left, not TimedOut: an expired background limit gives the seat up instead of
    // leaving it to the resume window.
    EXPECT_EQ(a->playerLeft[0].second, LeaveReason::Left);
    b->client.OnApplicationPause(false);
    ASSERT_TRUE(pump([&] { return b->disconnected; }));
    EXPECT_EQ(b->cause, DisconnectCause::BackgroundTimeout);
}

// SIGKILL ends the process and the kernel closes its socket. SIGSTOP leaves the socket open but
// silent, so the server has to notice the silence itself.
enum class Fate { Killed, Frozen };

class RoomsDeadClientTest : public RoomsPlayerLeftTest,
                            public ::testing::WithParamInterface<Fate> {};

TEST_P(RoomsDeadClientTest, PlayerLeftComesOnlyAfterTheResumeWindow) {
    auto& owner = connectPlayer();
    services::RoomOptions o;
    o.isVisible = false;
    owner.client.createRoom("doomed", o);
    ASSERT_TRUE(pump([&] { return owner.joined == 1; }));
    // The account is made before the fork, so the parent knows the id it later expects in
    // playerLeft.
    auto [id, token] = newAccount();

    // Carries one byte from child to parent, meaning the child has joined the room.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is a bare client that joins, reports, then waits to die.
        ::close(ready[0]);
        // From here the child leaves only through _exit or a signal, so the test framework's
        // cleanup and the fixture's destructors do not run a second time in the copied process.
        RawRoomSocket raw(server->port());
        if (!raw.hello(id, token)) ::_exit(2);
        raw.send(protocol::RoomOp::JoinRoom,
                 protocol::RoomMessages::encode(protocol::JoinRoomMsg{"doomed"}));
        if (!raw.readUntil(protocol::RoomOp::JoinedRoom)) ::_exit(3);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(4);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // If the child exits early, its end of the pipe closes and read returns 0, so the test fails
    // instead of hanging. That works only because the parent has closed its own write end.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_TRUE(pump([&] { return owner.entered.size() == 1; }));

    // Taken before the signal, so the measured wait can only come out too long, which keeps the
    // 1500 ms lower bound fair.
    auto t0 = std::chrono::steady_clock::now();
    ::kill(child, GetParam() == Fate::Killed ? SIGKILL : SIGSTOP);
    pumpFor(milliseconds(900));
    EXPECT_TRUE(owner.playerLeft.empty()) << "the seat is kept while it may resume";
    // The frozen child needs longer than the killed one, since its silence must be noticed first.
    // The 6000 ms leaves room for both.
    ASSERT_TRUE(pump([&] { return owner.playerLeft.size() == 1; }, milliseconds(6000)));
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, milliseconds(1500));
    EXPECT_EQ(owner.playerLeft[0].second, LeaveReason::TimedOut);
    EXPECT_EQ(owner.playerLeft[0].first.userId, id);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Fates, RoomsDeadClientTest,
                         ::testing::Values(Fate::Killed, Fate::Frozen),
                         [](const ::testing::TestParamInfo<Fate>& i) {
                             return i.param == Fate::Killed ? std::string("Killed")
                                                            : std::string("FrozenFoundByPing");
                         });

}  // namespace
}  // namespace bs::test
