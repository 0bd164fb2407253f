#pragma once
// breakshot-server as a library: the backend, chat and room services behind
// one listener, runnable in-process (the game embeds it) or as the program.

#include <cstdint>
#include <memory>
#include <string>

#include "server/core/settings.h"

namespace bs::server {

class Backend;

class Server {
public:
    Server();
    ~Server();  ///< stops the server if it runs
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    struct StartResult {
        std::uint16_t port = 0;  ///< bound port, 0 on failure
        std::string error;       ///< why it failed
    };
    /// Opens storage, binds, and starts `settings.threads` I/O threads.
    /// Returns once the port accepts connections. Not thread-safe with stop().
    StartResult start(const Settings& settings);
    /// Closes every connection and joins the threads. Idempotent.
    void stop();
    bool running() const;

    /// "http://HOST:PORT" (or https) of the running server.
    std::string url() const;
    /// The backend, for installing the social and wallet checks before start()
    /// returns traffic; valid while running.
    Backend* backend();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bs::server
