#pragma once
// The wallet server's wire format as the game speaks it: the URLs, the
// answer records decoded by key name, how an exchange is judged, the amount
// text, and the checks a device makes before it sends an address, a
// transaction hash or an amount. Pure functions; no I/O.

#include <optional>
#include <string>
#include <string_view>

namespace bs::wallet {

// ---- answer records ------------------------------------------------------------
// A missing key leaves its field empty; a key of the wrong JSON type makes
// the whole answer unreadable (decode returns nullopt), as does a body that
// is not one JSON object. Unknown keys are ignored.

/// The server's view of the web account.
struct Data {
    std::string mlm_user_id;
    std::string user_name;
    std::string email;
};

struct LoginResponse {
    bool status = false;
    std::string msg;
    std::optional<Data> data;
    std::string user_token;
    std::string coins;  ///< decimal number
    std::string admin_account_no;
};

/// The registration answer's complaint.
struct Message {
    std::string username;
};

struct RegistrationResponse {
    std::string status;  ///< acceptance when it contains "success"
    std::optional<Message> message;
    std::optional<Data> data;
    std::string user_token;
    std::string admin_account_no;
    bool accepted() const { return status.find("success") != std::string::npos; }
};

struct ResponseApiAccountNo {
    bool status = false;
    std::string msg;
    std::string account_no;
};

struct ResponseAttachWallet {
    bool status = false;
    std::string msg;
    std::optional<Data> data;
};

struct ResponseCheckCoinStatus {
    bool status = false;
    std::string message;
    std::string game_coins;  ///< decimal number
};

struct ResponseDepositWallet {
    bool status = false;
    std::string msg;
    std::optional<Data> data;
    std::string coins;
    std::string game_coins;  ///< the state of the deposit
};

struct ResponseAddKvbCoins {
    bool status = false;
    std::string msg;
    std::optional<Data> data;
    std::string coins;  ///< decimal number: the new balance
};

struct ResponseWithdraw {
    bool status = false;
    std::string msg;
    std::optional<Data> data;
    std::string coins;  ///< decimal number: the new balance
};

std::optional<LoginResponse> decodeLogin(std::string_view body);
std::optional<RegistrationResponse> decodeRegistration(std::string_view body);
std::optional<ResponseApiAccountNo> decodeAccountNo(std::string_view body);
std::optional<ResponseAttachWallet> decodeAttachWallet(std::string_view body);
std::optional<ResponseCheckCoinStatus> decodeCheckCoinStatus(std::string_view body);
std::optional<ResponseDepositWallet> decodeDepositWallet(std::string_view body);
std::optional<ResponseAddKvbCoins> decodeAddKvbCoins(std::string_view body);
std::optional<ResponseWithdraw> decodeWithdraw(std::string_view body);

// ---- numbers -----------------------------------------------------------------------

/// `value` in the general numeric format: at most 7 significant digits, "."
/// as decimal point, no grouping and no trailing zeros ("0", "0.04", "25",
/// "12.5"; 1e7 is "1E+07").
std::string formatAmount(float value);

/// A decimal number the server sent ("12.5"); nullopt when it is not one
/// (empty, words, trailing characters, not finite).
std::optional<float> parseDecimal(std::string_view text);

/// The withdraw amount as typed: digits with at most one "." ("5.", ".5" and
/// "007.50" are numbers; "." and "" are not, nor is anything with a sign or a blank).
std::optional<float> parseTypedAmount(std::string_view text);

/// The reward of a won match: 2 % of the prize (twice the fee), whole
/// hundredths of a coin: ⌊2 × fee ÷ 50⌋ × 0.01.
float matchReward(int payoutCoins);

// ---- what a device checks before sending ----------------------------------------------

/// "0x" and one or more hexadecimal digits, nothing else, at least 36 characters.
bool isWalletAddress(std::string_view text);
/// The same pattern, at least 60 characters.
bool isTransactionHash(std::string_view text);

// ---- URLs ---------------------------------------------------------------------------------
// Plain concatenation, no escaping of their own: what goes in has passed the
// checks above or is a token or an amount the game made.

struct WalletUrls {
    std::string origin;  ///< "http://127.0.0.1:7350/wallet"

    std::string apiBase() const { return origin + "/api"; }
    std::string registration() const { return origin + "/register"; }
    std::string login() const { return apiBase() + "/login"; }
    std::string accountNo() const { return apiBase() + "/account-no"; }
    std::string addWallet(const std::string& token, const std::string& address) const;
    std::string gameCoins(const std::string& token) const;
    /// The deposit report: its amount segment is always "0".
    std::string deposit(const std::string& token, const std::string& hash) const;
    /// A reward credit: ".../GP/gamedeposit" when `transactionId` is empty,
    /// else ".../DD/" + `transactionId`.
    std::string reward(const std::string& token, float amount, const std::string& transactionId) const;
    std::string withdraw(const std::string& token, float amount) const;
};

// ---- the exchange -----------------------------------------------------------------------

/// Delivered: the connection worked and the status is below 400. A 404 with
/// a JSON body is not delivered; its body is not read.
bool delivered(long status, const std::string& transportError);
/// What the panels show after their prefix when an exchange was not delivered.
std::string failureText(long status, const std::string& transportError);

}  // namespace bs::wallet
