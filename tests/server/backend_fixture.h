#pragma once
// A real breakshot-server, a real HTTP client and helpers that wait for one
// backend call the way the game's frame loop would.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_client.h"
#include "platform/services/backend_client.h"
#include "tests/support/main_loop_pump.h"
#include "tests/support/server_process.h"

namespace bs::test {

/// Result of one awaited call: exactly one of value/error is set when done.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::optional<services::BackendError> error;
    std::string errorText() const { return error ? error->error : std::string(); }
};

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override { startServer({}); }

    void startServer(std::vector<std::string> extraArgs) {
        ServerProcess::Options o;
        o.extraArgs = std::move(extraArgs);
        server = std::make_unique<ServerProcess>(o);
        ASSERT_TRUE(server->start()) << server->log();
        http = std::make_unique<net::HttpClient>(queue);
    }

    std::unique_ptr<services::BackendClient> newClient() {
        auto c = std::make_unique<services::BackendClient>(*http, server->url());
        c->setTitleId("BREAKSHOT");
        return c;
    }

    /// Runs `start(ok, err)` and pumps the main queue until it answers.
    template <class T, class Start>
    Outcome<T> await(Start start) {
        Outcome<T> o;
        start([&o](T v) { o.value = std::move(v), o.done = true; },
              [&o](const services::BackendError& e) { o.error = e, o.done = true; });
        EXPECT_TRUE(MainLoopPump::runUntil(queue, [&] { return o.done; }));
        return o;
    }

    /// For calls whose success carries nothing.
    template <class Start>
    Outcome<bool> awaitVoid(Start start) {
        return await<bool>([&](auto ok, auto err) { start([ok] { ok(true); }, err); });
    }

    /// Creates a custom-id account and signs `client` in to it.
    std::string signUp(services::BackendClient& client, const std::string& customId,
                       const std::string& secret) {
        auto r = await<services::LoginResult>([&](auto ok, auto err) {
            client.loginWithCustomId(customId, true, secret, ok, err);
        });
        EXPECT_TRUE(r.value) << r.errorText();
        return r.value ? r.value->playerId : std::string();
    }

    MainThreadQueue queue;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<net::HttpClient> http;
};

}  // namespace bs::test
