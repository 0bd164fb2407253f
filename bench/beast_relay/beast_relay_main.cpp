// breakshot-beast-relay --framing beast|own [--listen 127.0.0.1:0]
//
// A bare two-player relay with just enough of the room protocol for
// `breakshot-load --rooms` (Hello, JoinOrCreateRoom, JoinRoom, RaiseEvent,
// Ack), run on one thread, to compare two WebSocket layers on the same load:
//   beast  Boost.Beast's websocket::stream: one async_read per message, one
//          async_write per frame from a queue;
//   own    what the room service does: the Beast handshake, then
//          WsFrameParser over one held read per socket, and every queued
//          frame written with one gathered write.
// The relay around them is the same and does far less than the room service
// (no seats, replay, rate limits, referees or metrics), so the figures
// compare the framing layers, not the services. It checks no token: it only
// listens on loopback, and refuses any other address.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <CLI/CLI.hpp>

#include "protocol/room_frame_codec.h"
#include "protocol/room_messages.h"
#include "server/core/ws_frame_parser.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace bs;
using protocol::RoomFrameCodec;
using protocol::RoomMessages;
using protocol::RoomOp;

namespace {

// Both framings get the same message limit, so that neither is favoured.
constexpr std::size_t kMaxMessage = 8 * 1024;
constexpr std::size_t kReadChunk = 4096;

class Peer;

// A player's seat index is its actor number minus one, and a free seat is null. The pointer shares
// ownership of the peer, so a seated peer lives until leave() clears the seat.
struct Room {
    std::shared_ptr<Peer> seat[2];
};
// Has no lock: every handler runs on the one thread in io.run().
std::unordered_map<std::string, Room> rooms;

/// The room protocol of one socket; the framing below it is the subclass's.
class Peer : public std::enable_shared_from_this<Peer> {
public:
    virtual ~Peer() = default;
    // Takes one whole encoded frame and sends it after those already queued. After close() the
    // frame is dropped.
    virtual void write(std::string frame) = 0;
    // May be called more than once, also from inside onMessage or write; only the first call has
    // an effect.
    virtual void close() = 0;

    // Sequenced operations take the next number, starting at 1, and the others carry 0 without
    // using one up. Each frame also carries inSeq_, the last number received from this client.
    void send(RoomOp op, std::string_view payload) {
        std::uint32_t seq = protocol::isSequenced(op) ? ++outSeq_ : 0;
        write(RoomFrameCodec::encode(op, seq, inSeq_, payload));
    }

    /// One whole binary message from the client.
    void onMessage(std::string_view bytes) {
        auto r = RoomFrameCodec::decode(bytes);
        if (!r.ok()) return close();
        const auto& f = r.frame;
        // A zero marks a frame outside the sequence and must not overwrite the last number
        // received.
        if (f.seq) inSeq_ = f.seq;
        switch (f.op) {
            case RoomOp::Hello: {
                protocol::HelloMsg h;
                if (!RoomMessages::decode(f.payload, h)) return close();
                send(RoomOp::Connected, RoomMessages::encode(protocol::ConnectedMsg{h.username, "-", 0}));
                break;
            }
            // The two operations differ only in the message that holds the name. Both look the
            // room up with operator[], so a JoinRoom for an unknown name makes the room as well.
            case RoomOp::JoinOrCreateRoom:
            case RoomOp::JoinRoom: {
                std::string name;
                if (f.op == RoomOp::JoinRoom) {
                    protocol::JoinRoomMsg m;
                    if (!RoomMessages::decode(f.payload, m)) return close();
                    name = m.name;
                } else {
                    protocol::CreateRoomMsg m;
                    if (!RoomMessages::decode(f.payload, m)) return close();
                    name = m.name;
                }
                auto& room = rooms[name];
                // The first player gets seat 0 and the second seat 1. If the first has left, the
                // next to come takes seat 0 again, and so is actor 1 and is sent CreatedRoom too.
                int at = room.seat[0] ? 1 : 0;
                // A third player finds seat 1 taken and is disconnected, as is a peer that already
                // sits in a room.
                if (room.seat[at] || !room_.empty()) return close();
                room.seat[at] = shared_from_this();
                room_ = name;
                actor_ = static_cast<std::uint32_t>(at + 1);
                protocol::RoomInfoMsg info;
                info.name = name;
                info.maxPlayers = 2;
                info.ownActorNr = actor_;
                if (at == 0) send(RoomOp::CreatedRoom, RoomMessages::encode(info));
                send(RoomOp::JoinedRoom, RoomMessages::encode(info));
                if (auto other = room.seat[1 - at]) {
                    protocol::PlayerEnteredMsg e;
                    e.player = {actor_, "", ""};
                    other->send(RoomOp::PlayerEntered, RoomMessages::encode(e));
                }
                break;
            }
            case RoomOp::RaiseEvent: {
                // The first payload byte is the event code, so an empty payload has nothing to
                // relay. This and an event from outside a room are ignored without closing the
                // socket.
                if (f.payload.empty() || room_.empty()) break;
                auto& room = rooms[room_];
                // Actor 1 sends to seat 1 and actor 2 to seat 0. The copied pointer matters: a
                // failed write can close the other peer inside send(), which clears its seat, and
                // the copy keeps the object alive until send() returns.
                auto other = room.seat[actor_ == 1 ? 1 : 0];
                if (other)
                    other->send(RoomOp::Event,
                                RoomMessages::encodeEvent(actor_, static_cast<std::uint8_t>(f.payload[0]),
                                                          f.payload.substr(1)));
                break;
            }
            default:
                break;  // acks and the rest
        }
    }

protected:
    // Gives up the seat and drops the room once both seats are free. Clearing room_ makes a second
    // call do nothing.
    void leave() {
        if (room_.empty()) return;
        auto it = rooms.find(room_);
        if (it != rooms.end()) {
            it->second.seat[actor_ - 1].reset();
            if (!it->second.seat[0] && !it->second.seat[1]) rooms.erase(it);
        }
        room_.clear();
    }

private:
    std::string room_;
    std::uint32_t actor_ = 0;
    std::uint32_t outSeq_ = 0, inSeq_ = 0;
};

// ---------------------------------------------------------------- Beast

class BeastPeer final : public Peer {
public:
    explicit BeastPeer(tcp::socket s) : ws_(std::move(s)) {}

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object. From here on the handler of each pending operation holds such a pointer and
    // keeps the peer alive.
    void start() {
        ws_.binary(true);
        // Each message goes out as a single frame, as it does in the own framing.
        ws_.auto_fragment(false);
        ws_.read_message_max(kMaxMessage);
        // Beast's suggested server settings put a time limit on the handshake and on idle
        // connections, and ping a quiet client.
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.async_accept([self = me()](beast::error_code ec) {
            if (ec) return self->close();
            self->readNext();
        });
    }

    // Beast allows one async_write at a time on a stream, so a frame that arrives during a write
    // waits in the queue until the handler fetches it.
    void write(std::string frame) override {
        if (dead_) return;
        queue_.push_back(std::move(frame));
        if (!writing_) writeNext();
    }

    void close() override {
        if (dead_) return;
        // Set before anything else, so that calls made on the way and the handlers of cancelled
        // operations return at once.
        dead_ = true;
        leave();
        beast::error_code ignored;
        // Closes the TCP socket without a WebSocket closing handshake. Pending reads and writes
        // then complete with an error.
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    std::shared_ptr<BeastPeer> me() { return std::static_pointer_cast<BeastPeer>(shared_from_this()); }

    void readNext() {
        ws_.async_read(buffer_, [self = me()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            auto d = self->buffer_.cdata();
            self->onMessage({static_cast<const char*>(d.data()), d.size()});
            // Only now, because the view given to onMessage points into this buffer.
            self->buffer_.consume(self->buffer_.size());
            // onMessage may have closed the peer, and then no new read may start.
            if (!self->dead_) self->readNext();
        });
    }

    void writeNext() {
        if (queue_.empty() || dead_) {
            writing_ = false;
            return;
        }
        writing_ = true;
        // The buffer only points at the front string, so that stays in the queue until the handler
        // runs. Adding to the back of a deque does not move it.
        ws_.async_write(asio::buffer(queue_.front()), [self = me()](beast::error_code ec, std::size_t) {
            self->queue_.pop_front();
            if (ec) return self->close();
            self->writeNext();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool dead_ = false;
};

// ---------------------------------------------------------------- own framing

class OwnPeer final : public Peer {
public:
    explicit OwnPeer(tcp::socket s) : socket_(std::move(s)), parser_(server::WsRole::Server, kMaxMessage) {}

    void start() {
        // Beast does only the handshake here, on a stream that borrows socket_. The handler's copy
        // of the pointer keeps the stream alive until then; afterwards it goes and the socket
        // stays.
        auto ws = std::make_shared<websocket::stream<tcp::socket&>>(socket_);
        ws->async_accept([self = me(), ws](beast::error_code ec) {
            if (ec) return self->close();
            beast::error_code ignored;
            // Lets write_some in writeNext() return would_block when the socket's send buffer is
            // full, instead of blocking the thread that serves all peers.
            self->socket_.non_blocking(true, ignored);
            self->readNext();
        });
    }

    // With no write pending the frame is tried at once. Otherwise it joins the queue, and all that
    // gathers there goes out together in the next batch.
    void write(std::string frame) override {
        if (dead_) return;
        queue_.push_back(std::move(frame));
        if (!writing_) writeNext();
    }

    void close() override {
        if (dead_) return;
        dead_ = true;
        leave();
        beast::error_code ignored;
        socket_.close(ignored);
    }

private:
    std::shared_ptr<OwnPeer> me() { return std::static_pointer_cast<OwnPeer>(shared_from_this()); }

    // The read goes straight into space inside the parser: prepare() provides it and commit() says
    // how many bytes arrived.
    void readNext() {
        auto room = parser_.prepare(kReadChunk);
        socket_.async_read_some(asio::buffer(room.data(), room.size()),
                                [self = me()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->close();
                                    self->parser_.commit(n);
                                    // One read can bring several messages or only part of one, so
                                    // events are taken until the parser needs more bytes.
                                    for (;;) {
                                        auto e = self->parser_.next();
                                        using Kind = server::WsEvent::Kind;
                                        if (e.kind == Kind::NeedMore) break;
                                        // Binary messages go to the room protocol, and pings and
                                        // pongs are passed over. Any other event, a text message
                                        // among them, ends the connection.
                                        if (e.kind == Kind::Message && e.binary) self->onMessage(e.payload);
                                        else if (e.kind != Kind::Ping && e.kind != Kind::Pong) return self->close();
                                        if (self->dead_) return;
                                    }
                                    self->readNext();
                                });
    }

    // Takes up to 64 queued frames and hands them to the kernel in one call, as a header and a
    // body buffer each, so at most 128 buffers. It must not run while an async_write is pending,
    // because it reuses the headers and lists; writing_ sees to that.
    void writeNext() {
        if (dead_) return;
        buffers_.clear();
        inFlight_.clear();
        std::size_t n = 0;
        while (!queue_.empty() && n < headers_.size()) {
            inFlight_.push_back(std::move(queue_.front()));
            queue_.pop_front();
            auto& f = inFlight_.back();
            auto* h = headers_[n].data();
            h[0] = 0x82;  // final binary frame
            std::size_t hl = 2;
            // A server does not mask its frames, so the header is just two bytes, or four from 126
            // bytes up. The long form has the marker 126 and the size with its high byte first:
            // 300 bytes give 126, 1, 44. Two size bytes allow at most 65535.
            if (f.size() < 126) {
                h[1] = static_cast<std::uint8_t>(f.size());
            } else {
                h[1] = 126;
                h[2] = static_cast<std::uint8_t>(f.size() >> 8);
                h[3] = static_cast<std::uint8_t>(f.size() & 0xff);
                hl = 4;
            }
            buffers_.emplace_back(h, hl);
            buffers_.emplace_back(asio::buffer(f));
            ++n;
        }
        if (buffers_.empty()) {
            writing_ = false;
            return;
        }
        writing_ = true;
        beast::error_code ec;
        std::size_t total = asio::buffer_size(buffers_);
        std::size_t done = socket_.write_some(buffers_, ec);
        // A full send buffer is no failure here: it counts as nothing sent, and the whole batch
        // goes to async_write.
        if (ec == asio::error::would_block || ec == asio::error::try_again) ec = {}, done = 0;
        if (ec) return close();
        // All went out without waiting, so the next batch follows directly; an empty queue ends
        // the chain and clears writing_.
        if (done == total) return writeNext();
        // The kernel took part: drop what went and wait for the rest.
        std::size_t i = 0;
        while (done >= buffers_[i].size()) done -= buffers_[i++].size();
        // With buffers of 2, 10, 2 and 20 bytes and 15 sent, the loop passes three buffers and
        // leaves done at 1. Those three are dropped and the last one starts a byte later, with 19
        // to go. Since done is below the total, the loop stops before the end.
        buffers_.erase(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(i));
        buffers_.front() += done;
        // writing_ stays true until the handler runs, so frames written meanwhile only queue up.
        asio::async_write(socket_, buffers_, [self = me()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->writeNext();
        });
    }

    tcp::socket socket_;
    server::WsFrameParser parser_;
    std::deque<std::string> queue_;
    std::vector<std::string> inFlight_;
    std::vector<asio::const_buffer> buffers_;
    // Header space for one batch, which also sets the batch size. The buffers point into it, so it
    // stays untouched while a write is pending.
    std::array<std::array<std::uint8_t, 4>, 64> headers_{};
    bool writing_ = false;
    bool dead_ = false;
};

// Accepts one connection and then calls itself for the next, also after a failed accept; only a
// closed acceptor ends the chain. The acceptor is held by reference and has to outlive io.run().
void acceptNext(tcp::acceptor& acceptor, bool beastFraming) {
    acceptor.async_accept([&acceptor, beastFraming](beast::error_code ec, tcp::socket s) {
        if (!acceptor.is_open()) return;
        if (!ec) {
            beast::error_code ignored;
            s.set_option(tcp::no_delay(true), ignored);
            // The temporary pointer is gone after this statement; the peer lives on through the
            // one its accept handler captured.
            if (beastFraming) std::make_shared<BeastPeer>(std::move(s))->start();
            else std::make_shared<OwnPeer>(std::move(s))->start();
        }
        acceptNext(acceptor, beastFraming);
    });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("breakshot-beast-relay: a bare two-player relay for comparing WebSocket layers "
                 "under breakshot-load --rooms",
                 "breakshot-beast-relay");
    std::string framing = "beast";
    std::string listen = "127.0.0.1:0";
    app.add_option("--framing", framing, "beast (websocket::stream) or own (WsFrameParser)")
        ->check(CLI::IsMember({"beast", "own"}));
    app.add_option("--listen", listen, "loopback HOST:PORT (default 127.0.0.1:0)");
    CLI11_PARSE(app, argc, argv);

    auto colon = listen.rfind(':');
    beast::error_code ec;
    auto address = asio::ip::make_address(listen.substr(0, colon), ec);
    if (ec || colon == std::string::npos || !address.is_loopback()) {
        std::fprintf(stderr, "breakshot-beast-relay: --listen wants a loopback HOST:PORT\n");
        return 2;
    }
    asio::io_context io(1);
    // Port 0 lets the system choose a free port, which is why the line printed below asks the
    // acceptor for the real one.
    tcp::acceptor acceptor(io, {address, static_cast<unsigned short>(std::atoi(listen.c_str() + colon + 1))});
    acceptNext(acceptor, framing == "beast");
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) { io.stop(); });
    std::printf("listening on http://%s:%u\n", address.to_string().c_str(),
                static_cast<unsigned>(acceptor.local_endpoint().port()));
    // Output to a pipe is buffered, so without the flush a program waiting for the address would
    // not see it while the relay runs.
    std::fflush(stdout);
    io.run();
    return 0;
}
