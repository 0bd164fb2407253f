/*
 * Turns wallet replies into records, converts amounts to and from text, and builds the request
 * addresses; it keeps no state between calls. A request starts from a WalletUrls address, its
 * outcome is judged by delivered(), and the body then goes to the matching decoder. The decoders
 * share decode() and Reader, which tolerate missing fields but reject the whole reply on a wrong
 * type. A decoded record says only that the shape was right: the caller still has to look at its
 * status.
 */
#include "wallet/wallet_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace bs::wallet {

using Json = nlohmann::json;

namespace {

/// Reads fields of one object by key; the first key of a wrong type spoils it.
class Reader {
public:
    explicit Reader(const Json& j) : j_(j) {}
    bool ok() const { return ok_; }

    // A missing or null key leaves `out` at the record's default. A wrong type marks the reader as
    // failed, and nothing read later clears that mark.
    void text(const char* key, std::string& out) {
        const Json* v = find(key);
        if (!v) return;
        if (!v->is_string()) ok_ = false;
        else out = v->get<std::string>();
    }
    void flag(const char* key, bool& out) {
        const Json* v = find(key);
        if (!v) return;
        if (!v->is_boolean()) ok_ = false;
        else out = v->get<bool>();
    }
    void data(const char* key, std::optional<Data>& out) {
        const Json* v = find(key);
        if (!v) return;
        if (!v->is_object()) {
            ok_ = false;
            return;
        }
        // The nested object gets a reader of its own, whose failure is passed up:
        // {"data":{"email":5}} spoils the whole reply, not just the e-mail. `out` is set only when
        // the object read well, so an empty optional in a decoded record means that the key was
        // missing or null.
        Reader r(*v);
        Data d;
        r.text("mlm_user_id", d.mlm_user_id);
        r.text("user_name", d.user_name);
        r.text("email", d.email);
        if (!r.ok()) ok_ = false;
        else out = std::move(d);
    }
    void message(const char* key, std::optional<Message>& out) {
        const Json* v = find(key);
        if (!v) return;
        if (!v->is_object()) {
            ok_ = false;
            return;
        }
        Reader r(*v);
        Message m;
        r.text("username", m.username);
        if (!r.ok()) ok_ = false;
        else out = std::move(m);
    }

private:
    // A null counts as a missing key.
    const Json* find(const char* key) const {
        auto it = j_.find(key);
        return it == j_.end() || it->is_null() ? nullptr : &*it;
    }
    // Held by reference, so the parsed JSON must outlive the reader.
    const Json& j_;
    bool ok_ = true;
};

template <class Record, class Fill>
std::optional<Record> decode(std::string_view body, Fill fill) {
    // The false turns exceptions off: malformed or empty text gives a discarded value, which the
    // next line maps to nullopt.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Reader r(j);
    Record rec;
    fill(r, rec);
    if (!r.ok()) return std::nullopt;
    return rec;
}

// `minLen` counts the "0x" prefix. The floor of 3 demands at least one digit after it, and there
// is no upper limit.
bool hexText(std::string_view s, std::size_t minLen) {
    if (s.size() < std::max<std::size_t>(minLen, 3) || s.substr(0, 2) != "0x") return false;
    return std::all_of(s.begin() + 2, s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

std::optional<LoginResponse> decodeLogin(std::string_view body) {
    return decode<LoginResponse>(body, [](Reader& r, LoginResponse& x) {
        r.flag("status", x.status);
        r.text("msg", x.msg);
        r.data("data", x.data);
        r.text("user_token", x.user_token);
        r.text("coins", x.coins);
        r.text("admin_account_no", x.admin_account_no);
    });
}

std::optional<RegistrationResponse> decodeRegistration(std::string_view body) {
    return decode<RegistrationResponse>(body, [](Reader& r, RegistrationResponse& x) {
        // Status is text in this reply and a boolean in the others, so a JSON true here makes the
        // decode fail. The message is likewise an object and not a string.
        r.text("status", x.status);
        r.message("message", x.message);
        r.data("data", x.data);
        r.text("user_token", x.user_token);
        r.text("admin_account_no", x.admin_account_no);
    });
}

std::optional<ResponseApiAccountNo> decodeAccountNo(std::string_view body) {
    return decode<ResponseApiAccountNo>(body, [](Reader& r, ResponseApiAccountNo& x) {
        r.flag("status", x.status);
        r.text("msg", x.msg);
        r.text("account_no", x.account_no);
    });
}

std::optional<ResponseAttachWallet> decodeAttachWallet(std::string_view body) {
    return decode<ResponseAttachWallet>(body, [](Reader& r, ResponseAttachWallet& x) {
        r.flag("status", x.status);
        r.text("msg", x.msg);
        r.data("data", x.data);
    });
}

std::optional<ResponseCheckCoinStatus> decodeCheckCoinStatus(std::string_view body) {
    return decode<ResponseCheckCoinStatus>(body, [](Reader& r, ResponseCheckCoinStatus& x) {
        r.flag("status", x.status);
        r.text("message", x.message);
        r.text("game_coins", x.game_coins);
    });
}

std::optional<ResponseDepositWallet> decodeDepositWallet(std::string_view body) {
    return decode<ResponseDepositWallet>(body, [](Reader& r, ResponseDepositWallet& x) {
        r.flag("status", x.status);
        r.text("msg", x.msg);
        r.data("data", x.data);
        r.text("coins", x.coins);
        r.text("game_coins", x.game_coins);
    });
}

std::optional<ResponseAddKvbCoins> decodeAddKvbCoins(std::string_view body) {
    return decode<ResponseAddKvbCoins>(body, [](Reader& r, ResponseAddKvbCoins& x) {
        r.flag("status", x.status);
        r.text("msg", x.msg);
        r.data("data", x.data);
        r.text("coins", x.coins);
    });
}

std::optional<ResponseWithdraw> decodeWithdraw(std::string_view body) {
    return decode<ResponseWithdraw>(body, [](Reader& r, ResponseWithdraw& x) {
        r.flag("status", x.status);
        r.text("msg", x.msg);
        r.data("data", x.data);
        r.text("coins", x.coins);
    });
}

std::string formatAmount(float value) {
    // Negative zero compares equal to zero, so it comes out as "0" and not "-0".
    if (value == 0.f || !std::isfinite(value)) return "0";
    char buf[32];
    // Seven significant digits without trailing zeros: 12.50 gives "12.5", while 10000000 needs
    // eight digits and becomes "1e+07", then "1E+07" below.
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    std::string out(buf);
    std::replace(out.begin(), out.end(), 'e', 'E');
    return out;
}

std::optional<float> parseDecimal(std::string_view text) {
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing text such as "12abc", and the finite check refuses "inf" and
    // "nan", which from_chars accepts. A minus sign and an exponent do pass here.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<float> parseTypedAmount(std::string_view text) {
    // "^[0-9]*(\.[0-9]*)?$", and then it must be a number: "." alone is not.
    auto dot = text.find('.');
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string_view whole = text.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // An empty part counts as digits, hence the separate test for both being empty. A second dot
    // ends up in `frac` and fails, as do signs and exponents, so a result is never negative.
    if (!digits(whole) || !digits(frac) || (whole.empty() && frac.empty())) return std::nullopt;
    // Fills in the missing side before parsing: ".5" becomes "0.5", and both "5" and "5." become
    // "5.0".
    std::string normal = (whole.empty() ? std::string("0") : std::string(whole)) + "." +
                         (frac.empty() ? std::string("0") : std::string(frac));
    return parseDecimal(normal);
}

float matchReward(int payoutCoins) {
    // Integer division drops the remainder, so the reward grows by 0.01 per full 25 coins: 24
    // gives 48 / 50 = 0, and 120 gives 240 / 50 = 4, or 0.04. The doubled payout must fit an int.
    int hundredths = (2 * payoutCoins) / 50;
    return static_cast<float>(hundredths) * 0.01f;
}

// The length includes "0x", so at least 34 hex digits are needed; only the form is checked.
bool isWalletAddress(std::string_view text) { return hexText(text, 36); }
bool isTransactionHash(std::string_view text) { return hexText(text, 60); }

std::string WalletUrls::addWallet(const std::string& token, const std::string& address) const {
    return apiBase() + "/add-wallet/" + token + "/" + address;
}

std::string WalletUrls::gameCoins(const std::string& token) const {
    return apiBase() + "/get-game-coins/" + token;
}

std::string WalletUrls::deposit(const std::string& token, const std::string& hash) const {
    // The amount segment is fixed at 0 here; the transaction hash identifies the deposit.
    return apiBase() + "/insert-rewards/" + token + "/0/DD/" + hash;
}

std::string WalletUrls::reward(const std::string& token, float amount,
                               const std::string& transactionId) const {
    std::string base = apiBase() + "/insert-rewards/" + token + "/" + formatAmount(amount);
    // An empty id selects the game deposit form: 0.04 gives ".../0.04/GP/gamedeposit", while an id
    // of "0xab" gives ".../0.04/DD/0xab".
    return transactionId.empty() ? base + "/GP/gamedeposit" : base + "/DD/" + transactionId;
}

std::string WalletUrls::withdraw(const std::string& token, float amount) const {
    return apiBase() + "/withdraw-rewards/" + token + "/" + formatAmount(amount);
}

bool delivered(long status, const std::string& transportError) {
    // Redirect codes count as delivered, since the limit is 400; a status of 0 does not, even
    // without a transport error.
    return transportError.empty() && status > 0 && status < 400;
}

std::string failureText(long status, const std::string& transportError) {
    // The transport error wins over the status, which is reported only when the error text is
    // empty, as in "HTTP 404".
    if (!transportError.empty()) return transportError;
    return "HTTP " + std::to_string(status);
}

}  // namespace bs::wallet
