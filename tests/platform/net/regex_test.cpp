// The registration e-mail pattern, in its PCRE2 form, matches what the game
// accepts and nothing else.

#include <gtest/gtest.h>

#include "platform/net/regex.h"

namespace bs::net {
namespace {

// The game's pattern with its two conditionals naming their look-ahead.
constexpr const char* kEmailPattern =
    R"re(^(?(?=")(".+?(?<!\\)"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9][\-a-z0-9]{0,22}[a-z0-9]))$)re";

TEST(Regex, EmailPatternAcceptsAndRefusesTheKnownAddresses) {
    std::string error;
    auto re = Regex::compile(kEmailPattern, &error);
    ASSERT_TRUE(re) << error;
    struct Case {
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"ann@example.org", true},
        {"\"quoted\"@example.com", true},
        {"a@[1.2.3.4]", true},
        {"first.last+tag@mail.example.co", true},
        {"a1@b2.io", true},
        {"Ann@example.org", false},
        {"a..b@x.io", false},
        {"x@y", false},
        {"ann@", false},
        {"@example.org", false},
        {".ann@example.org", false},
        {"ann.@example.org", false},
        {"ann@example.org ", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(re->matches(c.text), c.match) << c.text;
}

TEST(Regex, MalformedPatternsAreReportedNotThrown) {
    std::string error;
    EXPECT_FALSE(Regex::compile("(unclosed", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Regex::compile("(?(\")x|y)"));  // the unconverted conditional form
}

}  // namespace
}  // namespace bs::net
