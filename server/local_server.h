#pragma once
// The game's own server: when no server is configured, the client starts
// breakshot-server in-process on 127.0.0.1:7350, or joins the one another
// window already runs there, so two windows on one machine can play.

#include <filesystem>
#include <string>

#include "server/core/settings.h"
#include "server/server.h"

namespace bs::server {

class LocalServer {
public:
    struct Result {
        std::string url;       ///< "http://127.0.0.1:7350" on success
        bool embedded = false; ///< true: this process runs it; false: joined another
        std::string error;     ///< set when neither worked
    };

    /// Starts on `settings` (listen address, data dir), or joins a server that
    /// already answers GET /healthz on that address. Main thread; blocks for
    /// at most about a second.
    Result startOrJoin(const Settings& settings);
    /// Stops the embedded server, if this process runs one.
    void stop() { server_.stop(); }

    /// $XDG_DATA_HOME/breakshot/server, else ~/.local/share/breakshot/server.
    static std::filesystem::path defaultDataDir();

private:
    Server server_;
};

}  // namespace bs::server
