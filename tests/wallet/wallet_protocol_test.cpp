// The wallet's wire format on the device: URLs, the amount text, decoding of
// the answer records, how an exchange is judged, and the checks made before
// an address, a hash or an amount is sent.

#include <gtest/gtest.h>

#include "wallet/wallet_protocol.h"

namespace bs::wallet {
namespace {

// The text carries at most seven significant digits: 1234567 stays plain, while the eight digits
// of 12345678 are rounded and move to an exponent. A negative zero loses its sign.
TEST(WalletAmountText, GeneralNumericFormat) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.f, "0"},         {0.04f, "0.04"},      {25.f, "25"},        {12.5f, "12.5"},
        {7.5f, "7.5"},      {0.01f, "0.01"},      {0.2f, "0.2"},       {1234567.f, "1234567"},
        {12345678.f, "1.234568E+07"}, {0.1f + 0.2f, "0.3"}, {-0.f, "0"},
    };
    for (auto& c : cases) EXPECT_EQ(formatAmount(c.value), c.text) << c.value;
}

TEST(WalletAmountText, TypedAmountsAndServerNumbers) {
    // An empty optional means the text was refused, which keeps a bad entry apart from a real
    // amount of 0. A digit is needed on at least one side of the point, so "5." and ".5" pass but
    // "." does not.
    struct Case {
        const char* typed;
        std::optional<float> value;
    } cases[] = {
        {"007.50", 7.5f}, {"5.", 5.f}, {".5", 0.5f}, {"25", 25.f}, {".", std::nullopt},
        {"", std::nullopt}, {"-1", std::nullopt}, {"1 ", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e3", std::nullopt}, {"0x10", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(parseTypedAmount(c.typed), c.value) << c.typed;
    // Typed as 007.50, sent as 7.5.
    EXPECT_EQ(formatAmount(*parseTypedAmount("007.50")), "7.5");
    EXPECT_EQ(parseDecimal("12.5"), 12.5f);
    EXPECT_EQ(parseDecimal("0"), 0.f);
    // The whole text must be a plain number. "1.5x" starts with a valid one and is still refused,
    // as are the words "inf" and "nan", which strtof would accept.
    for (const char* bad : {"", "ten", "1.5x", "inf", "nan", " 1"}) EXPECT_FALSE(parseDecimal(bad)) << bad;
}

// The result is cut down, not rounded: 25 gives one hundredth, while 24, worth 0.96 of a hundredth
// at the same rate, gives 0. By that rate 100 gives four hundredths and 500 gives twenty.
TEST(WalletAmountText, TheRewardOfAWinIsTwoPercentOfThePrizeInWholeHundredths) {
    EXPECT_EQ(formatAmount(matchReward(24)), "0");
    EXPECT_EQ(formatAmount(matchReward(25)), "0.01");
    EXPECT_EQ(formatAmount(matchReward(100)), "0.04");
    EXPECT_EQ(formatAmount(matchReward(500)), "0.2");
}

TEST(WalletUrls, PlainConcatenationInTheWireOrder) {
    WalletUrls u{"http://127.0.0.1:7350/wallet"};
    const std::string api = "http://127.0.0.1:7350/wallet/api";
    std::string hash = "0x" + std::string(58, 'a');
    // An empty token is not dropped or refused here; it leaves an empty path segment, seen as
    // "//". For a reward the last argument picks the ending: with no hash it is GP/gamedeposit,
    // with one it is DD and the hash. A deposit sends 0 as its amount.
    struct Case {
        std::string built, expected;
    } cases[] = {
        {u.registration(), "http://127.0.0.1:7350/wallet/register"},
        {u.login(), api + "/login"},
        {u.accountNo(), api + "/account-no"},
        {u.addWallet("tok", "0xabc"), api + "/add-wallet/tok/0xabc"},
        {u.addWallet("", "0xabc"), api + "/add-wallet//0xabc"},
        {u.gameCoins("tok"), api + "/get-game-coins/tok"},
        {u.deposit("tok", hash), api + "/insert-rewards/tok/0/DD/" + hash},
        {u.reward("tok", 0.04f, ""), api + "/insert-rewards/tok/0.04/GP/gamedeposit"},
        {u.reward("tok", 25.f, "0xfeed"), api + "/insert-rewards/tok/25/DD/0xfeed"},
        {u.withdraw("tok", 7.5f), api + "/withdraw-rewards/tok/7.5"},
        {u.withdraw("", 0.f), api + "/withdraw-rewards//0"},
    };
    for (auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(WalletPatterns, AddressAndHashAtTheirLengthLimits) {
    // The length counts the "0x" prefix, so hex(36) holds 34 digits. It must be at least 2, or the
    // unsigned subtraction wraps.
    auto hex = [](std::size_t length) { return "0x" + std::string(length - 2, 'f'); };
    EXPECT_TRUE(isWalletAddress(hex(36)));
    EXPECT_FALSE(isWalletAddress(hex(35)));
    EXPECT_TRUE(isWalletAddress("0x" + std::string(17, 'A') + std::string(17, '9')));
    EXPECT_FALSE(isWalletAddress("0X" + std::string(34, 'a')));
    EXPECT_FALSE(isWalletAddress(hex(36) + " "));
    // 16 + 1 + 17 characters make the right length of 34 after the prefix, so only the inner space
    // can cause the refusal.
    EXPECT_FALSE(isWalletAddress("0x" + std::string(16, 'a') + " " + std::string(17, 'a')));
    EXPECT_FALSE(isWalletAddress("0x" + std::string(33, 'a') + "g"));
    EXPECT_TRUE(isTransactionHash(hex(60)));
    EXPECT_FALSE(isTransactionHash(hex(59)));
    // The shortest accepted address is too short to pass as a transaction hash.
    EXPECT_FALSE(isTransactionHash(hex(36)));
}

TEST(WalletAnswers, DecodedByKeyNameWithMissingKeysEmptyAndWrongTypesRefused) {
    // The unknown key "extra" is ignored, even though it holds an array.
    auto full = decodeLogin(R"({"status":true,"msg":"ok","data":{"mlm_user_id":"7","user_name":"Ann",)"
                            R"("email":"a@b.c"},"user_token":"t","coins":"12.5","admin_account_no":"0x1",)"
                            R"("extra":[1,2]})");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->status);
    EXPECT_EQ(full->data->user_name, "Ann");
    EXPECT_EQ(full->coins, "12.5");
    EXPECT_EQ(full->admin_account_no, "0x1");

    // Missing text decodes as empty, but a missing "data" object stays unset, so callers must
    // check it before reading through it.
    auto sparse = decodeLogin(R"({"status":false})");
    ASSERT_TRUE(sparse);
    EXPECT_FALSE(sparse->status);
    EXPECT_TRUE(sparse->msg.empty());
    EXPECT_FALSE(sparse->data);
    EXPECT_TRUE(decodeLogin("{}"));

    // One wrong type refuses the whole answer, even when it sits inside "data". Coins must arrive
    // as text, so a bare 12.5 fails.
    for (const char* bad : {R"({"status":"true"})", R"({"coins":12.5})", R"({"data":"Ann"})",
                            R"({"data":{"user_name":5}})", "", "not json", "[1,2]", "\"text\"", "{\"status\":tru"})
        EXPECT_FALSE(decodeLogin(bad)) << bad;

    // Registration carries its status as text, unlike login's boolean. Decoding and acceptance are
    // separate steps: "Success" and "error" both decode, yet neither is accepted.
    auto reg = decodeRegistration(R"({"status":"user success!","message":{"username":"taken"}})");
    ASSERT_TRUE(reg);
    EXPECT_TRUE(reg->accepted());
    EXPECT_EQ(reg->message->username, "taken");
    EXPECT_FALSE(decodeRegistration(R"({"status":"Success"})")->accepted());
    EXPECT_FALSE(decodeRegistration(R"({"status":"error"})")->accepted());
    EXPECT_FALSE(decodeRegistration(R"({"status":true})"));
    EXPECT_FALSE(decodeRegistration(R"({"message":"taken"})"));

    EXPECT_EQ(decodeCheckCoinStatus(R"({"status":true,"message":"m","game_coins":"42"})")->game_coins, "42");
    EXPECT_FALSE(decodeCheckCoinStatus(R"({"game_coins":42})"));
    // The coin text is kept as sent and need not be a number.
    EXPECT_EQ(decodeDepositWallet(R"({"status":true,"game_coins":"pending"})")->game_coins, "pending");
    EXPECT_EQ(decodeAccountNo(R"({"status":true,"account_no":"0xab"})")->account_no, "0xab");
    EXPECT_EQ(decodeWithdraw(R"({"status":true,"coins":"0"})")->coins, "0");
    EXPECT_EQ(decodeAddKvbCoins(R"({"status":true,"coins":"0.04"})")->coins, "0.04");
    EXPECT_FALSE(decodeAttachWallet(R"({"status":1})"));
}

// A redirect such as 302 counts as delivered. Status 0 stands for an exchange that got no HTTP
// answer; its failure text is then the transport's message, while an empty message falls back to
// the status code.
TEST(WalletExchangeJudgement, OnlyAnAnswerBelow400IsDelivered) {
    EXPECT_TRUE(delivered(200, ""));
    EXPECT_TRUE(delivered(302, ""));
    EXPECT_FALSE(delivered(404, "")) << "a 404 with a JSON body is still a failure";
    EXPECT_FALSE(delivered(500, ""));
    EXPECT_FALSE(delivered(0, "Couldn't connect to server"));
    EXPECT_EQ(failureText(404, ""), "HTTP 404");
    EXPECT_EQ(failureText(0, "Couldn't connect to server"), "Couldn't connect to server");
}

}  // namespace
}  // namespace bs::wallet
