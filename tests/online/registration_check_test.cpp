// The registration dialog's checks: the e-mail pattern run by PCRE2 on a
// table of addresses, and the password and nickname lengths.

#include <gtest/gtest.h>

#include <string>

#include "online/registration_check.h"

namespace {

using bs::online::isValidEmail;
using bs::online::isValidRegistration;

// Runs the two checks over tables of inputs with their expected answers, then tries an address
// built to make the pattern backtrack. Each row carries its own reason, which is printed when it
// fails, and the loops go on after a failure, so one run names every wrong row. A new rule is best
// covered by a pair of rows, one just inside it and one just outside.
struct Address {
    const char* text;
    bool valid;
    const char* why;
};

// Accepted addresses come first, then rejected ones, with several limits tried from both sides: a
// last label of 24 characters passes and one of 25 fails, two characters as in "9.io" pass and one
// fails. Upper case is accepted later in the local part but not as its first letter, nor in the
// domain.
const Address kAddresses[] = {
    {"ann@example.org", true, "plain address"},
    {"a@example.org", true, "one-letter local part"},
    {"ann.lee@example.org", true, "single dots inside the local part"},
    {"ann_lee-2@mail.example.co.uk", true, "several labels after the @"},
    {"a+tag@example.org", true, "plus sign"},
    {"x!#$%&'*+/=?^`{}|~y@example.org", true, "every allowed sign"},
    {"7@9.io", true, "digits"},
    {"\"quoted\"@example.com", true, "quoted local part"},
    {"\"a\\\"b\"@example.com", true, "escaped quote inside quotes"},
    {"a@[1.2.3.4]", true, "IPv4 literal"},
    {"aBc@example.org", true, "upper case after the first letter"},
    {"ann@my-host.example", true, "hyphen inside a label"},
    {"ann@example.abcdefghijklmnopqrstuvwx", true, "last label of 24 characters"},

    {"Ann@example.org", false, "upper-case first letter"},
    {"a..b@x.io", false, "two dots in a row"},
    {".ann@example.org", false, "starts with a dot"},
    {"ann.@example.org", false, "ends with a dot"},
    {"x@y", false, "no dot after the @"},
    {"ann@example.c", false, "last label of one character"},
    {"ann@example.abcdefghijklmnopqrstuvwxy", false, "last label of 25 characters"},
    {"ann@example.org-", false, "last label ends with a hyphen"},
    {"ann@Example.org", false, "upper case in the domain"},
    {"ann@-example.org", false, "label starts with a hyphen"},
    {"annexample.org", false, "no @"},
    {"ann@@example.org", false, "two @"},
    {"@example.org", false, "empty local part"},
    {"ann@", false, "empty domain"},
    {"", false, "empty"},
    {"ann @example.org", false, "space"},
    {"\"quoted\\\"@example.com", false, "closing quote escaped"},
    {"a@[1.2.3]", false, "IPv4 literal with three parts"},
    {"a@[1.2.3.4444]", false, "IPv4 part of four digits"},
    {"ann@example.org\n", false, "line break at the end"},
    {"ann@example.org\nbob@example.org", false, "two lines"},
};

TEST(RegistrationCheck, EmailPatternOnATableOfAddresses) {
    for (const Address& a : kAddresses) EXPECT_EQ(isValidEmail(a.text), a.valid) << a.why << ": " << a.text;
}

TEST(RegistrationCheck, PasswordOfSixCharactersAndANicknameOfOne) {
    struct Case {
        const char* email;
        const char* password;
        const char* nickname;
        bool valid;
    };
    // Each rejected row breaks a single rule, so a failure points at that rule. The escaped rows
    // show that lengths count characters, not bytes: "\xc3\xa9" is one letter in UTF-8, so three
    // of them fill six bytes yet are too short, while six of them pass. The same letter alone is a
    // long enough nickname.
    const Case cases[] = {
        {"ann@example.org", "secret", "A", true},
        {"ann@example.org", "secre", "A", false},       // five characters
        {"ann@example.org", "secret", "", false},       // no nickname
        {"Ann@example.org", "secret", "A", false},      // upper-case first letter
        {"ann@example.org", "\xc3\xa9\xc3\xa9\xc3\xa9", "A", false},  // three characters in six bytes
        {"ann@example.org", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidRegistration(c.email, c.password, c.nickname), c.valid)
            << c.email << " / " << c.password << " / " << c.nickname;
}

TEST(RegistrationCheck, AVeryLongAddressEndsWithoutAMatch) {
    // Backtracking on a long run of dots and letters must end (PCRE2's match
    // limit counts as no match) rather than hang the dialog.
    std::string s(5000, 'a');
    // Every odd index becomes a dot, giving "a.a.a." and so on. The last index, 4999, is odd, so
    // the local part ends with a dot and the domain after the "@" is empty: no match exists,
    // however long the search goes on.
    for (size_t i = 1; i < s.size(); i += 2) s[i] = '.';
    EXPECT_FALSE(isValidEmail(s + "@"));
    // Length alone is no reason to refuse: 200 plain letters before the "@" still match.
    EXPECT_TRUE(isValidEmail(std::string(200, 'a') + "@example.org"));
}

}  // namespace
