#pragma once
// A real breakshot-server with a deposit address set, and blocking wallet
// requests as a browser or a script would send them: forms and GETs, the
// answers parsed, and a read-only look at what the database holds.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "tests/server/http_probe.h"
#include "tests/support/server_process.h"

namespace bs::test {

inline const std::string kDepositAddress = "0x" + std::string(40, 'a');

/// "0x" + hex digits, `length` characters in all.
inline std::string hexOfLength(std::size_t length, char digit = 'b') {
    return "0x" + std::string(length - 2, digit);
}

inline std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += net::HttpClient::urlEncode(k) + '=' + net::HttpClient::urlEncode(v);
    }
    return body;
}

/// Runs `sql` against the server's database (a second connection, as an
/// operator's tool would) and returns the first column of every row.
inline std::vector<std::string> querySql(const std::filesystem::path& dataDir, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    auto path = (dataDir / "breakshot.db").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return out;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        auto* t = sqlite3_column_text(s, 0);
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

class WalletServerFixture : public ::testing::Test {
protected:
    virtual std::vector<std::string> serverArgs() const {
        return {"--threads", "4", "--wallet-deposit-address", kDepositAddress};
    }

    void SetUp() override {
        ServerProcess::Options o;
        o.extraArgs = serverArgs();
        server = std::make_unique<ServerProcess>(o);
        ASSERT_TRUE(server->start()) << server->log();
    }

    ProbeAnswer get(const std::string& target) {
        return httpRequest(server->port(), boost::beast::http::verb::get, target);
    }
    ProbeAnswer post(const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
        return httpRequest(server->port(), boost::beast::http::verb::post, target, formBody(fields));
    }

    ProbeAnswer registerUser(const std::string& user, const std::string& email,
                             const std::string& password = "secret-pass",
                             const std::string& sponsor = "") {
        return post("/wallet/register", {{"type", "api"},
                                         {"full_name", "Full " + user},
                                         {"sponsor_username", sponsor},
                                         {"username", user},
                                         {"email", email},
                                         {"password", password},
                                         {"confirm_password", password}});
    }

    /// Registers `user` and returns its login token.
    std::string newAccount(const std::string& user) {
        auto a = registerUser(user, user + "@example.org");
        EXPECT_EQ(a.status, 200) << a.body;
        auto j = a.json();
        EXPECT_EQ(j.value("status", ""), "success") << a.body;
        return j.value("user_token", "");
    }

    ProbeAnswer login(const std::string& user, const std::string& password = "secret-pass") {
        return post("/wallet/api/login", {{"username", user}, {"password", password}});
    }

    std::vector<std::string> sql(const std::string& query) { return querySql(server->dataDir(), query); }

    /// Sets the balance of `user` (hundredths) with its wallet ledger row, as
    /// a confirmed deposit would.
    void giveBalance(const std::string& user, std::int64_t hundredths) {
        auto id = sql("SELECT id FROM wallet_accounts WHERE user_key=lower('" + user + "')");
        ASSERT_EQ(id.size(), 1u);
        sql("UPDATE wallet_accounts SET balance=balance+" + std::to_string(hundredths) + " WHERE id=" + id[0]);
        sql("INSERT INTO wallet_ledger(account_id, delta, balance, reason, ref, created_ms) SELECT id, " +
            std::to_string(hundredths) + ", balance, 'deposit', 'test', 0 FROM wallet_accounts WHERE id=" +
            id[0]);
    }

    std::int64_t balance(const std::string& user) {
        auto b = sql("SELECT balance FROM wallet_accounts WHERE user_key=lower('" + user + "')");
        return b.size() == 1 ? std::stoll(b[0]) : -1;
    }

    /// Everything the wallet has written, row counts and balances, to show
    /// that a refused request changed nothing.
    std::string walletSnapshot() {
        std::string out;
        for (const char* t : {"wallet_accounts", "wallet_tokens", "wallet_ledger", "wallet_rewards",
                              "wallet_deposits", "wallet_payouts", "wallet_game_coins", "ledger"})
            out += std::string(t) + "=" + sql(std::string("SELECT count(*) FROM ") + t)[0] + " ";
        for (auto& b : sql("SELECT user_name || ':' || balance || ':' || address FROM wallet_accounts ORDER BY id"))
            out += b + " ";
        return out;
    }

    /// `breakshot-server wallet ARGS... --data-dir DIR` (the binary the test
    /// server runs); returns its exit status.
    int walletCommand(const std::vector<std::string>& args) {
        char exe[PATH_MAX] = {};
        auto link = "/proc/" + std::to_string(server->pid()) + "/exe";
        auto n = ::readlink(link.c_str(), exe, sizeof exe - 1);
        EXPECT_GT(n, 0);
        std::string cmd = std::string(exe) + " wallet";
        for (auto& a : args) cmd += " '" + a + "'";
        cmd += " --data-dir '" + server->dataDir().string() + "' >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::unique_ptr<ServerProcess> server;
};

}  // namespace bs::test
