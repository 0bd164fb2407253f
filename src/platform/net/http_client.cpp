/*
 * Runs HTTP requests on a background thread and delivers their results through the main-thread
 * queue. A request becomes a Transfer, passes through the locked `incoming` queue to the worker's
 * loop, lives in `running` while curl works on it, and ends in a posted call to its callback. The
 * get and post helpers only fill in options and go through request(). Destroying the client stops
 * the thread and suppresses callbacks that have not run yet.
 */
#include "platform/net/http_client.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

namespace bs::net {

namespace {

// Shared by all clients, since curl's global setup should happen once per process.
std::once_flag curlInit;

// Must stay at one address while running: curl keeps raw pointers to the struct, its error buffer
// and the request body. Moving the unique_ptr is fine, because the object itself stays put.
struct Transfer {
    HttpRequestOptions options;
    HttpClient::Done done;
    HttpResponseData result;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Called on the worker thread, possibly many times per response. Returning any other count than
// the one received makes curl abort the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->result.body.append(data, size * n);
    return size * n;
}

}  // namespace

// One thread drives a curl multi handle; new requests are handed over
// through a locked queue and a wake-up of the poll.
struct HttpClient::Worker {
    MainThreadQueue& mainQueue;
    std::shared_ptr<bool> alive;
    std::string caFile;
    CURLM* multi = nullptr;
    // Guards `incoming` only. `running` belongs to the worker thread until it is joined and so
    // needs no lock.
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    std::atomic<bool> stopping{false};
    std::thread thread;

    Worker(MainThreadQueue& q, std::shared_ptr<bool> a, std::string ca)
        : mainQueue(q), alive(std::move(a)), caFile(std::move(ca)) {
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // Started last, because loop() uses `multi` at once.
        thread = std::thread([this] { loop(); });
    }

    // The flag is set before the wake-up, so the loop sees it as soon as the poll returns. Joining
    // comes before the cleanup, which touches handles the thread was using. Unfinished transfers
    // are dropped without calling their callbacks.
    ~Worker() {
        stopping = true;
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& [easy, t] : running) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(t->headers);
        }
        curl_multi_cleanup(multi);
    }

    void submit(std::unique_ptr<Transfer> t) {
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(t));
        }
        // curl remembers a wake-up sent while no poll is waiting and ends the next poll at once,
        // so a request queued in between isn't delayed.
        curl_multi_wakeup(multi);
    }

    // Runs on the worker thread. If no handle can be made, the caller still gets its callback,
    // with an error set.
    void start(std::unique_ptr<Transfer> t) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            t->result.error = "cannot create a transfer";
            finish(std::move(t));
            return;
        }
        const auto& s = t->options;
        curl_easy_setopt(easy, CURLOPT_URL, s.url.c_str());
        // Keeps curl from using signals for timeouts, which is unsafe in a program with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) {
            // The file replaces the system's roots: without clearing the
            // certificate folder as well, curl would still trust those too.
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        // Only these three methods send the body. POSTFIELDS alone would make the request a POST,
        // so for PUT and DELETE the custom name replaces the method word.
        if (s.method == "POST" || s.method == "PUT" || s.method == "DELETE") {
            if (s.method == "POST") curl_easy_setopt(easy, CURLOPT_POST, 1L);
            else curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, s.method.c_str());
            // The explicit size lets a body contain zero bytes. curl doesn't copy the data, so it
            // must live in the Transfer until the end.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(s.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.body.data());
        } else if (s.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, s.method.c_str());
        }
        // No "Expect: 100-continue" round trip for small bodies.
        t->headers = curl_slist_append(t->headers, "Expect:");
        for (auto& [k, v] : s.headers)
            t->headers = curl_slist_append(t->headers, (k + ": " + v).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
        curl_multi_add_handle(multi, easy);
        running.emplace(easy, std::move(t));
    }

    // Hands the result to the main thread. The lambda holds its own reference to the flag, because
    // it may run after the worker and client are gone. The flag is a plain bool, so the client
    // must be destroyed on the thread that runs the queue.
    void finish(std::unique_ptr<Transfer> t) {
        auto alive_ = alive;
        auto done = std::move(t->done);
        auto result = std::move(t->result);
        mainQueue.post([alive_, done = std::move(done), result = std::move(result)]() mutable {
            if (*alive_ && done) done(std::move(result));
        });
    }

    void loop() {
        while (!stopping) {
            std::deque<std::unique_ptr<Transfer>> batch;
            {
                // Swapping keeps the lock brief; the transfers are started after it is released.
                std::lock_guard lock(mutex);
                batch.swap(incoming);
            }
            for (auto& t : batch) start(std::move(t));
            int still = 0;
            curl_multi_perform(multi, &still);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                auto it = running.find(easy);
                if (it == running.end()) continue;
                auto t = std::move(it->second);
                running.erase(it);
                if (msg->data.result == CURLE_OK) {
                    // A 404 also arrives here: CURLE_OK means a response came in, whatever its
                    // status. The content type points into the easy handle's memory and must be
                    // copied before the cleanup below.
                    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t->result.status);
                    char* ct = nullptr;
                    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &ct);
                    if (ct) t->result.contentType = ct;
                } else {
                    // Status 0 with an error text marks a failed transfer; the body may still hold
                    // the part received before it.
                    t->result.status = 0;
                    t->result.error = t->errorBuffer[0] ? t->errorBuffer
                                                        : curl_easy_strerror(msg->data.result);
                }
                // Ends the life of `msg` too, so its result has to be read before this.
                curl_multi_remove_handle(multi, easy);
                curl_easy_cleanup(easy);
                curl_slist_free_all(t->headers);
                t->headers = nullptr;
                finish(std::move(t));
            }
            // Sleeps until there is network activity, a wake-up or at most a second, so the loop
            // doesn't spin.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

// The worker shares the flag, so alive_ has to be initialised before worker_.
HttpClient::HttpClient(MainThreadQueue& mainQueue, std::string caFile)
    : mainQueue_(mainQueue),
      alive_(std::make_shared<bool>(true)),
      worker_(std::make_unique<Worker>(mainQueue, alive_, std::move(caFile))) {}

// Clearing the flag first turns callbacks already queued into no-ops; resetting the worker then
// waits for its thread.
HttpClient::~HttpClient() {
    *alive_ = false;
    worker_.reset();
}

void HttpClient::request(HttpRequestOptions options, Done done) {
    auto t = std::make_unique<Transfer>();
    t->options = std::move(options);
    t->done = std::move(done);
    worker_->submit(std::move(t));
}

void HttpClient::get(const std::string& url, Done done) {
    HttpRequestOptions s;
    s.url = url;
    request(std::move(s), std::move(done));
}

// Fields a=1 and b="x y" become "a=1&b=x%20y".
void HttpClient::postForm(const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& fields,
                          Done done) {
    HttpRequestOptions s;
    s.method = "POST";
    s.url = url;
    for (auto& [k, v] : fields) {
        if (!s.body.empty()) s.body += '&';
        s.body += urlEncode(k) + '=' + urlEncode(v);
    }
    s.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request(std::move(s), std::move(done));
}

void HttpClient::postJson(const std::string& url, std::string json,
                          std::vector<std::pair<std::string, std::string>> headers, Done done) {
    HttpRequestOptions s;
    s.method = "POST";
    s.url = url;
    s.body = std::move(json);
    s.headers = std::move(headers);
    s.headers.emplace_back("Content-Type", "application/json");
    request(std::move(s), std::move(done));
}

std::string HttpClient::urlEncode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a UTF-8 "é" becomes %C3%A9. They must be unsigned: a negative char is
    // invalid for isalnum and would give a negative index into `hex`.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xf]);
        }
    }
    return out;
}

}  // namespace bs::net
