/*
 * Runs one chat connection from the WebSocket handshake to its close. One read is outstanding at a
 * time: each completed frame is charged to the sender's allowance, handed to handle(), which
 * checks it and calls the ChatService, and then the next read starts. Replies and frames from
 * other connections meet in outbox_, which writeNext() drains one write at a time. The flags and
 * the queue have no mutex, so code that touches them must run on the socket's executor; deliver()
 * and disconnect() dispatch there for callers on other threads. Closing starts in disconnect(),
 * while leaving the service is left to finish(), reached when a read fails.
 */
#include "server/chat/chat_session.h"

#include <chrono>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/chat/chat_service.h"
#include "server/core/server_context.h"

namespace bs::server::chat {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using json = nlohmann::json;

namespace {

// Counted in bytes of UTF-8, not characters: 4096 bytes hold only 2048 two-byte letters.
constexpr std::size_t kMaxMessageText = 4096;
constexpr std::size_t kMaxListEntries = 500;

// Reads a list of strings; false when the field is missing or holds anything else.
bool stringList(const json& body, const char* key, std::vector<std::string>& out) {
    // contains() has to come first, since operator[] on a const json with a missing key is
    // undefined. An empty array passes and yields an empty list.
    if (!body.contains(key) || !body[key].is_array() || body[key].size() > kMaxListEntries)
        return false;
    for (auto& e : body[key]) {
        // One bad entry refuses the whole list, but the entries before it are already in `out`, so
        // a caller must not use `out` after false.
        if (!e.is_string() || e.get_ref<const std::string&>().empty() ||
            e.get_ref<const std::string&>().size() > 128)
            return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

// A text of exactly maxLen bytes passes, and so does an empty one; callers that need a name test
// for empty themselves. `out` is overwritten even when the text is too long.
bool textField(const json& body, const char* key, std::string& out, std::size_t maxLen) {
    if (!body.contains(key) || !body[key].is_string()) return false;
    out = body[key].get<std::string>();
    return out.size() <= maxLen;
}

}  // namespace

// The allowance starts full, so a new client may send a burst of chatBurst frames at once.
template <class Stream>
ChatSession<Stream>::ChatSession(ChatService& service, Stream&& stream, ConnectionSlot slot)
    : service_(service),
      ws_(std::move(stream)),
      slot_(std::move(slot)),
      tokens_(service.context().settings.chatBurst),
      lastRefill_(std::chrono::steady_clock::now()) {}

template <class Stream>
bool ChatSession<Stream>::rateOk() {
    const auto& s = service_.context().settings;
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - lastRefill_).count();
    lastRefill_ = now;
    // Tokens grow with elapsed time up to the burst. At a chatRate of 2 and a chatBurst of 5, an
    // empty allowance holds 3 after 1.5 seconds and lets three frames through; after a minute it
    // holds 5, not 120. Refused frames cost nothing, and fractions carry over to the next call.
    tokens_ = std::min(s.chatBurst, tokens_ + dt * s.chatRate);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

template <class Stream>
void ChatSession<Stream>::start(HttpRequest request) {
    auto& settings = service_.context().settings;
    // A larger message makes the read fail, which ends the connection in readNext(). Like the
    // timeouts below, it is set before the handshake starts.
    ws_.read_message_max(settings.maxWsMessageBytes);
    // Beast pings an idle peer halfway through the idle timeout and drops it
    // when nothing came back by the end: a dead phone is found within two
    // ping periods.
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = settings.pingInterval * 2;
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
        res.set(beast::http::field::server, "breakshot-server");
    }));
    auto self = this->shared_from_this();
    // Pings count against the sender's allowance like any other frame. The
    // callback runs inside the read, on this connection's strand.
    std::weak_ptr<ChatSession> weak = self;
    // ws_ stores this callback and is itself a member of the session, so capturing a shared_ptr
    // here would be a cycle that keeps the session alive for good.
    ws_.control_callback([weak](websocket::frame_type kind, beast::string_view) {
        auto s = weak.lock();
        if (!s || kind != websocket::frame_type::ping || s->closing_ || s->closed_) return;
        if (!s->rateOk()) s->disconnect("RateLimited");
    });
    ws_.async_accept(request, [self](beast::error_code ec) {
        if (ec) return;
        // The first frame must authenticate within ten seconds.
        auto timer = std::make_shared<asio::steady_timer>(self->ws_.get_executor(),
                                                          std::chrono::seconds(10));
        // The handler holds the timer's shared_ptr, which keeps the timer alive until it fires. It
        // is not cancelled after a successful auth; it fires anyway and finds joined_ set, or
        // closed_ once the connection has ended.
        timer->async_wait([self, timer](beast::error_code tec) {
            if (!tec && !self->joined_ && !self->closed_) self->disconnect("AuthenticationTimeout");
        });
        self->readNext();
    });
}

template <class Stream>
void ChatSession<Stream>::readNext() {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                spdlog::info("chat: {} sent an oversized frame",
                             self->userId_.empty() ? "a client" : self->userId_);
            self->finish();
            return;
        }
        std::string text = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.consume(self->buffer_.size());
        // Frames that arrive after disconnect() are dropped, yet reading goes on: the failing read
        // is what leads to finish().
        if (!self->closing_) {
            // The flooder is the one cut off, before its frames reach anyone.
            if (!self->rateOk()) {
                spdlog::info("chat: {} exceeded the message rate; disconnecting",
                             self->userId_.empty() ? "a client" : self->userId_);
                self->disconnect("RateLimited");
            } else {
                self->handle(text);
            }
        }
        self->readNext();
    });
}

template <class Stream>
void ChatSession<Stream>::fail(const std::string& error, const std::string& message) {
    sendNow(json{{"op", "error"}, {"error", error}, {"errorMessage", message}}.dump());
}

template <class Stream>
void ChatSession<Stream>::handle(const std::string& text) {
    json body = json::parse(text, nullptr, false);
    // parse() is called with exceptions off, so broken JSON comes back as a discarded value. Such
    // a frame gets an error and leaves the connection open, even before auth, where the ten-second
    // timer still runs.
    if (body.is_discarded() || !body.is_object() || !body.contains("op") || !body["op"].is_string()) {
        fail("InvalidRequest", "a frame is a JSON object with a string \"op\"");
        return;
    }
    const std::string op = body["op"].get<std::string>();
    auto self = std::static_pointer_cast<ChatPeer>(this->shared_from_this());

    if (!joined_) {
        if (op != "auth") {
            disconnect("NotAuthenticated");
            return;
        }
        std::string user, token;
        if (!textField(body, "username", user, 128) || !textField(body, "token", token, 128) ||
            user.empty()) {
            disconnect("InvalidToken");
            return;
        }
        auto owner = service_.context().verifyServiceToken(token);
        // A valid token is not enough: it must belong to the username given, or one player could
        // sign in under another's name.
        if (!owner || *owner != user) {
            disconnect("InvalidToken");
            return;
        }
        // The id and joined_ are set before join(), so the service receives a peer that already
        // answers userId(), and finish() will call leave() for it. "connected" is queued first, so
        // it goes out ahead of any frame that join() leads to.
        userId_ = user;
        joined_ = true;
        sendNow(json{{"op", "connected"}, {"userId", userId_}}.dump());
        service_.join(self);
        return;
    }

    if (op == "subscribe" || op == "unsubscribe") {
        std::vector<std::string> channels;
        if (!stringList(body, "channels", channels)) {
            fail("InvalidRequest", "channels must be a list of names");
            return;
        }
        bool capped = false;
        auto done = op == "subscribe" ? service_.subscribe(self, channels, capped)
                                      : service_.unsubscribe(self, channels);
        // The answer lists what the service returned, which may be fewer channels than were asked
        // for. When the cap refused some, an error frame follows this one.
        sendNow(json{{"op", op == "subscribe" ? "subscribed" : "unsubscribed"}, {"channels", done}}
                    .dump());
        if (capped)
            fail("TooManySubscriptions",
                 "at most " + std::to_string(service_.context().settings.chatMaxSubscriptions) +
                     " channels per connection");
    } else if (op == "publish") {
        std::string channel, message;
        if (!textField(body, "channel", channel, 128) || channel.empty() ||
            !textField(body, "message", message, kMaxMessageText)) {
            fail("InvalidRequest", "publish takes a channel and a text message");
            return;
        }
        if (!service_.publish(self, channel, message))
            fail("NotSubscribed", "subscribe to a channel before publishing on it");
    } else if (op == "private") {
        std::string to, message;
        if (!textField(body, "to", to, 128) || to.empty() ||
            !textField(body, "message", message, kMaxMessageText)) {
            fail("InvalidRequest", "private takes a receiver and a text message");
            return;
        }
        switch (service_.sendPrivate(self, to, message)) {
            case ChatService::PrivateResult::Sent: break;
            case ChatService::PrivateResult::Offline:
                fail("UserOffline", "the receiver is not connected");
                break;
            case ChatService::PrivateResult::NotFriends:
                fail("NotFriends", "private messages go to friends only");
                break;
        }
    } else if (op == "status") {
        std::string message;
        // The order matters: get() throws on a value that is not a number, so the type is tested
        // first. The range is tested as long long, before the value is narrowed to int. 2.0 is
        // refused because it parses as a float. A missing message counts as empty, while one of
        // the wrong type or over 256 bytes refuses the whole request.
        if (!body.contains("status") || !body["status"].is_number_integer() ||
            body["status"].get<long long>() < 0 || body["status"].get<long long>() > 6 ||
            (body.contains("message") && !textField(body, "message", message, 256))) {
            fail("InvalidRequest", "status takes a number from 0 to 6");
            return;
        }
        service_.setStatus(self, body["status"].get<int>(), message);
    } else if (op == "addFriends" || op == "removeFriends") {
        std::vector<std::string> users;
        if (!stringList(body, "users", users)) {
            fail("InvalidRequest", "users must be a list of player ids");
            return;
        }
        if (op == "addFriends") {
            // There is no answer here for users who were accepted; only those refused are listed
            // in an error frame.
            auto refused = service_.addFriends(self, users);
            if (!refused.empty())
                sendNow(json{{"op", "error"},
                             {"error", "NotFriends"},
                             {"errorMessage", "presence is shown to friends only, up to " +
                                                  std::to_string(service_.context()
                                                                     .settings.chatMaxSubscriptions) +
                                                  " per connection"},
                             {"users", refused}}
                            .dump());
        } else {
            service_.removeFriends(self, users);
        }
    } else if (op == "auth") {
        fail("InvalidRequest", "already authenticated");
    } else {
        fail("UnknownOperation", "no such operation");
    }
}

template <class Stream>
void ChatSession<Stream>::deliver(std::string frame) {
    auto self = this->shared_from_this();
    // dispatch runs the work at once when the caller is already on this executor and queues it
    // otherwise, so another connection's thread does not touch outbox_ directly.
    asio::dispatch(ws_.get_executor(), [self, frame = std::move(frame)]() mutable {
        self->sendNow(std::move(frame));
    });
}

template <class Stream>
void ChatSession<Stream>::sendNow(std::string frame) {
    // Must run on the socket's executor. Once closing has begun, frames are silently dropped, so
    // nothing follows the disconnect notice.
    if (closing_ || closed_) return;
    if (outbox_.size() >= service_.context().settings.maxChatQueue) {
        // A reader this slow would hold everyone's messages in our memory.
        outbox_.clear();
        disconnect("SendQueueFull");
        return;
    }
    outbox_.push_back(std::move(frame));
    // Beast allows one write at a time. While writing_ is set, the completion handler of the
    // current write picks up the new frame.
    if (!writing_) writeNext();
}

template <class Stream>
void ChatSession<Stream>::writeNext() {
    if (outbox_.empty()) {
        writing_ = false;
        // The close frame waits for an empty queue, so the client gets the disconnect notice
        // first. Setting closed_ beforehand keeps a second close from being started.
        if (closing_ && !closed_) {
            closed_ = true;
            auto self = this->shared_from_this();
            websocket::close_reason why(websocket::close_code::policy_error, closeReason_);
            if (closeReason_ == "ServerShutdown") why.code = websocket::close_code::going_away;
            ws_.async_close(why, [self](beast::error_code) {});
        }
        return;
    }
    writing_ = true;
    ws_.text(true);
    auto self = this->shared_from_this();
    // asio::buffer refers to the string without copying it, so the front is popped in the
    // completion handler, not here. Adding to the end of a deque leaves it in place.
    ws_.async_write(asio::buffer(outbox_.front()), [self](beast::error_code ec, std::size_t) {
        if (ec) {
            self->outbox_.clear();
            self->writing_ = false;
            self->closed_ = true;
            return;
        }
        self->outbox_.pop_front();
        self->writeNext();
    });
}

template <class Stream>
void ChatSession<Stream>::disconnect(std::string reason) {
    auto self = this->shared_from_this();
    asio::dispatch(ws_.get_executor(), [self, reason = std::move(reason)]() mutable {
        // The first reason wins; later calls do nothing. The notice is pushed directly, past the
        // queue limit in sendNow(), and behind frames already waiting. If a write is under way,
        // its handler carries on to the notice and then the close.
        if (self->closing_ || self->closed_) return;
        self->outbox_.push_back(json{{"op", "disconnect"}, {"reason", reason}}.dump());
        self->closing_ = true;
        self->closeReason_ = std::move(reason);
        if (!self->writing_) self->writeNext();
    });
}

template <class Stream>
void ChatSession<Stream>::finish() {
    closed_ = true;
    if (joined_) {
        // Cleared before the call so that leave() runs at most once. A connection that never
        // authenticated was not joined and skips it.
        joined_ = false;
        service_.leave(std::static_pointer_cast<ChatPeer>(this->shared_from_this()));
    }
}

// The template bodies are in this source file, so other files can link only against the stream
// types instantiated here; a new one needs its own line.
template class ChatSession<PlainStream>;
template class ChatSession<TlsStream>;

}  // namespace bs::server::chat
