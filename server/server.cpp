/*
 * Runs the whole server: start() builds storage, services and thread pools, opens the listener and
 * launches the I/O threads, and stop() takes them down in a fixed order. A plain HTTP request goes
 * through serveHttp, which picks a handler by path, hands blocking work to a pool, then counts,
 * times and logs the answer. Upgrades on /chat and, when built in, /rooms go straight to their
 * service. Requests that hash passwords share one counter, which turns newcomers away once
 * hashQueue of them are in progress. Handlers hold plain pointers into Impl, so threads must
 * finish before it is taken apart.
 */
#include "server/server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/backend.h"
#include "server/chat/chat_service.h"
#include "server/core/listener.h"
#include "server/core/log_text.h"
#include "server/core/server_context.h"
#include "server/social/social_provider.h"
#include "server/store/sqlite_store.h"
#if defined(BS_HAVE_POSTGRESQL)
#include "server/store/pg_store.h"
#endif
#include "server/wallet/wallet_service.h"
#include "server/wallet/wallet_token_check.h"
#if BS_WITH_ROOMS
#include "server/rooms/room_service.h"
#endif
#if defined(BS_HAVE_REDIS)
#include "server/cluster/cluster_node.h"
#endif

namespace bs::server {

namespace asio = boost::asio;

// Everything that belongs to one run of the server. It lives on the heap and never moves, because
// the route handlers and the purge timer keep its address. If start() gives up half-way, the
// members are destroyed in reverse order of declaration, so the store goes after the services and
// pools declared below it.
struct Server::Impl {
    Settings settings;
    Catalogue catalogue;
    Metrics metrics;
    std::unique_ptr<Store> store;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<ServerContext> ctx;
    std::unique_ptr<asio::thread_pool> workers;
    /// Password hashing only, so a flood of sign-ins queues here and nowhere else.
    std::unique_ptr<asio::thread_pool> hashers;
    std::atomic<std::size_t> hashing{0};  ///< requests running or waiting on `hashers`
    std::unique_ptr<Backend> backend;
    std::unique_ptr<chat::ChatService> chat;
    std::unique_ptr<wallet::WalletService> walletService;
    std::shared_ptr<social::SocialProvider> social;
#if BS_WITH_ROOMS
    std::unique_ptr<rooms::RoomService> rooms;
#endif
#if defined(BS_HAVE_REDIS)
    std::shared_ptr<cluster::ClusterNode> cluster;  ///< set with --redis
#endif
    Routes routes;
    std::unique_ptr<Listener> listener;
    std::unique_ptr<asio::steady_timer> purgeTimer;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    std::string selfUrl;  ///< the listener's own address, for answers that name it
    // Set as start() finishes and cleared at the end of stop(), which does nothing while it is
    // false.
    bool running = false;

    asio::awaitable<HttpResponse> serveHttp(HttpRequest req, asio::ip::address peer);
    /// With --redis: makes this node one of the cluster; the reason on failure.
    std::string joinCluster();
    asio::awaitable<HttpResponse> serveSocial(HttpRequest req, asio::ip::address peer,
                                              std::string path, std::string& op);
    void schedulePurge();
};

namespace {

// A retryAfter of 0 sends no Retry-After header. prepare_payload comes last because it derives the
// content length from the finished body.
HttpResponse jsonResponse(int status, unsigned version, std::string body, int retryAfter = 0) {
    HttpResponse res{static_cast<http::status>(status), version};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    if (retryAfter > 0) res.set(http::field::retry_after, std::to_string(retryAfter));
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

// Both strings go into the JSON without escaping, so pass only fixed text that has no quotes,
// backslashes or control characters.
std::string errorBody(const char* error, const char* message) {
    return std::string("{\"error\":\"") + error + "\",\"errorMessage\":\"" + message + "\"}";
}

// A plain function rather than a lambda: g++ 12 mishandles captures of
// coroutine lambdas.
asio::awaitable<social::SocialReply> runSocial(social::SocialProvider* provider, std::string method,
                                              std::string path, std::string query,
                                              std::string auth, std::string contentType,
                                              std::string body, std::string origin,
                                              std::string peer) {
    // handle() blocks, and it does so on the pool thread whose executor the coroutine was spawned
    // on. The strings are parameters by value, so the coroutine frame owns them and nothing
    // depends on the request staying alive.
    co_return provider->handle(method, path, query, auth, contentType, body, origin, peer);
}

/// "http://HOST" for the picture addresses of social answers, from the
/// request's Host when it looks like a host name (it is the client's own
/// text), else the listener's own address.
std::string requestOrigin(const HttpRequest& req, const std::string& fallback, bool tls) {
    std::string host(req[http::field::host]);
    bool sane = !host.empty() && host.size() <= 255;
    // The loop variable is an unsigned char because std::isalnum is undefined for negative values,
    // which bytes above 127 would be as plain char. "play.local:8080" and "[::1]:8080" pass; a
    // slash, space, quote or @ anywhere selects the fallback.
    for (unsigned char ch : host)
        sane = sane && (std::isalnum(ch) || ch == '.' || ch == '-' || ch == ':' || ch == '[' || ch == ']');
    if (!sane) return fallback;
    return std::string(tls ? "https://" : "http://") + host;
}

asio::awaitable<BackendReply> runBackend(Backend* backend, std::string op, std::string auth,
                                         std::string body, std::string peer) {
    co_return backend->handle(op, auth, body, peer);
}

asio::awaitable<wallet::WalletReply> runWallet(wallet::WalletService* wallet, std::string method,
                                               std::string path, std::string body,
                                               std::string peer) {
    co_return wallet->handle(method, path, body, peer);
}

/// Counts one request on the password queue for as long as it lives.
class HashTicket {
public:
    // Does not add to the count: the caller has already done so with the fetch_add of its limit
    // check. Making a ticket without that step would drive the count below zero, and an unsigned
    // count would wrap to a huge value and refuse everyone.
    explicit HashTicket(std::atomic<std::size_t>& count) : count_(count) {}
    // A copy would give the same slot back twice.
    HashTicket(const HashTicket&) = delete;
    HashTicket& operator=(const HashTicket&) = delete;
    // Runs on a normal return, on an exception from the handler, and when a suspended coroutine is
    // destroyed with the io_context. In that last case the counter still exists, because stop()
    // releases Impl last.
    ~HashTicket() { count_.fetch_sub(1, std::memory_order_relaxed); }

private:
    std::atomic<std::size_t>& count_;
};

}  // namespace

// Each branch fills `res` and `op` and then falls out to the shared metrics and log code at the
// end, so a new route should do the same rather than return early. `op` becomes a metric label and
// must come from a limited set of names, never straight from the client's path.
asio::awaitable<HttpResponse> Server::Impl::serveHttp(HttpRequest req, asio::ip::address peer) {
    auto started = std::chrono::steady_clock::now();
    std::string target(req.target());
    std::string path = target.substr(0, target.find('?'));
    std::string op = "other";
    HttpResponse res;

    // Path and method must both match, so a POST to /healthz is not answered here but tried
    // against the branches below.
    if (path == "/healthz" && req.method() == http::verb::get) {
        op = "healthz";
        res = HttpResponse{http::status::ok, req.version()};
        res.set(http::field::content_type, "text/plain");
        res.body() = "ok\n";
        res.prepare_payload();
    } else if (path == "/metrics" && req.method() == http::verb::get) {
        op = "metrics";
        res = HttpResponse{http::status::ok, req.version()};
        res.set(http::field::content_type, "text/plain; version=0.0.4");
        res.body() = metrics.render();
        res.prepare_payload();
    } else if (path.rfind("/api/", 0) == 0) {
        std::string name = path.substr(5);
        // Anyone can invent a name: only the operations we have become metric labels.
        op = Backend::isOperation(name) ? name : "unknown";
        if (req.method() != http::verb::post) {
            res = jsonResponse(405, req.version(),
                               errorBody("MethodNotAllowed", "backend operations are POST requests"));
        } else if (Backend::hashesPassword(name) &&
                   hashing.fetch_add(1, std::memory_order_relaxed) >= settings.hashQueue) {
            // fetch_add returns the value before the addition, so with a hashQueue of 2 the first
            // two requests see 0 and 1 and go on, while a third sees 2 and is refused. It has no
            // ticket yet, so it must undo its own addition here. Relaxed ordering is enough
            // because the counter protects no other data.
            hashing.fetch_sub(1, std::memory_order_relaxed);
            res = jsonResponse(429, req.version(),
                               errorBody("ServerBusy",
                                         "too many sign-ins are being checked; try again in a moment"),
                               1);
        } else {
            // Storage and password hashing block, so they run off the I/O
            // threads: hashing on its own pool, the rest on the workers. The
            // answer comes back to this connection's strand.
            bool hashes = Backend::hashesPassword(name);
            // Empty for operations that do not hash. Otherwise it lives in the coroutine frame
            // across the co_await, so the slot stays taken while the job waits in the pool queue
            // as well as while it runs.
            std::optional<HashTicket> ticket;
            if (hashes) ticket.emplace(hashing);  // taken by the check above
            std::string auth(req[http::field::authorization]);
            std::string body = std::move(req.body());
            Backend* b = backend.get();
            auto& pool = hashes ? *hashers : *workers;
            BackendReply reply = co_await asio::co_spawn(
                pool.get_executor(),
                runBackend(b, name, std::move(auth), std::move(body), peer.to_string()),
                asio::use_awaitable);
            res = jsonResponse(reply.status, req.version(), std::move(reply.body),
                               reply.retryAfterSeconds);
        }
    } else if (wallet::WalletService::owns(path)) {
        op = wallet::WalletService::operationName(path);
        std::string method(req.method_string());
        bool hashes = wallet::WalletService::hashesPassword(method, path);
        // The && keeps requests that do not hash from touching the counter. It is the same counter
        // as for backend and social sign-ins, so hashQueue limits the three together.
        if (hashes && hashing.fetch_add(1, std::memory_order_relaxed) >= settings.hashQueue) {
            hashing.fetch_sub(1, std::memory_order_relaxed);
            // Wallet clients get the refusal as status and msg fields, not in the error and
            // errorMessage form used for /api/.
            res = jsonResponse(429, req.version(),
                               R"({"status":false,"msg":"too many logins are being checked; try again in a moment"})",
                               1);
        } else {
            // Like the backend: hashing on its own pool, storage on the workers.
            std::optional<HashTicket> ticket;
            if (hashes) ticket.emplace(hashing);
            auto& pool = hashes ? *hashers : *workers;
            wallet::WalletReply reply = co_await asio::co_spawn(
                pool.get_executor(),
                runWallet(walletService.get(), std::move(method), path, std::move(req.body()),
                          peer.to_string()),
                asio::use_awaitable);
            res = jsonResponse(reply.status, req.version(), std::move(reply.body));
        }
    } else if (path.rfind("/social/", 0) == 0) {
        // `op` is passed by reference and filled in by the callee. That works because this frame
        // stays alive, suspended, until serveSocial finishes.
        res = co_await serveSocial(std::move(req), peer, path, op);
    } else {
        res = jsonResponse(404, req.version(), errorBody("NotFound", "no such path"));
    }

    // Measured from the start of this function, so time spent queued for a pool counts along with
    // the work itself.
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    unsigned code = res.result_int();
    metrics.counter("bs_http_requests_total{op=\"" + op + "\",code=\"" + std::to_string(code) + "\"}")
        .inc();
    metrics.histogram("bs_http_request_seconds{op=\"" + op + "\"}").observe(seconds);
    // Paths only: query strings, headers and bodies may carry secrets, and
    // so does a wallet path (its token segment).
    std::string shown = wallet::WalletService::owns(path) ? wallet::WalletService::redactedPath(path)
                                                          : path;
    spdlog::info("{} {} {} {:.2f}ms", logText(std::string(req.method_string()), 16), logText(shown), code,
                 seconds * 1e3);
    co_return res;
}

// Does for /social/ what the other branches do inline, and leaves counting and logging to
// serveHttp. The refusal below returns before a ticket exists, so it gives its slot back by hand.
asio::awaitable<HttpResponse> Server::Impl::serveSocial(HttpRequest req, asio::ip::address peer,
                                                      std::string path, std::string& op) {
    op = std::string(social::SocialProvider::metricLabel(path));
    const bool hashes = social::SocialProvider::hashesPassword(path);
    if (hashes && hashing.fetch_add(1, std::memory_order_relaxed) >= settings.hashQueue) {
        hashing.fetch_sub(1, std::memory_order_relaxed);
        co_return jsonResponse(429, req.version(),
                               R"({"error":{"message":"too many sign-ins are being checked","type":"OAuthException","code":4}})",
                               1);
    }
    std::optional<HashTicket> ticket;
    if (hashes) ticket.emplace(hashing);
    std::string target(req.target());
    // For a target ending in "?a=1&b=2" the query is "a=1&b=2", without the question mark; a
    // target with no question mark gives an empty query.
    auto q = target.find('?');
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    auto& pool = hashes ? *hashers : *workers;
    // Only the body is moved out of the request here. C++ does not fix the order in which
    // arguments are evaluated, so requestOrigin may run after that move and must still find the
    // Host header in place.
    social::SocialReply reply = co_await asio::co_spawn(
        pool.get_executor(),
        runSocial(social.get(), std::string(req.method_string()), std::move(path), std::move(query),
                  std::string(req[http::field::authorization]), std::string(req[http::field::content_type]),
                  std::move(req.body()), requestOrigin(req, selfUrl, settings.tlsEnabled()),
                  peer.to_string()),
        asio::use_awaitable);
    HttpResponse res{static_cast<http::status>(reply.status), req.version()};
    res.set(http::field::content_type, reply.contentType);
    // Pictures may be cached for an hour; any other social answer may carry account data or tokens
    // and is never stored.
    res.set(http::field::cache_control, reply.contentType == "image/png" ? "max-age=3600" : "no-store");
    if (reply.retryAfterSeconds > 0) res.set(http::field::retry_after, std::to_string(reply.retryAfterSeconds));
    res.body() = std::move(reply.body);
    res.prepare_payload();
    co_return res;
}

#if defined(BS_HAVE_REDIS) && BS_WITH_ROOMS
// Needs the real port, the store, the chat service and the room service, so start() calls it once
// the listener is open. An empty string means success; other text becomes the start error.
std::string Server::Impl::joinCluster() {
    auto url = cluster::RedisUrl::parse(settings.redis);
    if (!url) return "--redis: cannot read the URL " + cluster::RedisUrl::redact(settings.redis);
    std::string address = settings.publicUrl;
    if (address.empty()) {
        const auto& h = settings.listenHost;
        if (h == "0.0.0.0" || h == "::" || h.empty())
            return "--redis needs --public-url when listening on every address: other nodes' players "
                   "must be told where this node's rooms are";
        std::string host = h.find(':') != std::string::npos ? "[" + h + "]" : h;
        address = std::string(settings.tlsEnabled() ? "wss://" : "ws://") + host + ":" + std::to_string(port);
    }
    cluster::ClusterNode::Options o;
    o.redis = *url;
    o.roomAddress = address + "/rooms";
    // Half the ping interval, refreshed every eighth: a dead node's players
    // are gone from Redis within half of it, and their friends hear it
    // (three missed heartbeat checks) within about nine tenths.
    auto ping = std::chrono::duration_cast<std::chrono::milliseconds>(settings.pingInterval);
    // A 10 s ping interval gives 5 s. With a 1 s interval the half would be 500 ms, so the lower
    // limit of 600 ms applies.
    o.presenceTtl = std::max(std::chrono::milliseconds(600), ping / 2);
    cluster = std::make_shared<cluster::ClusterNode>(o, *store);
    // Both services receive the node before it starts, so neither is without it once cluster
    // traffic can arrive.
    chat->setCluster(cluster);
    rooms->setCluster(cluster);
    auto error = cluster->start(*chat, rooms->registry());
    if (!error.empty()) return error;
    return "";
}
#endif

// Arms one wait of ten minutes, and the handler arms the next, so the first purge comes ten
// minutes after start.
void Server::Impl::schedulePurge() {
    purgeTimer->expires_after(std::chrono::minutes(10));
    purgeTimer->async_wait([this](boost::system::error_code ec) {
        // Cancelling the timer completes the wait with an error. Returning here is what ends the
        // chain.
        if (ec) return;
        // The database call blocks, so it runs on a worker instead of holding up an I/O thread.
        // The next wait is armed without waiting for it. `this` stays valid in the task because
        // stop() joins the workers before it releases the store.
        asio::post(*workers, [this] {
            auto now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
            auto n = store->purgeExpiredTokens(now);
            if (n) spdlog::info("purged {} expired tokens", n);
        });
        schedulePurge();
    });
}

Server::Server() = default;

Server::~Server() { stop(); }

bool Server::running() const { return impl_ && impl_->running; }

// Null before start() and after stop(). The pointer is owned by the server and must not be kept
// past stop().
Backend* Server::backend() { return impl_ ? impl_->backend.get() : nullptr; }

// Built from the configured listen host, unlike selfUrl, which names the loopback address. Empty
// when the server is not started.
std::string Server::url() const {
    if (!impl_) return "";
    const auto& host = impl_->settings.listenHost;
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(impl_->settings.tlsEnabled() ? "https://" : "http://") + h + ":" +
           std::to_string(impl_->port);
}

// Everything is built in a local Impl that reaches impl_ only on the last steps. A failure
// therefore returns with an error, destroys what was built so far and leaves the object ready for
// another start().
Server::StartResult Server::start(const Settings& settings) {
    StartResult result;
    if (running()) {
        result.error = "already running";
        return result;
    }
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
#if !defined(BS_HAVE_REDIS) || !BS_WITH_ROOMS
    // Refuses to start instead of ignoring the option, since a node that silently ran alone would
    // look like a member of the cluster.
    if (!settings.redis.empty()) {
        result.error = "this server was built without Redis support (hiredis was not found at build time); "
                       "it cannot run with --redis";
        return result;
    }
#endif
    if (!settings.database.empty()) {
#if defined(BS_HAVE_POSTGRESQL)
        impl->store = PgStore::open(settings.database, settings.databasePool);
        if (!impl->store) {
            result.error = "cannot open the database at " + PgStore::redact(settings.database);
            return result;
        }
#else
        result.error = "this server was built without PostgreSQL support";
        return result;
#endif
    } else {
        impl->store = SqliteStore::open(settings.dataDir);
        if (!impl->store) {
            result.error = "cannot open the database under " + settings.dataDir.string();
            return result;
        }
    }
    std::string catalogueError;
    impl->catalogue = Catalogue::load(settings.dataDir, catalogueError);
    if (!catalogueError.empty()) {
        result.error = "catalogue.json under " + settings.dataDir.string() + ": " + catalogueError;
        return result;
    }
    // Created before the context below, which is built from it and from the store; the services in
    // turn are built from that context.
    impl->io = std::make_unique<asio::io_context>(settings.threads);
    impl->ctx = std::make_unique<ServerContext>(ServerContext{
        *impl->io, *impl->store, impl->metrics, impl->settings, impl->catalogue});
    impl->workers = std::make_unique<asio::thread_pool>(4);
    impl->hashers = std::make_unique<asio::thread_pool>(settings.hashThreads);
    impl->backend = std::make_unique<Backend>(*impl->ctx);
    impl->chat = std::make_unique<chat::ChatService>(*impl->ctx);
    impl->walletService = std::make_unique<wallet::WalletService>(*impl->ctx);
    // A custom-id sign-in that shows a wallet token is vouched for by the wallet.
    impl->backend->setWalletVerifier(std::make_shared<wallet::WalletTokenCheck>(*impl->store));
    impl->social = std::make_shared<social::SocialProvider>(*impl->ctx);
    impl->backend->setSocialVerifier(impl->social);
    impl->backend->setSocialRequestVerifier(impl->social);

    // Stays valid after the unique_ptr is moved into impl_ below: the move changes the owner, not
    // the address of the object.
    Impl* raw = impl.get();
    impl->routes.http = [raw](HttpRequest req, asio::ip::address peer) {
        return raw->serveHttp(std::move(req), peer);
    };
    // Plain and TLS sockets are different types, so each upgrade path is registered once per type.
    // The connection slot moves on with the stream, making the service responsible for it.
    impl->routes.upgradePlain["/chat"] = [raw](PlainStream&& s, HttpRequest&& r,
                                               ConnectionSlot&& slot) {
        raw->chat->accept(std::move(s), std::move(r), std::move(slot));
    };
    impl->routes.upgradeTls["/chat"] = [raw](TlsStream&& s, HttpRequest&& r,
                                             ConnectionSlot&& slot) {
        raw->chat->accept(std::move(s), std::move(r), std::move(slot));
    };
#if BS_WITH_ROOMS
    impl->rooms = std::make_unique<rooms::RoomService>(*impl->ctx);
    impl->routes.upgradePlain["/rooms"] = [raw](PlainStream&& s, HttpRequest&& r,
                                                ConnectionSlot&& slot) {
        raw->rooms->accept(std::move(s), std::move(r), std::move(slot));
    };
    impl->routes.upgradeTls["/rooms"] = [raw](TlsStream&& s, HttpRequest&& r,
                                              ConnectionSlot&& slot) {
        raw->rooms->accept(std::move(s), std::move(r), std::move(slot));
    };
#endif

    impl->listener = std::make_unique<Listener>(*impl->ctx, impl->routes);
    auto opened = impl->listener->open();
    if (!opened.error.empty()) {
        result.error = opened.error;
        return result;
    }
    // The port the listener reports is kept, as url(), selfUrl and the cluster address are all
    // built from it.
    impl->port = opened.port;
    impl->selfUrl = std::string(settings.tlsEnabled() ? "https://" : "http://") + "127.0.0.1:" +
                    std::to_string(opened.port);
#if defined(BS_HAVE_REDIS) && BS_WITH_ROOMS
    if (!settings.redis.empty()) {
        // Sits between open() and start() of the listener: the port is known, but no I/O thread is
        // running yet, so a failure here can still abandon the start before a client is served.
        auto error = impl->joinCluster();
        if (!error.empty()) {
            result.error = error;
            return result;
        }
    }
#endif
    impl->listener->start();
    impl->purgeTimer = std::make_unique<asio::steady_timer>(*impl->io);
    // Must come before the threads. io_context::run returns as soon as nothing is pending, and
    // this timer, which is always armed again, keeps the threads in the loop until stop().
    impl->schedulePurge();
    for (int i = 0; i < settings.threads; ++i)
        impl->threads.emplace_back([io = impl->io.get()] { io->run(); });
    impl->running = true;
    impl_ = std::move(impl);
    result.port = impl_->port;
    return result;
}

// Safe to repeat: a second call, or the destructor after an explicit stop, returns at once. Do not
// call it from an I/O or pool thread, because it joins them and a thread cannot join itself.
void Server::stop() {
    if (!impl_ || !impl_->running) return;
    Impl& m = *impl_;
    // The listener goes first so that no new connections arrive while the services say goodbye.
    // The I/O threads must still be running at this point, as they are what sends those frames.
    m.listener->stop();
    m.chat->stop();
#if BS_WITH_ROOMS
    m.rooms->stop();
#endif
    asio::post(*m.io, [&m] { m.purgeTimer->cancel(); });
    // Give the goodbye frames a moment to leave before the loop stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
#if defined(BS_HAVE_REDIS)
    // After the services said goodbye, so their withdrawals reach Redis.
    if (m.cluster) m.cluster->stop();
#endif
    // Drops out of the loop without running the handlers still queued; the joins below wait only
    // for those already executing.
    m.io->stop();
    for (auto& t : m.threads) t.join();
    m.threads.clear();
    // Lets the pools finish their jobs while the services and the store still exist. Replies they
    // post to the stopped io_context are not run and are discarded with it.
    m.workers->join();
    m.hashers->join();
    // Pending handlers (and the coroutines they hold) die with the io_context,
    // before the services and storage they point at.
    m.listener.reset();
    m.purgeTimer.reset();
    m.io.reset();
#if BS_WITH_ROOMS
    m.rooms.reset();
#endif
    m.chat.reset();
    m.walletService.reset();
    m.backend.reset();
    m.social.reset();
    m.workers.reset();
    m.hashers.reset();
    // Released after the services that were built from it, and before the store it was itself
    // built from.
    m.ctx.reset();
    m.store.reset();
    m.running = false;
    impl_.reset();
}

}  // namespace bs::server
