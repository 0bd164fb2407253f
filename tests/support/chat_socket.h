#pragma once
// A bare chat-service connection for tests and benchmarks: JSON text frames
// over a WebSocket, read by a thread of its own into a queue the caller
// waits on. Say what to send; look at exactly what came.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace bs::test {

class ChatSocket {
public:
    using Json = nlohmann::json;
    using Clock = std::chrono::steady_clock;

    /// Connects to ws://127.0.0.1:`port`/chat; check open().
    explicit ChatSocket(std::uint16_t port) : ws_(io_) {
        boost::beast::error_code ec;
        ws_.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
        if (!ec) ws_.handshake("127.0.0.1", "/chat", ec);
        open_ = !ec;
        if (!open_) return;
        ws_.text(true);
        read();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ChatSocket() {
        boost::asio::post(io_, [this] {
            boost::beast::error_code ec;
            ws_.next_layer().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
            ws_.next_layer().socket().close(ec);
        });
        if (thread_.joinable()) thread_.join();
    }
    ChatSocket(const ChatSocket&) = delete;
    ChatSocket& operator=(const ChatSocket&) = delete;

    bool open() const { return open_; }

    /// Queues one frame (any thread).
    void send(const Json& frame) {
        boost::asio::post(io_, [this, text = frame.dump()]() mutable {
            out_.push_back(std::move(text));
            if (out_.size() == 1) write();
        });
    }
    /// Sends auth and waits for "connected".
    bool auth(const std::string& user, const std::string& token) {
        send({{"op", "auth"}, {"username", user}, {"token", token}});
        return next([](const Json& f) { return f.value("op", "") == "connected"; }).is_object();
    }
    /// The first frame received (and not yet taken) that `pred` accepts;
    /// null after `limit`. Frames before it stay queued.
    Json next(const std::function<bool(const Json&)>& pred,
              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        auto until = Clock::now() + limit;
        for (;;) {
            for (auto it = in_.begin(); it != in_.end(); ++it) {
                if (pred(it->first)) {
                    Json f = std::move(it->first);
                    arrivedAt_ = it->second;
                    in_.erase(it);
                    return f;
                }
            }
            if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
                for (auto it = in_.begin(); it != in_.end(); ++it)
                    if (pred(it->first)) {
                        Json f = std::move(it->first);
                        arrivedAt_ = it->second;
                        in_.erase(it);
                        return f;
                    }
                return nullptr;
            }
        }
    }
    /// When the frame that next() returned last was read off the socket.
    Clock::time_point arrivedAt() const { return arrivedAt_; }
    /// True once the server closed the connection.
    bool closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    void read() {
        ws_.async_read(buffer_, [this](boost::beast::error_code ec, std::size_t) {
            auto at = Clock::now();
            std::lock_guard lock(mutex_);
            if (ec) {
                closed_ = true;
                cv_.notify_all();
                return;
            }
            in_.emplace_back(Json::parse(boost::beast::buffers_to_string(buffer_.data()), nullptr, false), at);
            buffer_.consume(buffer_.size());
            cv_.notify_all();
            read();
        });
    }
    void write() {
        ws_.async_write(boost::asio::buffer(out_.front()), [this](boost::beast::error_code ec, std::size_t) {
            out_.pop_front();
            if (!ec && !out_.empty()) write();
        });
    }

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> out_;
    std::thread thread_;
    bool open_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::pair<Json, Clock::time_point>> in_;
    Clock::time_point arrivedAt_{};
    bool closed_ = false;
};

}  // namespace bs::test
