// The web wallet of a real breakshot-server: accounts and tokens, the answer
// records the game decodes, deposits, the attached address, withdrawals that
// never overdraw, game coins handed out once, the wallet sign-in of the game
// backend, and hostile input refused with nothing changed.

#include <atomic>
#include <regex>
#include <thread>

#include "platform/services/backend_client.h"
#include "tests/server/wallet_fixture.h"
#include "tests/support/main_loop_pump.h"

namespace bs::test {
namespace {

using nlohmann::json;

// The contains() test comes first because operator[] on a const json object may not be asked for a
// missing key. An absent key therefore yields false instead of undefined behaviour.
bool isString(const json& j, const char* key) { return j.contains(key) && j[key].is_string(); }
bool isBool(const json& j, const char* key) { return j.contains(key) && j[key].is_boolean(); }

// The ASSERT leaves just this helper when "data" is missing or not an object; the calling test
// records the failure and carries on. It also guards the loop, which indexes into j["data"].
void expectData(const json& j) {
    ASSERT_TRUE(j.contains("data") && j["data"].is_object()) << j.dump();
    for (const char* k : {"mlm_user_id", "user_name", "email"}) EXPECT_TRUE(isString(j["data"], k)) << k;
}

class WalletServiceTest : public WalletServerFixture {};

TEST_F(WalletServiceTest, RegistrationAndLoginAnswerWithTheRecordsKeysAndKeepOnlyHashes) {
    auto reg = registerUser("Ann_01", "Ann@example.org");
    ASSERT_EQ(reg.status, 200) << reg.body;
    auto r = reg.json();
    EXPECT_EQ(r["status"], "success");
    ASSERT_TRUE(r["message"].is_object());
    EXPECT_TRUE(isString(r["message"], "username"));
    expectData(r);
    EXPECT_EQ(r["data"]["user_name"], "Ann_01");
    EXPECT_EQ(r["admin_account_no"], kDepositAddress);
    std::string regToken = r["user_token"];
    EXPECT_TRUE(std::regex_match(regToken, std::regex("[0-9a-f]{64}"))) << "256 random bits";

    // Any letter case finds the account; the answer spells it as stored.
    auto in = login("ann_01");
    ASSERT_EQ(in.status, 200);
    auto l = in.json();
    // Login answers with a boolean status, while registration answers with the string "success".
    // The types are part of what is checked here, so the two must not be unified on one side
    // alone.
    EXPECT_EQ(l["status"], true);
    EXPECT_TRUE(isString(l, "msg"));
    expectData(l);
    EXPECT_EQ(l["data"]["user_name"], "Ann_01");
    EXPECT_EQ(l["coins"], "0");
    EXPECT_EQ(l["admin_account_no"], kDepositAddress);
    std::string token = l["user_token"];
    // Signing in issues a fresh token rather than repeating the one from registration, and both
    // stay stored, as the row count below shows.
    EXPECT_NE(token, regToken);

    auto no = get("/wallet/api/account-no").json();
    EXPECT_EQ(no["status"], true);
    EXPECT_EQ(no["account_no"], kDepositAddress);
    EXPECT_TRUE(isString(no, "msg"));

    // At rest: Argon2id strings and token hashes, never the secrets.
    auto hashes = sql("SELECT password_hash FROM wallet_accounts");
    ASSERT_EQ(hashes.size(), 1u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a starts-with test on the hash string.
    EXPECT_EQ(hashes[0].rfind("$argon2id$", 0), 0u);
    auto tokens = sql("SELECT token_hash FROM wallet_tokens");
    // Counted before the failed logins further down: one row from the registration and one from
    // the successful login.
    EXPECT_EQ(tokens.size(), 2u);
    for (auto& t : tokens) {
        EXPECT_NE(t, token);
        EXPECT_NE(t, regToken);
    }
    std::string log = server->log();
    EXPECT_EQ(log.find(token), std::string::npos) << "the log never shows a token";
    EXPECT_EQ(log.find("secret-pass"), std::string::npos);

    auto wrong = login("Ann_01", "not-the-password").json();
    EXPECT_EQ(wrong["status"], false);
    EXPECT_FALSE(wrong["msg"].get<std::string>().empty());
    // A refused login still carries the user_token key, as an empty string. A caller can read it
    // without testing for the key first.
    EXPECT_EQ(wrong["user_token"], "");
    EXPECT_EQ(login("nobody-here").json()["status"], false);
}

TEST_F(WalletServiceTest, RegistrationRefusalsSayWhyAndCreateNothing) {
    newAccount("sponsor1");
    // Taken after the sponsor exists, so the comparison after the loop covers the refused
    // registrations and nothing else.
    auto before = walletSnapshot();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> form;
    };
    // Builds the registration form. The sponsor defaults to none and the type to "api", so a case
    // spells out those two fields just when they are what it tests.
    auto form = [](std::string user, std::string email, std::string pass, std::string confirm,
                   std::string sponsor = "", std::string type = "api") {
        return std::vector<std::pair<std::string, std::string>>{
            {"type", type},         {"full_name", "Some One"}, {"sponsor_username", sponsor},
            {"username", user},     {"email", email},          {"password", pass},
            {"confirm_password", confirm}};
    };
    // Apart from the empty form, the cases start from an acceptable registration and spoil one
    // thing. "secret-pass" against "secret-pasS" differs in the case of one letter: passwords
    // compare exactly, although names and e-mail addresses are matched without regard to case.
    std::vector<Case> cases = {
        {"passwords differ", form("bob01", "bob@example.org", "secret-pass", "secret-pasS")},
        {"unknown sponsor", form("bob01", "bob@example.org", "secret-pass", "secret-pass", "ghost")},
        {"name taken in another case", form("SPONSOR1", "bob@example.org", "secret-pass", "secret-pass")},
        {"e-mail taken in another case",
         form("bob01", "Sponsor1@Example.org", "secret-pass", "secret-pass")},
        {"slash in the name", form("bob/01", "bob@example.org", "secret-pass", "secret-pass")},
        {"dots up", form("../bob", "bob@example.org", "secret-pass", "secret-pass")},
        {"empty e-mail", form("bob01", "", "secret-pass", "secret-pass")},
        {"short password", form("bob01", "bob@example.org", "abc", "abc")},
        {"not the api form", form("bob01", "bob@example.org", "secret-pass", "secret-pass", "", "web")},
        {"no fields", {}},
    };
    for (auto& c : cases) {
        auto a = post("/wallet/register", c.form);
        // A refused form is still HTTP 200; the refusal is carried by the JSON body, so a client
        // has to read "status" rather than the HTTP code.
        EXPECT_EQ(a.status, 200) << c.what;
        auto j = a.json();
        EXPECT_EQ(j.value("status", ""), "error") << c.what << ": " << a.body;
        // Must stop the test on failure, because value() on something that is not an object
        // throws.
        ASSERT_TRUE(j["message"].is_object()) << c.what;
        EXPECT_FALSE(j["message"].value("username", "").empty()) << c.what;
        // The default "x" makes a missing key fail as well: user_token has to be present and
        // empty. With "" as the default, an answer without the key would pass unnoticed.
        EXPECT_EQ(j.value("user_token", "x"), "") << c.what;
    }
    EXPECT_EQ(walletSnapshot(), before);

    // A real sponsor, named in any case, is kept as its account spells it.
    auto ok = registerUser("bob01", "bob@example.org", "secret-pass", "SPONSOR1");
    // The same name and e-mail were used in several refused cases above, so success here also
    // shows that a refusal reserves neither of them.
    EXPECT_EQ(ok.json()["status"], "success") << ok.body;
    EXPECT_EQ(sql("SELECT sponsor FROM wallet_accounts WHERE user_name='bob01'"),
              std::vector<std::string>{"sponsor1"});
}

TEST_F(WalletServiceTest, AttachThenWithdrawExactlyTheBalanceAndNoMore) {
    std::string t = newAccount("carol");
    // Balances are whole hundredths of a coin, while the withdrawal path takes decimal coins: 1250
    // stored is 12.5 in a request.
    giveBalance("carol", 1250);  // 12.5 coins

    // One coin is 100 units and well within the 1250 available, which leaves the missing address
    // as the reason for the refusal.
    auto noAddress = get("/wallet/api/withdraw-rewards/" + t + "/1").json();
    EXPECT_EQ(noAddress["status"], false) << "no payout without an address";
    EXPECT_EQ(balance("carol"), 1250);

    // The address pattern at its limits: 35 characters fail, 36 pass.
    EXPECT_EQ(get("/wallet/api/add-wallet/" + t + "/" + hexOfLength(35)).json()["status"], false);
    // The prefix and 34 digits make 36 characters, so the length is sufficient and it is the
    // capital X that gets this refused.
    EXPECT_EQ(get("/wallet/api/add-wallet/" + t + "/0X" + std::string(34, 'a')).json()["status"], false);
    auto attached = get("/wallet/api/add-wallet/" + t + "/" + hexOfLength(36)).json();
    EXPECT_EQ(attached["status"], true) << attached.dump();
    expectData(attached);
    EXPECT_TRUE(isString(attached, "msg"));

    // 12.51 coins are 1251 units, a single unit above the balance. This is the tightest overdraw
    // the two decimals can express.
    auto more = get("/wallet/api/withdraw-rewards/" + t + "/12.51").json();
    EXPECT_EQ(more["status"], false);
    EXPECT_FALSE(more["msg"].get<std::string>().empty());
    EXPECT_EQ(balance("carol"), 1250);

    auto part = get("/wallet/api/withdraw-rewards/" + t + "/0.5").json();
    EXPECT_EQ(part["status"], true) << part.dump();
    // 1250 - 50 leaves 1200 units, written as "12" with no trailing decimals.
    EXPECT_EQ(part["coins"], "12");
    // Takes precisely what is left, 1200 units. The limit is inclusive, so a balance can be
    // emptied to zero.
    auto rest = get("/wallet/api/withdraw-rewards/" + t + "/12").json();
    EXPECT_EQ(rest["status"], true);
    EXPECT_EQ(rest["coins"], "0");
    expectData(rest);
    // The smallest amount that can be written, one unit, is refused once the balance is zero.
    EXPECT_EQ(get("/wallet/api/withdraw-rewards/" + t + "/0.01").json()["status"], false);

    // Payouts are stored in hundredths, with the address they go to kept in the row. Two rows for
    // five attempts: the refused requests for 1, 12.51 and 0.01 left nothing behind.
    EXPECT_EQ(sql("SELECT group_concat(amount || '@' || address, ',') FROM wallet_payouts"),
              std::vector<std::string>{"50@" + hexOfLength(36) + ",1200@" + hexOfLength(36)});
    // The credit and the two payouts cancel out: 1250 - 50 - 1200 = 0. A balance changed without
    // its ledger row would break this sum.
    EXPECT_EQ(sql("SELECT sum(delta) FROM wallet_ledger"), std::vector<std::string>{"0"})
        << "the balance is the sum of the wallet ledger";
}

TEST_F(WalletServiceTest, FiftyConcurrentWithdrawalsNeverOverdraw) {
    std::string t = newAccount("dave");
    giveBalance("dave", 1000);
    ASSERT_EQ(get("/wallet/api/add-wallet/" + t + "/" + hexOfLength(42)).json()["status"], true);
    // Written by all the worker threads, hence atomic. "other" catches answers that are neither a
    // payment nor an orderly refusal, such as a server error under load, which would otherwise be
    // mistaken for a refusal.
    std::atomic<int> accepted{0}, refused{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&] {
            // Each request asks for 37 units. The threads share one account and token, so they
            // compete for the same balance, and a check made apart from its deduction could let
            // too many through.
            auto a = get("/wallet/api/withdraw-rewards/" + t + "/0.37");
            auto j = a.json();
            if (a.status == 200 && j.value("status", false)) ++accepted;
            else if (a.status == 200 && j.contains("status")) ++refused;
            else ++other;
        });
    // The counters and the database are read after every request has been answered; earlier
    // readings could miss withdrawals still in progress.
    for (auto& th : threads) th.join();
    EXPECT_EQ(other.load(), 0);
    // 27 * 37 = 999 fits into 1000, while 28 * 37 = 1036 does not. The remaining 50 - 27 = 23
    // requests have to be refused.
    EXPECT_EQ(accepted.load(), 27) << "1000 / 37 whole withdrawals fit";
    EXPECT_EQ(refused.load(), 23);
    EXPECT_EQ(balance("dave"), 1000 - 27 * 37);
    // Compares the payout rows with the answers: 27 rows totalling 999. An accepted answer without
    // its payout, or a payout whose request was refused, would show up here.
    EXPECT_EQ(sql("SELECT count(*) || ':' || sum(amount) FROM wallet_payouts"),
              std::vector<std::string>{"27:" + std::to_string(27 * 37)});
    // Ledger rows record the balance after the change, so their minimum exposes a dip in the
    // middle of the run that the final balance would hide. The lowest point is 1000 - 999 = 1.
    EXPECT_EQ(sql("SELECT min(balance) FROM wallet_ledger"), std::vector<std::string>{"1"});
}

TEST_F(WalletServiceTest, ADepositIsReportedOnceByItsHash) {
    std::string t = newAccount("erin");
    std::string u = newAccount("fred");
    // Reports a deposit through the path: token, amount, the kind "DD" and the transaction hash.
    // The tests vary all but the kind.
    auto deposit = [&](const std::string& token, const std::string& amount, const std::string& hash) {
        return get("/wallet/api/insert-rewards/" + token + "/" + amount + "/DD/" + hash).json();
    };
    EXPECT_EQ(deposit(t, "0", hexOfLength(59))["status"], false) << "59 characters are too few";
    auto ok = deposit(t, "0", hexOfLength(60, 'c'));
    EXPECT_EQ(ok["status"], true) << ok.dump();
    // The answer names no amount of game coins yet, because reporting a transaction does not
    // settle what it was worth.
    EXPECT_EQ(ok["game_coins"], "pending");
    EXPECT_TRUE(isString(ok, "coins"));
    expectData(ok);
    // The same transaction again, in another case or by someone else.
    EXPECT_EQ(deposit(t, "0", hexOfLength(60, 'c'))["status"], false);
    // The hash is unique across the whole service and not per account: another user with a valid
    // token cannot claim the transaction by changing its letter case.
    EXPECT_EQ(deposit(u, "0", hexOfLength(60, 'C'))["status"], false);
    // A device cannot name what a deposit was worth.
    auto priced = deposit(t, "5", hexOfLength(64, 'd'));
    // This hash is new and long enough, so the non-zero amount is what causes the refusal. The row
    // count below confirms that the hash was not recorded either.
    EXPECT_EQ(priced["status"], false);
    EXPECT_FALSE(priced["msg"].get<std::string>().empty());
    EXPECT_EQ(sql("SELECT count(*) FROM wallet_deposits"), std::vector<std::string>{"1"});
    EXPECT_EQ(balance("erin"), 0) << "a report credits nothing by itself";
}

// Adds sign-ins through the real BackendClient, run against the test server. Both sign-in helpers
// turn the asynchronous call into a blocking one: the callbacks write to locals by reference, and
// the queue is pumped until one of them has set "done".
class WalletGameAccountTest : public WalletServiceTest {
protected:
    /// Signs in to the game backend as `customId`, showing `walletToken`.
    std::optional<services::LoginResult> gameSignIn(const std::string& customId,
                                                    const std::string& walletToken) {
        // The order of declaration matters: the client is built on the queue and the backend on
        // the client, so they are destroyed in reverse and none outlives what it was built on.
        MainThreadQueue queue;
        net::HttpClient http(queue);
        services::BackendClient backend(http, server->url());
        backend.setTitleId("BREAKSHOT");
        // Stays empty when the error callback fires, which is how callers tell a refusal from a
        // sign-in.
        std::optional<services::LoginResult> out;
        bool done = false;
        backend.loginWithCustomId(
            customId, true, {}, [&](services::LoginResult r) { out = r, done = true; },
            [&](const services::BackendError&) { done = true; }, walletToken);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. If the pump gives up, the empty result is returned and the caller's own check
        // fails too.
        EXPECT_TRUE(MainLoopPump::runUntil(queue, [&] { return done; }));
        return out;
    }

    /// One game sign-in as a device makes it: the custom id, the device's
    /// secret and/or a wallet token. The backend's error code or its result,
    /// and the session it opened.
    struct GameSignIn {
        // Set by the success callback, while "error" is set by the failure callback. If neither
        // fired, both stay empty.
        std::optional<services::LoginResult> result;
        std::string error;
        std::string session;
    };
    // Unlike gameSignIn it passes a device secret and keeps the error code and session, for tests
    // that have to tell why a sign-in failed or reuse its session.
    GameSignIn deviceSignIn(const std::string& customId, const std::string& secret,
                            const std::string& walletToken = {}) {
        MainThreadQueue queue;
        net::HttpClient http(queue);
        services::BackendClient backend(http, server->url());
        backend.setTitleId("BREAKSHOT");
        GameSignIn out;
        bool done = false;
        backend.loginWithCustomId(
            customId, true, secret, [&](services::LoginResult r) { out.result = r, done = true; },
            [&](const services::BackendError& e) { out.error = e.error, done = true; }, walletToken);
        EXPECT_TRUE(MainLoopPump::runUntil(queue, [&] { return done; }));
        // Read once a callback has run and before the backend goes out of scope, because the
        // session lives in that client object.
        out.session = backend.sessionToken();
        return out;
    }

    // A registration form with the extra field game_session, by which a device shows that it is
    // signed in to the game account of that name.
    ProbeAnswer registerWithSession(const std::string& user, const std::string& gameSession) {
        return post("/wallet/register", {{"type", "api"},
                                         {"full_name", "Full " + user},
                                         {"sponsor_username", ""},
                                         {"username", user},
                                         {"email", user + "@example.org"},
                                         {"password", "secret-pass"},
                                         {"confirm_password", "secret-pass"},
                                         {"game_session", gameSession}});
    }

    // Returns -1 unless exactly one row is found, so a player without a coin record is not
    // confused with one who holds 0 coins.
    std::int64_t gameCoins(const std::string& playerId) {
        auto v = sql("SELECT value FROM user_data WHERE key='Coins' AND player_id='" + playerId + "'");
        return v.size() == 1 ? std::stoll(v[0]) : -1;
    }
};

TEST_F(WalletGameAccountTest, TheWalletTokenSignsInToTheGameAccountOfThatNameOnly) {
    std::string t = newAccount("gina");
    std::string other = newAccount("hank");
    auto first = gameSignIn("gina", t);
    ASSERT_TRUE(first);
    // The game account appears with the first sign-in; creating the web account had not made one.
    EXPECT_TRUE(first->newlyCreated);
    // A second device, a second wallet login: the same game account.
    std::string again = login("gina").json()["user_token"];
    auto second = gameSignIn("gina", again);
    ASSERT_TRUE(second);
    // The token is a different one from a later login, so the player is tied to the account name
    // and not to a particular token.
    EXPECT_EQ(second->playerId, first->playerId);
    EXPECT_FALSE(gameSignIn("gina", other)) << "another user's token";
    // Wallet logins ignore letter case, but game custom ids do not. Accepting this would let one
    // web account open several game accounts.
    EXPECT_FALSE(gameSignIn("GINA", t)) << "another spelling is another game account";
    // Has the length and alphabet of a real token but was never issued, so it must fail on lookup
    // and not on its form.
    EXPECT_FALSE(gameSignIn("gina", std::string(64, 'f')));
}

TEST_F(WalletGameAccountTest, GameCoinsDueAreHandedOutOnceThroughTheCoinLedger) {
    std::string t = newAccount("iris");
    // The three refused commands must leave nothing due, or the total of 42 further down would be
    // off. In "5x" the number is followed by a stray letter; a parser that stopped at the first
    // non-digit would credit 5.
    EXPECT_NE(walletCommand({"credit-game-coins", "nobody", "5"}), 0);
    EXPECT_NE(walletCommand({"credit-game-coins", "iris", "-5"}), 0);
    EXPECT_NE(walletCommand({"credit-game-coins", "iris", "5x"}), 0);
    ASSERT_EQ(walletCommand({"credit-game-coins", "iris", "30"}), 0);
    // Names the account in capitals and still reaches it. The two credits add up: 30 + 12 = 42.
    ASSERT_EQ(walletCommand({"credit-game-coins", "IRIS", "12"}), 0);

    // Not signed in to the game yet: refused, and the coins stay due.
    auto early = get("/wallet/api/get-game-coins/" + t).json();
    EXPECT_EQ(early["status"], false);
    EXPECT_TRUE(isString(early, "message"));

    auto game = gameSignIn("iris", t);
    ASSERT_TRUE(game);
    // Read after the sign-in, since the coin record belongs to the game account. A new player may
    // start with some coins, so the test compares against this value instead of a fixed total.
    std::int64_t start = gameCoins(game->playerId);
    ASSERT_GE(start, 0);

    // Two checks at once: one of them carries the 42 coins, the other none.
    std::vector<json> answers(2);
    // Each thread writes its own element of a vector that is already full size, so no lock is
    // needed. The answers are read after both joins.
    std::thread a([&] { answers[0] = get("/wallet/api/get-game-coins/" + t).json(); });
    std::thread b([&] { answers[1] = get("/wallet/api/get-game-coins/" + t).json(); });
    a.join();
    b.join();
    // Either request may win, so the amounts are compared without regard to order. Paying twice
    // would give {"42", "42"}.
    std::multiset<std::string> paid;
    for (auto& j : answers) {
        EXPECT_EQ(j["status"], true) << j.dump();
        EXPECT_TRUE(isString(j, "message"));
        paid.insert(j["game_coins"].get<std::string>());
    }
    EXPECT_EQ(paid, (std::multiset<std::string>{"0", "42"}));
    EXPECT_EQ(gameCoins(game->playerId), start + 42);
    // A single ledger row holds the whole amount. A double payment would read "42,42", and one row
    // per credit "30,12" or the reverse.
    EXPECT_EQ(sql("SELECT group_concat(delta) FROM ledger WHERE reason='wallet' AND player_id='" +
                  game->playerId + "'"),
              std::vector<std::string>{"42"});
    EXPECT_EQ(get("/wallet/api/get-game-coins/" + t).json()["game_coins"], "0");
}

// A name played on a device before its web account existed is that device's
// player's: a web account of the name is made only for a device signed in to
// that game account (and paired with it at once); otherwise the wallet token
// would open someone else's game account.
TEST_F(WalletGameAccountTest, AWebAccountCannotTakeOverAGameAccountPlayedUnderItsName) {
    const std::string kimSecret(64, 'a'), louSecret(64, 'b');
    GameSignIn kim = deviceSignIn("kim", kimSecret);
    ASSERT_TRUE(kim.result) << kim.error;
    GameSignIn lou = deviceSignIn("lou", louSecret);
    ASSERT_TRUE(lou.result) << lou.error;
    // With an empty session, the later registration from Kim's own device would be the same
    // request as the "no session" case.
    ASSERT_FALSE(kim.session.empty());

    // Taken after both game sign-ins, so it is the refused registrations alone that could make it
    // differ.
    const std::string before = walletSnapshot();
    struct Refused {
        const char* why;
        std::string session;
    };
    // From nothing at all to a session that is genuine but belongs to Lou, then one that is well
    // formed but unknown, then one of 5000 characters.
    for (const Refused& r : {Refused{"no session", ""}, Refused{"another player's session", lou.session},
                             Refused{"a made-up session", std::string(64, 'c')},
                             Refused{"an over-long one", std::string(5000, 'd')}}) {
        auto j = registerWithSession("kim", r.session).json();
        EXPECT_EQ(j["status"], "error") << r.why;
        ASSERT_TRUE(j["message"].is_object()) << r.why;
        // Checks the wording too, so that a refusal for some other reason, such as a malformed
        // field, does not pass for the protection of the name.
        EXPECT_NE(j["message"]["username"].get<std::string>().find("already plays under this user name"),
                  std::string::npos)
            << r.why << ": " << j.dump();
        EXPECT_EQ(j["user_token"], "") << r.why;
    }
    EXPECT_EQ(walletSnapshot(), before) << "a refused registration makes nothing";

    // Kim's own device takes the name: paired at once, its wallet token opens
    // the game account on a second device with no secret of it.
    auto taken = registerWithSession("kim", kim.session).json();
    ASSERT_EQ(taken["status"], "success") << taken.dump();
    // The link to the player is stored by the registration itself, before any wallet token has
    // been used to sign in.
    EXPECT_EQ(sql("SELECT player_id FROM wallet_accounts WHERE user_key='kim'"),
              std::vector<std::string>{kim.result->playerId});
    // The secret is empty, so the wallet token from a new login is the sole proof this second
    // device offers.
    GameSignIn second = deviceSignIn("kim", "", login("kim").json()["user_token"]);
    ASSERT_TRUE(second.result) << second.error;
    EXPECT_EQ(second.result->playerId, kim.result->playerId);
    // Kim's session has just been accepted for "kim", so it is refused here for naming another
    // player and not for being stale.
    EXPECT_EQ(registerWithSession("lou", kim.session).json()["status"], "error")
        << "a session takes only its own player's name";

    // A game account made on a device under a web account's name after that
    // web account was made is not the web account's either.
    const std::string maxToken = newAccount("max");
    // Signs in with a secret alone and shows no wallet token, so the server has no proof that this
    // device belongs to the web account "max".
    GameSignIn maxDevice = deviceSignIn("max", std::string(64, 'e'));
    ASSERT_TRUE(maxDevice.result) << maxDevice.error;
    GameSignIn viaWallet = deviceSignIn("max", "", maxToken);
    EXPECT_FALSE(viaWallet.result);
    // The token itself is valid; what is missing is the pairing. The separate error code tells
    // this apart from a wrong token.
    EXPECT_EQ(viaWallet.error, "WalletAccountNotPaired");
    EXPECT_EQ(get("/wallet/api/get-game-coins/" + maxToken).json()["status"], false)
        << "nor are its coins the web account's";
    // ...unless that device shows both: its secret and the wallet token.
    GameSignIn both = deviceSignIn("max", std::string(64, 'e'), maxToken);
    ASSERT_TRUE(both.result) << both.error;
    // Pairing attaches the game account that already exists instead of starting a new one, so the
    // progress made on the device is kept.
    EXPECT_EQ(both.result->playerId, maxDevice.result->playerId);
    // No secret this time: the pairing made by the previous sign-in was stored and holds for a
    // token issued afterwards.
    GameSignIn later = deviceSignIn("max", "", login("max").json()["user_token"]);
    ASSERT_TRUE(later.result) << later.error;
    EXPECT_EQ(later.result->playerId, maxDevice.result->playerId);
    // The very token refused before the pairing now works, so the pairing belongs to the account
    // and no new token is needed.
    EXPECT_EQ(get("/wallet/api/get-game-coins/" + maxToken).json()["status"], true);
}

TEST_F(WalletServiceTest, HostileRequestsAreRefusedClearlyAndChangeNothing) {
    std::string t = newAccount("jack");
    // Together with the address attached next, this makes a withdrawal of 1 coin payable: 100 of
    // 500 units. The bad requests below are therefore refused for their own defect and not for
    // lack of funds.
    giveBalance("jack", 500);
    ASSERT_EQ(get("/wallet/api/add-wallet/" + t + "/" + hexOfLength(40)).json()["status"], true);
    auto before = walletSnapshot();
    // Accepts the two forms a refusal may take: an HTTP error with an explanation, or a 200 whose
    // status is false or "error" with a message. An answer that is not a JSON object counts as a
    // failure.
    auto refusedOrError = [](const ProbeAnswer& a) {
        auto j = a.json();
        if (!j.is_object()) return false;
        if (a.status >= 400) return j.contains("msg") || j.contains("errorMessage");
        return a.status == 200 && j.contains("status") &&
               (j["status"] == false || j["status"] == "error") &&
               (j.contains("msg") || j.contains("message"));
    };
    std::string w = "/wallet/api/withdraw-rewards/";
    struct Case {
        const char* what;
        boost::beast::http::verb method;
        std::string target;
        int status;  // expected HTTP status
    };
    using boost::beast::http::verb;
    // 404 and 405 mean that the route or method did not match; 200 means the operation was reached
    // and refused the values. The encoded slash shows the difference: split before decoding, it
    // stays inside the token segment and gives a bad token, whereas decoding first would give one
    // segment too many and a 404. The huge amount does not fit into 64 bits, so it must be refused
    // rather than wrapped round.
    std::vector<Case> cases = {
        {"unknown operation", verb::get, "/wallet/api/give-me-coins/" + t + "/5", 404},
        {"unknown path", verb::get, "/wallet/admin", 404},
        {"wallet root", verb::get, "/wallet", 404},
        {"register by GET", verb::get, "/wallet/register", 405},
        {"withdraw by POST", verb::post, w + t + "/1", 405},
        {"login by GET", verb::get, "/wallet/api/login", 405},
        {"a segment too many", verb::get, w + t + "/1/2", 404},
        {"dot-dot segments", verb::get, w + t + "/../../register", 404},
        {"dot-dot as the amount", verb::get, w + t + "/..", 200},
        {"encoded slash", verb::get, w + t + "%2F1/1", 200},
        {"negative", verb::get, w + t + "/-1", 200},
        {"words", verb::get, w + t + "/ten", 200},
        {"exponent", verb::get, w + t + "/1e2", 200},
        {"hex", verb::get, w + t + "/0x10", 200},
        {"three decimals", verb::get, w + t + "/0.001", 200},
        {"lone point", verb::get, w + t + "/.", 200},
        {"huge", verb::get, w + t + "/99999999999999999999999", 200},
        {"zero", verb::get, w + t + "/0", 200},
        {"empty token", verb::get, w + "/1", 200},
        {"token not hex", verb::get, w + "'%20OR%201=1/1", 200},
        {"unknown token", verb::get, w + std::string(64, 'a') + "/1", 200},
        {"reward of a match never won", verb::get, "/wallet/api/insert-rewards/" + t + "/0.01/GP/gamedeposit", 200},
        {"reward with another ending", verb::get, "/wallet/api/insert-rewards/" + t + "/0.01/GP/x", 200},
        {"reward of an unknown kind", verb::get, "/wallet/api/insert-rewards/" + t + "/0.01/XX/gamedeposit", 200},
        {"address with a dot-dot", verb::get, "/wallet/api/add-wallet/" + t + "/..", 200},
    };
    for (auto& c : cases) {
        auto a = httpRequest(server->port(), c.method, c.target);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_TRUE(refusedOrError(a)) << c.what << ": " << a.body;
    }
    // A body far past the limit is turned away before anyone reads it.
    auto huge = httpRequest(server->port(), verb::post, "/wallet/api/login",
                            "username=jack&password=" + std::string(200 * 1024, 'x'));
    EXPECT_EQ(huge.status, 413);
    // "%zz" is not a valid percent escape. The form cannot be decoded, yet the answer keeps the
    // shape of a registration refusal.
    auto badForm = httpRequest(server->port(), verb::post, "/wallet/register", "%zz=1");
    EXPECT_EQ(badForm.json()["status"], "error");
    // Compared once at the end, so it covers the table of cases as well as the oversized body and
    // the broken form.
    EXPECT_EQ(walletSnapshot(), before);
    EXPECT_EQ(sql("SELECT address FROM wallet_accounts"), std::vector<std::string>{hexOfLength(40)});
    // The token was part of many of the request paths above, so a log that copied paths unaltered
    // would contain it.
    EXPECT_EQ(server->log().find(t), std::string::npos) << "the token stays out of the log";
}

// Uses no fixture, because the point is that the server does not start. Every value gets its own
// process object, which is gone before the next value is tried.
TEST(WalletSettings, TheDepositAddressMustLookLikeOne) {
    // In turn: too short, a capital X before 34 digits, no prefix at all, and characters that are
    // not hex digits. The second has the full 36 characters, so its length cannot be the reason.
    for (const char* bad : {"0x123", "0X1234567890123456789012345678901234", "abc", "0x' OR 1=1 --"}) {
        ServerProcess::Options o;
        o.extraArgs = {"--wallet-deposit-address", bad};
        ServerProcess s(o);
        EXPECT_FALSE(s.start()) << bad;
    }
}

}  // namespace
}  // namespace bs::test
