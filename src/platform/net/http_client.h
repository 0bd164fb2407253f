#pragma once
// HTTP(S) requests on a background thread (libcurl). Calls are made on the
// main thread and return at once; each completion runs on the main thread,
// delivered through the engine's main-thread queue. No retries.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/main_thread_queue.h"

namespace bs::net {

struct HttpRequestOptions {
    std::string method = "GET";  ///< GET, POST, PUT, DELETE
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{15000};
};

/// What came back. `error` is set (and `status` is 0) when no HTTP answer
/// arrived: refused connection, timeout, TLS failure, cancelled.
struct HttpResponseData {
    long status = 0;
    std::string body;
    std::string contentType;
    std::string error;
    bool transportOk() const { return error.empty(); }
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

class HttpClient {
public:
    using Done = std::function<void(HttpResponseData)>;

    /// Starts the request thread. `mainQueue` must outlive this object.
    /// `caFile`: the PEM roots https certificates are checked against, in
    /// place of the system's (empty: the system's).
    explicit HttpClient(MainThreadQueue& mainQueue, std::string caFile = {});
    /// Cancels what is in flight; no completion runs after this returns.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Main thread. `done` runs on the main thread exactly once (unless the
    /// client is destroyed first).
    void request(HttpRequestOptions options, Done done);

    void get(const std::string& url, Done done);
    /// POST of an HTML form (application/x-www-form-urlencoded).
    void postForm(const std::string& url,
                  const std::vector<std::pair<std::string, std::string>>& fields, Done done);
    /// POST of a JSON body with extra headers.
    void postJson(const std::string& url, std::string json,
                  std::vector<std::pair<std::string, std::string>> headers, Done done);

    /// The queue completions are delivered through.
    MainThreadQueue& mainQueue() { return mainQueue_; }

    /// Percent-encodes for a form or query string.
    static std::string urlEncode(const std::string& text);

    struct Worker;  ///< the request thread (internal)

private:
    MainThreadQueue& mainQueue_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<Worker> worker_;
};

}  // namespace bs::net
