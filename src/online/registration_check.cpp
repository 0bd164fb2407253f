#include "online/registration_check.h"

#include <optional>
#include <string>

#include "platform/engine/log.h"
#include "platform/net/regex.h"

namespace bs::online {

// A raw string with its own delimiter: the pattern itself contains `)"`.
const char* const kEmailPattern =
    R"re(^(?(?=")(".+?(?<!\\)"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9][\-a-z0-9]{0,22}[a-z0-9]))$)re";

namespace {

const net::Regex* emailRegex() {
    // Compiled once; the pattern is ours, so a failure is a programmer's mistake.
    static const std::optional<net::Regex> re = [] {
        std::string error;
        auto r = net::Regex::compile(kEmailPattern, &error);
        if (!r) log::error("e-mail pattern does not compile", error);
        return r;
    }();
    return re ? &*re : nullptr;
}

/// Characters as a player counts them (UTF-8 code points, not bytes).
std::size_t codePoints(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

bool isValidEmail(std::string_view email) {
    const net::Regex* re = emailRegex();
    // "$" would also accept a line break at the very end; a whole address has none.
    return re && !email.empty() && email.back() != '\n' && re->matches(email);
}

bool isValidRegistration(std::string_view email, std::string_view password, std::string_view nickname) {
    return isValidEmail(email) && codePoints(password) >= 6 && codePoints(nickname) >= 1;
}

}  // namespace bs::online
