/*
 * Builds ball and pocket tags from numbers and reads ball numbers back out of tags.
 */
#include "table/ball_tag.h"

#include <charconv>

namespace bs {

std::string ballTag(int number) {
    return number == 0 ? std::string(kWhiteBallTag) : "Ball" + std::to_string(number);
}

bool isBallTag(std::string_view tag) { return tag.find("Ball") != std::string_view::npos; }

std::optional<int> ballNumberFromTag(std::string_view tag) {
    std::string rest;
    rest.reserve(tag.size());
    // "Ball12" leaves "12", while "WhiteBall" leaves "White", which fails to parse below. Near the
    // end, compare simply sees fewer than four characters.
    for (std::size_t i = 0; i < tag.size();) {
        if (tag.compare(i, 4, "Ball") == 0) {
            i += 4;
        } else {
            rest.push_back(tag[i++]);
        }
    }
    if (rest.empty()) return std::nullopt;
    int value = 0;
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    // from_chars accepts a minus sign but no plus.
    if (*first == '+') ++first;  // a decimal integer may carry its sign
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Rejects numbers too large for int and leftovers such as the "x" in "3x".
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

bool isPocketTag(std::string_view tag) { return tag.find("Pot") != std::string_view::npos; }

std::string pocketTag(int number) { return "Pot" + std::to_string(number); }

}  // namespace bs
