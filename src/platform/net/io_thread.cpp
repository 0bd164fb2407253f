#include "platform/net/io_thread.h"

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

namespace bs::net {

IoThread::IoThread(MainThreadQueue& mainQueue) : mainQueue_(mainQueue) {
    work_.emplace(io_.get_executor());
    thread_ = std::thread([this] {
        for (;;) {
            try {
                io_.run();
                return;
            } catch (const std::exception& e) {
                // A handler that throws must not take the whole client down;
                // log it and keep serving the other connections.
                spdlog::error("io thread: handler threw: {}", e.what());
            }
        }
    });
}

IoThread::~IoThread() { stop(); }

void IoThread::postToIo(std::function<void()> task) {
    boost::asio::post(io_, std::move(task));
}

void IoThread::stop() {
    if (!thread_.joinable()) return;
    work_.reset();
    io_.stop();
    if (onIoThread()) {
        // Stopping from a handler: the thread cannot join itself.
        thread_.detach();
        return;
    }
    thread_.join();
}

}  // namespace bs::net
