#pragma once
// Ball identity by tag: the cue ball is "WhiteBall", object ball n is "Ball<n>".
// Any tag containing "Ball" belongs to a ball; the number is what is left once
// "Ball" is removed, read as a decimal integer.

#include <optional>
#include <string>
#include <string_view>

namespace bs {

inline constexpr std::string_view kWhiteBallTag = "WhiteBall";
inline constexpr std::string_view kCushionTag = "bumper";

/// "WhiteBall" for 0, "Ball<n>" for 1..15.
std::string ballTag(int number);

/// True for any ball's tag (it contains "Ball").
bool isBallTag(std::string_view tag);

/// The ball number in `tag`, or nothing when what is left after removing
/// "Ball" is not a decimal integer (the cue ball's tag yields nothing).
std::optional<int> ballNumberFromTag(std::string_view tag);

/// True for a pocket trigger's tag (it contains "Pot").
bool isPocketTag(std::string_view tag);

/// "Pot<n>" for pocket n (1..6).
std::string pocketTag(int number);

}  // namespace bs
