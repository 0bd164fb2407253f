// The chat service through the game's chat client: sign-in with the service
// token, channels, private messages and presence.

#include <algorithm>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/net/io_thread.h"
#include "platform/services/chat_client.h"
#include "tests/server/backend_fixture.h"

namespace bs::test {
namespace {

using services::ChatClient;

// Records every notification in arrival order.
struct Recorder : services::ChatListener {
    // This flag and `disconnected` are only ever set, never cleared, so a test that connects again
    // needs a fresh Recorder.
    bool connected = false;
    std::string disconnectReason;
    bool disconnected = false;
    // Grows with each notice, so it holds the channels of every confirmation so far and not just
    // the latest.
    std::vector<std::string> subscribed;
    std::vector<std::pair<std::string, std::string>> channelMessages;  // sender, text
    std::vector<std::pair<std::string, std::string>> privates;         // sender, text
    // The full history of (user, status) pairs; lastStatusOf() picks the current one.
    std::vector<std::pair<std::string, int>> statuses;
    std::vector<std::string> errors;

    void OnConnected() override { connected = true; }
    void OnDisconnected(const std::string& reason) override {
        disconnected = true;
        disconnectReason = reason;
    }
    void OnSubscribed(const std::vector<std::string>& ch) override {
        subscribed.insert(subscribed.end(), ch.begin(), ch.end());
    }
    void OnGetMessages(const std::string&, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override {
        // The two vectors run in parallel: senders[i] wrote messages[i].
        for (std::size_t i = 0; i < senders.size(); ++i)
            channelMessages.emplace_back(senders[i], messages[i]);
    }
    void OnPrivateMessage(const std::string& sender, const std::string& message,
                          const std::string&) override {
        privates.emplace_back(sender, message);
    }
    void OnStatusUpdate(const std::string& user, int status, bool, const std::string&) override {
        statuses.emplace_back(user, status);
    }
    void OnChatError(const std::string& error, const std::string&) override {
        errors.push_back(error);
    }
    // Searches from the newest entry back, so after (bob, 0) and (bob, 2) it gives 2. An empty
    // result means that no status was ever reported, which is not the same as 0 for offline.
    std::optional<int> lastStatusOf(const std::string& user) const {
        for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
            if (it->first == user) return it->second;
        return std::nullopt;
    }
};

// One signed-up user with both clients. Members are destroyed in reverse order, so `chat` goes
// before the `events` it reports to.
struct Player {
    std::unique_ptr<services::BackendClient> backend;
    std::string id;
    std::string token;
    Recorder events;
    std::unique_ptr<ChatClient> chat;
};

// Adds chat clients to the backend fixture. player() prepares a user without connecting,
// befriend() sets up the backend list that the chat rules look at, and connect() signs in to chat.
// Waiting must go through pumpUntil(), which also services the clients.
class ChatService : public BackendFixture {
public:
    void startWithFastPings() { startServer({"--ping-interval", "1"}); }

protected:
    void SetUp() override {
        BackendFixture::SetUp();
        io = std::make_unique<net::IoThread>(queue);
    }
    void TearDown() override {
        // The chat clients were built on *io, so they have to be gone before it is.
        players.clear();
        io.reset();
    }

    // Signs up, fetches a service token and builds the chat client, but leaves connecting to the
    // caller. The secret repeats the first letter of the name, so "ann" gets 64 times 'a'.
    Player& player(const std::string& name) {
        auto p = std::make_unique<Player>();
        p->backend = newClient();
        p->id = signUp(*p->backend, name, std::string(64, name[0]));
        auto t = await<std::string>([&](auto ok, auto err) {
            p->backend->getServiceToken("chat-app", ok, err);
        });
        // ASSERT cannot be used in a function that returns a value. A failure is recorded here and
        // the token becomes "".
        EXPECT_TRUE(t.value) << t.errorText();
        p->token = t.value.value_or("");
        p->chat = std::make_unique<ChatClient>(*io, p->events);
        players.push_back(std::move(p));
        // The reference stays valid when more players are added, because the vector moves only the
        // pointers and not the Player objects.
        return *players.back();
    }

    // Notifications reach the recorders through service(), so every player's client is serviced
    // while the queue is pumped. Gives false if `done` has not come true within ten seconds.
    bool pumpUntil(const std::function<bool()>& done) {
        return MainLoopPump::runUntil(queue, done, std::chrono::seconds(10), [this] {
            for (auto& p : players)
                if (p->chat) p->chat->service();
        });
    }

    /// Puts `other` on `p`'s friends list with the backend, as the game's
    /// friends flow does before any private message or presence.
    void befriend(Player& p, const Player& other) {
        auto r = awaitVoid([&](auto ok, auto err) { p.backend->addFriend(other.id, ok, err); });
        ASSERT_TRUE(r.value) << r.errorText();
    }

    // Waits for either outcome, so a refusal returns at once and does not use up the full timeout.
    // Flags left from an earlier connection would end the wait too early.
    bool connect(Player& p) {
        p.chat->connect(server->wsUrl("/chat"), p.id, p.token, "chat-app", "1.0");
        return pumpUntil([&] { return p.events.connected || p.events.disconnected; }) &&
               p.events.connected;
    }

    // Declared before `players`, so it also outlives them when the fixture itself is destroyed.
    std::unique_ptr<net::IoThread> io;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(ChatService, ATokenMustBelongToTheUserItSignsInAs) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    // Bob's token with Ann's name is refused, as is a made-up token.
    ann.chat->connect(server->wsUrl("/chat"), ann.id, bob.token);
    ASSERT_TRUE(pumpUntil([&] { return ann.events.disconnected; }));
    EXPECT_FALSE(ann.events.connected);
    EXPECT_EQ(ann.events.disconnectReason, "InvalidToken");

    // Without a fresh recorder the old `disconnected` flag would satisfy the next wait
    // immediately. The assignment keeps the address of ann.events, so the old client's listener
    // remains valid until that client is replaced.
    ann.events = Recorder{};
    ann.chat = std::make_unique<ChatClient>(*io, ann.events);
    ann.chat->connect(server->wsUrl("/chat"), ann.id, std::string(64, 'f'));
    ASSERT_TRUE(pumpUntil([&] { return ann.events.disconnected; }));
    EXPECT_EQ(ann.events.disconnectReason, "InvalidToken");

    // Offering Bob's token under Ann's name has not used it up; it still signs Bob in.
    EXPECT_TRUE(connect(bob));
    EXPECT_EQ(bob.chat->state(), ChatClient::State::Connected);
}

// Ann and Bob subscribe and Cid does not. Ann then publishes a numbered series, so both a lost
// message and a swapped pair would show.
TEST_F(ChatService, ChannelMessagesReachEverySubscriberInOrder) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    Player& cid = player("cid");
    ASSERT_TRUE(connect(ann) && connect(bob) && connect(cid));
    ASSERT_TRUE(ann.chat->subscribe({"invitationsChannel"}));
    ASSERT_TRUE(bob.chat->subscribe({"invitationsChannel"}));
    // Both subscriptions must be confirmed before anything is published, or the first messages
    // could pass before Bob is on the channel.
    ASSERT_TRUE(pumpUntil([&] {
        return !ann.events.subscribed.empty() && !bob.events.subscribed.empty();
    }));
    EXPECT_EQ(ann.events.subscribed, std::vector<std::string>{"invitationsChannel"});

    // Not subscribed: refused, and nobody hears it.
    cid.chat->publishMessage("invitationsChannel", "psst");
    ASSERT_TRUE(pumpUntil([&] { return !cid.events.errors.empty(); }));
    EXPECT_EQ(cid.events.errors[0], "NotSubscribed");

    for (int i = 0; i < 20; ++i)
        ann.chat->publishMessage("invitationsChannel", "m" + std::to_string(i));
    // The publisher gets her own messages back, so Ann must reach 20 as well as Bob.
    ASSERT_TRUE(pumpUntil([&] {
        return ann.events.channelMessages.size() == 20 && bob.events.channelMessages.size() == 20;
    }));
    for (int i = 0; i < 20; ++i) {
        // Starting at m0 from Ann also shows that Cid's refused "psst" did not slip in ahead of
        // the series.
        EXPECT_EQ(bob.events.channelMessages[i].first, ann.id);
        EXPECT_EQ(bob.events.channelMessages[i].second, "m" + std::to_string(i));
    }
    EXPECT_TRUE(cid.events.channelMessages.empty());
}

// The befriend calls run in one direction only: Ann lists Bob and Dan, Bob lists Cid. It is the
// sender's own list that permits a message, since Bob receives the invite without having Ann on
// his. Dan never connects.
TEST_F(ChatService, PrivateMessagesGoToTheReceiverWithACopyForTheSender) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    Player& cid = player("cid");
    Player& dan = player("dan");
    befriend(ann, bob);
    befriend(ann, dan);
    befriend(bob, cid);
    ASSERT_TRUE(connect(ann) && connect(bob) && connect(cid));
    // The chat service must carry the text unchanged, semicolons and joined ids included; the
    // comparisons below are on the whole string.
    const std::string invite = "INVITE_SEND;" + bob.id + ann.id + ";Ann;500;3";
    ASSERT_TRUE(ann.chat->sendPrivateMessage(bob.id, invite));
    ASSERT_TRUE(pumpUntil([&] { return !bob.events.privates.empty() && !ann.events.privates.empty(); }));
    EXPECT_EQ(bob.events.privates[0], std::make_pair(ann.id, invite));
    // Ann's copy names her as the sender too, so both sides record the same pair.
    EXPECT_EQ(ann.events.privates[0], std::make_pair(ann.id, invite));

    ann.chat->sendPrivateMessage(dan.id, "hello?");
    ASSERT_TRUE(pumpUntil([&] { return !ann.events.errors.empty(); }));
    // Dan is on Ann's list, so the friend check passes and being offline is what remains to
    // report.
    EXPECT_EQ(ann.events.errors[0], "UserOffline");
    // Ann is not on Cid's friends list: only friends may write, online or not.
    cid.chat->sendPrivateMessage(ann.id, "spam");
    ASSERT_TRUE(pumpUntil([&] { return !cid.events.errors.empty(); }));
    EXPECT_EQ(cid.events.errors[0], "NotFriends");
    // Give a stray delivery the chance to show up before checking for it.
    ASSERT_TRUE(bob.chat->sendPrivateMessage(cid.id, "done"));
    // Bob's own copy may come a moment after Cid's message.
    ASSERT_TRUE(pumpUntil([&] { return !cid.events.privates.empty() && bob.events.privates.size() >= 2; }));
    EXPECT_EQ(cid.events.privates.size(), 1u);
    // The two are Ann's invite and Bob's own copy of "done".
    EXPECT_EQ(bob.events.privates.size(), 2u);
}

// Ann watches Bob through each kind of change. Cid joins later to check the status given on adding
// a friend and the silence after removing one.
TEST_F(ChatService, PresenceOnAddOnConnectOnChangeAndOnDisconnect) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    befriend(ann, bob);
    ASSERT_TRUE(connect(ann));
    ann.chat->addFriends({bob.id});
    // Waits for any report at all, because an empty result and a reported 0 mean different things
    // here.
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id).has_value(); }));
    EXPECT_EQ(*ann.events.lastStatusOf(bob.id), 0) << "bob is offline when added";

    ASSERT_TRUE(connect(bob));
    // Bob has not set a status yet; 2 is what friends see from connecting alone.
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id) == 2; }));
    bob.chat->setOnlineStatus(6);
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id) == 6; }));
    bob.chat->setOnlineStatus(1);  // invisible reads as offline to friends
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id) == 0; }));
    // Back to 2, so that Cid, who adds Bob next, can be seen to get the current status and not the
    // earlier 6 or 0.
    bob.chat->setOnlineStatus(2);
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id) == 2; }));

    // A friend added while online is reported with its current status.
    Player& cid = player("cid");
    befriend(cid, bob);
    befriend(cid, ann);
    ASSERT_TRUE(connect(cid));
    cid.chat->addFriends({bob.id, ann.id});
    ASSERT_TRUE(pumpUntil([&] {
        return cid.events.lastStatusOf(bob.id) == 2 && cid.events.lastStatusOf(ann.id) == 2;
    }));

    bob.chat->disconnect();
    // Both watchers have to hear of it: Ann, who watched from the start, and Cid, who added Bob
    // later.
    ASSERT_TRUE(pumpUntil([&] {
        return ann.events.lastStatusOf(bob.id) == 0 && cid.events.lastStatusOf(bob.id) == 0;
    }));
    ASSERT_TRUE(pumpUntil([&] { return bob.events.disconnected; }));

    // Removed friends hear nothing more.
    cid.chat->removeFriends({ann.id});
    // A message to oneself serves as a marker. Once it is back, the removal sent before it on the
    // same connection has been handled, and only then does Ann change her status.
    cid.chat->sendPrivateMessage(cid.id, "removed");
    ASSERT_TRUE(pumpUntil([&] { return !cid.events.privates.empty(); }));
    ann.chat->setOnlineStatus(3);
    ann.chat->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return ann.events.disconnected; }));
    cid.chat->sendPrivateMessage(cid.id, "sync");
    // A message to oneself arrives once, not as an original plus a copy, so two markers make two
    // entries.
    ASSERT_TRUE(pumpUntil([&] { return cid.events.privates.size() == 2; }));
    // Still the status from before the removal: neither Ann's 3 nor her going offline reached Cid.
    EXPECT_EQ(cid.events.lastStatusOf(ann.id), 2);
}

TEST_F(ChatService, AKilledServerEndsInADisconnectNotice) {
    Player& ann = player("ann");
    ASSERT_TRUE(connect(ann));
    // The server must also exit with status 0, having told its clients the reason before the
    // connection went away.
    ASSERT_EQ(server->stop(), 0);
    ASSERT_TRUE(pumpUntil([&] { return ann.events.disconnected; }));
    EXPECT_EQ(ann.events.disconnectReason, "ServerShutdown");
    EXPECT_FALSE(ann.chat->canChat());
}

// The same id and token sign in twice at the same time. The newer connection wins and the older
// one is told why it was closed.
TEST_F(ChatService, ASecondSignInReplacesTheFirstConnection) {
    Player& ann = player("ann");
    ASSERT_TRUE(connect(ann));
    Recorder second;
    // This client is not in `players`, so pumpUntil() would never service it; the wait below
    // therefore services both by hand. `second` is declared first and so outlives it.
    auto again = std::make_unique<ChatClient>(*io, second);
    again->connect(server->wsUrl("/chat"), ann.id, ann.token);
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return second.connected && ann.events.disconnected; },
                                       std::chrono::seconds(10), [&] {
                                           ann.chat->service();
                                           again->service();
                                       }));
    EXPECT_EQ(ann.events.disconnectReason, "LoggedInElsewhere");
}

// Bob speaks through a raw socket, which can send frames that the chat client has no call for. Ann
// stays connected on the side as the witness that the trouble stays on Bob's socket.
TEST_F(ChatService, BadFramesGetAnErrorOversizedOnesCloseOnlyTheirSocket) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    ASSERT_TRUE(connect(ann));
    ann.chat->subscribe({"lobby"});
    ASSERT_TRUE(pumpUntil([&] { return !ann.events.subscribed.empty(); }));

    namespace beast = boost::beast;
    // The raw socket uses blocking calls and its own io_context, apart from the fixture's queue.
    boost::asio::io_context rawIo;
    boost::asio::ip::tcp::resolver resolver(rawIo);
    beast::websocket::stream<beast::tcp_stream> raw(rawIo);
    beast::get_lowest_layer(raw).connect(
        *resolver.resolve("127.0.0.1", std::to_string(server->port())).begin());
    raw.handshake("127.0.0.1", "/chat");
    raw.text(true);
    // Relies on one answer per frame: it writes once and then blocks until one frame has been
    // read.
    auto exchange = [&](const std::string& frame) {
        raw.write(boost::asio::buffer(frame));
        beast::flat_buffer b;
        raw.read(b);
        return beast::buffers_to_string(b.data());
    };
    EXPECT_NE(exchange(R"({"op":"auth","username":")" + bob.id + R"(","token":")" + bob.token +
                       R"("})")
                  .find("\"connected\""),
              std::string::npos);
    // Wrong syntax, wrong JSON types, a status out of range and an unknown operation. Bob is not
    // subscribed to "lobby", yet the publish case expects InvalidRequest, so the shape of a frame
    // is checked before the subscription.
    const std::pair<std::string, std::string> bad[] = {
        {"not json", "InvalidRequest"},
        {R"(["op","publish"])", "InvalidRequest"},
        {R"({"op":7})", "InvalidRequest"},
        {R"({"op":"publish","channel":"lobby","message":{"x":1}})", "InvalidRequest"},
        {R"({"op":"status","status":"online"})", "InvalidRequest"},
        {R"({"op":"status","status":99})", "InvalidRequest"},
        {R"({"op":"subscribe","channels":"lobby"})", "InvalidRequest"},
        {R"({"op":"teleport"})", "UnknownOperation"},
    };
    for (const auto& [frame, error] : bad) {
        SCOPED_TRACE(frame);
        // Each case travels over the same socket, so a frame that closed it would make the next
        // exchange fail.
        auto answer = exchange(frame);
        EXPECT_NE(answer.find("\"error\":\"" + error + "\""), std::string::npos) << answer;
    }

    // Past the frame cap the socket is closed; everyone else goes on.
    raw.write(boost::asio::buffer(std::string(9 * 1024, ' ')));
    beast::flat_buffer b;
    beast::error_code ec;
    // A close reaches the reader as an error, so the overload with an error code is needed to
    // inspect it without an exception.
    raw.read(b, ec);
    EXPECT_EQ(ec, beast::websocket::error::closed);
    // The 9,216 bytes sent above exceed the cap, and this code shows that the server closed for
    // that reason and not through a plain connection loss.
    EXPECT_EQ(raw.reason().code, beast::websocket::close_code::too_big);

    ann.chat->publishMessage("lobby", "still here");
    ASSERT_TRUE(pumpUntil([&] { return !ann.events.channelMessages.empty(); }));
    EXPECT_EQ(ann.events.channelMessages[0].second, "still here");
}

// The game answers a lost chat connection by dropping the client and making a
// new one from inside a notification; whatever the old client still had
// queued for that frame must not reach the listener through freed memory.
TEST_F(ChatService, AListenerMayDropTheClientFromInsideANotification) {
    Player& ann = player("ann");
    struct Dropping : services::ChatListener {
        // Points at the owning pointer and not at the client, because the client needs the
        // listener at construction and so cannot exist before it. It must be set before the first
        // private message arrives.
        std::unique_ptr<ChatClient>* slot = nullptr;
        bool connected = false;
        int privates = 0;
        void OnConnected() override { connected = true; }
        void OnPrivateMessage(const std::string&, const std::string&,
                              const std::string&) override {
            ++privates;
            slot->reset();  // drops the client whose service() is running
        }
    } listener;
    auto client = std::make_unique<ChatClient>(*io, listener);
    listener.slot = &client;
    client->connect(server->wsUrl("/chat"), ann.id, ann.token);
    // pumpUntil() knows only the clients in `players`, so this one is serviced through its own
    // callback.
    ASSERT_TRUE(MainLoopPump::runUntil(queue, [&] { return listener.connected; },
                                       std::chrono::seconds(10), [&] { client->service(); }));
    client->sendPrivateMessage(ann.id, "one");
    client->sendPrivateMessage(ann.id, "two");
    // Let both copies arrive without handing them over, then run one frame.
    MainLoopPump::runUntil(queue, [] { return false; }, std::chrono::milliseconds(300));
    // Both messages are waiting now. The first one destroys the client in the middle of this call,
    // so service() has to notice that and return without handing over the second.
    client->service();
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(listener.privates, 1);
}

/// A bare chat socket, signed in, for sending what the game's client never would.
class RawChat {
public:
    // Connects, upgrades and signs in with blocking calls. A refused sign-in does not throw; it
    // leaves `connected` false for the caller to check.
    RawChat(std::uint16_t port, const std::string& user, const std::string& token) : ws_(io_) {
        namespace beast = boost::beast;
        boost::asio::ip::tcp::resolver resolver(io_);
        beast::get_lowest_layer(ws_).connect(
            *resolver.resolve("127.0.0.1", std::to_string(port)).begin());
        ws_.handshake("127.0.0.1", "/chat");
        ws_.text(true);
        send(R"({"op":"auth","username":")" + user + R"(","token":")" + token + R"("})");
        connected = read().find("\"connected\"") != std::string::npos;
    }
    // False once the socket can no longer be written to, which lets a sending loop stop by itself.
    bool send(const std::string& frame) {
        boost::beast::error_code ec;
        ws_.write(boost::asio::buffer(frame), ec);
        return !ec;
    }
    /// The next frame, or "" once closed.
    std::string read() {
        boost::beast::flat_buffer b;
        boost::beast::error_code ec;
        ws_.read(b, ec);
        return ec ? std::string() : boost::beast::buffers_to_string(b.data());
    }
    /// Reads until a frame containing `text`; false if the socket closed first.
    bool readUntil(const std::string& text) {
        // Frames without the text are dropped, so a later call cannot find them. An empty frame
        // marks the end, because read() gives "" on any error.
        for (std::string f = read(); !f.empty(); f = read())
            if (f.find(text) != std::string::npos) return true;
        return false;
    }
    bool connected = false;

private:
    // Must stay above ws_, which is built from it and has to be destroyed first.
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
};

// Ann's token is used on a raw socket that sends as fast as it can to Bob, a friend, so the rate
// limit is what stops her and not the friends rule.
TEST_F(ChatService, AFlooderIsCutOffAndNotItsVictim) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    befriend(ann, bob);
    ASSERT_TRUE(connect(bob));
    RawChat flooder(server->port(), ann.id, ann.token);
    ASSERT_TRUE(flooder.connected);
    const std::string frame =
        R"({"op":"private","to":")" + bob.id + R"(","message":")" + std::string(200, 'x') + R"("})";
    // The body is empty because send() in the condition does the work; the loop ends early when
    // the server has closed the socket.
    for (int i = 0; i < 3000 && flooder.send(frame); ++i) {
    }
    // Skips the copies of Ann's own messages that were queued ahead of the notice.
    EXPECT_TRUE(flooder.readUntil(R"("reason":"RateLimited")"));
    // The victim stays, and hears no more than the flooder's allowance.
    MainLoopPump::runUntil(
        queue, [&] { return bob.events.disconnected; }, std::chrono::milliseconds(500),
        [&] { bob.chat->service(); });
    EXPECT_FALSE(bob.events.disconnected) << bob.events.disconnectReason;
    EXPECT_LE(bob.events.privates.size(), 60u);
    // At least one message must have arrived, or the upper bound would hold even if nothing was
    // delivered at all.
    EXPECT_GE(bob.events.privates.size(), 1u);
}

TEST_F(ChatService, StrangersGetNoPresenceAndSubscriptionsAreCapped) {
    // Restarted with a small cap before any player is made, so the accounts and tokens belong to
    // the server under test.
    startServer({"--chat-max-subscriptions", "3"});
    Player& ann = player("ann");
    Player& bob = player("bob");
    Player& eve = player("eve");
    befriend(eve, bob);  // one-sided: Ann is not on Eve's list
    ASSERT_TRUE(connect(ann) && connect(eve));
    // One request with a friend and a stranger in it: Bob is answered with a status and Ann with
    // an error, so one bad id does not void the rest.
    eve.chat->addFriends({ann.id, bob.id});
    ASSERT_TRUE(pumpUntil([&] { return eve.events.lastStatusOf(bob.id).has_value(); }));
    ASSERT_TRUE(pumpUntil([&] { return !eve.events.errors.empty(); }));
    EXPECT_EQ(eve.events.errors[0], "NotFriends");
    ann.chat->setOnlineStatus(6);
    ann.chat->sendPrivateMessage(ann.id, "sync");  // a round trip after the status
    ASSERT_TRUE(pumpUntil([&] { return !ann.events.privates.empty(); }));
    // Eve's own round trip comes after Ann's. A status wrongly sent to Eve would have been queued
    // before this message and so be recorded by now.
    eve.chat->sendPrivateMessage(eve.id, "sync");
    ASSERT_TRUE(pumpUntil([&] { return !eve.events.privates.empty(); }));
    EXPECT_FALSE(eve.events.lastStatusOf(ann.id).has_value()) << "a stranger watched Ann";

    ASSERT_TRUE(ann.chat->subscribe({"a", "b", "c", "d", "e"}));
    ASSERT_TRUE(pumpUntil([&] { return !ann.events.subscribed.empty() && !ann.events.errors.empty(); }));
    // Five channels were asked for with a cap of three: the first three are granted in order, and
    // d and e give the error below.
    EXPECT_EQ(ann.events.subscribed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ann.events.errors[0], "TooManySubscriptions");
}

// Replaces ChatService::SetUp and does not call it, so the server is started just once, with the
// short ping interval.
class ChatDeadPeers : public ChatService {
protected:
    void SetUp() override {
        startWithFastPings();
        io = std::make_unique<net::IoThread>(queue);
    }
};

TEST_F(ChatDeadPeers, AConnectionThatStopsAnsweringPingsIsDroppedAndReportedOffline) {
    Player& ann = player("ann");
    Player& bob = player("bob");
    befriend(ann, bob);
    ASSERT_TRUE(connect(ann));
    // Bob is not connected yet, so a status of 0 may come first; the waits below allow for that.
    ann.chat->addFriends({bob.id});

    // Bob's phone signs in and then goes silent: it never reads again, so it
    // never answers a ping.
    namespace beast = boost::beast;
    boost::asio::io_context rawIo;
    boost::asio::ip::tcp::resolver resolver(rawIo);
    beast::websocket::stream<beast::tcp_stream> silent(rawIo);
    beast::get_lowest_layer(silent).connect(
        *resolver.resolve("127.0.0.1", std::to_string(server->port())).begin());
    silent.handshake("127.0.0.1", "/chat");
    silent.text(true);
    silent.write(boost::asio::buffer(std::string(R"({"op":"auth","username":")") + bob.id +
                                     R"(","token":")" + bob.token + R"("})"));
    beast::flat_buffer buffer;
    // The only read on this socket. Beast answers pings from within its read calls, so after this
    // one the pings go unanswered although the connection stays open.
    silent.read(buffer);
    ASSERT_NE(beast::buffers_to_string(buffer.data()).find("connected"), std::string::npos);

    // Seeing 2 first matters: without it, the 0 from before Bob's sign-in would satisfy the next
    // wait.
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id) == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return ann.events.lastStatusOf(bob.id) == 0; }))
        << "the silent connection was never dropped";
}

}  // namespace
}  // namespace bs::test
