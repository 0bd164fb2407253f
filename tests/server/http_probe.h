#pragma once
// Blocking HTTP/1.1 requests for tests that look at what a hostile client
// would: status, error name, Retry-After, and many requests from threads.

#include <chrono>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

namespace bs::test {

struct ProbeAnswer {
    int status = 0;  ///< 0: no answer (connection refused or closed)
    std::string body;
    std::string retryAfter;
    /// The "error" field of a JSON answer, or "".
    std::string error() const {
        auto j = nlohmann::json::parse(body, nullptr, false);
        return j.is_object() && j.contains("error") && j["error"].is_string()
                   ? j["error"].get<std::string>()
                   : std::string();
    }
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

/// One request on a fresh connection to 127.0.0.1:`port`.
inline ProbeAnswer httpRequest(std::uint16_t port, boost::beast::http::verb method,
                               const std::string& target, const std::string& body = {},
                               const std::string& bearer = {}) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    beast::error_code ec;
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) return {};
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!bearer.empty()) req.set(http::field::authorization, "Bearer " + bearer);
    if (method == http::verb::post) {
        req.set(http::field::content_type, "application/json");
        req.body() = body.empty() ? "{}" : body;
    }
    req.prepare_payload();
    http::write(stream, req, ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res, ec);
    if (ec) return {};
    ProbeAnswer a;
    a.status = static_cast<int>(res.result_int());
    a.body = res.body();
    a.retryAfter = std::string(res[http::field::retry_after]);
    return a;
}

/// POST /api/`op` with a JSON body.
inline ProbeAnswer callOp(std::uint16_t port, const std::string& op, const nlohmann::json& body,
                          const std::string& bearer = {}) {
    return httpRequest(port, boost::beast::http::verb::post, "/api/" + op, body.dump(), bearer);
}

}  // namespace bs::test
