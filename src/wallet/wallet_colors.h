#pragma once
// The status-line colours of the wallet panels.

#include "platform/engine/color.h"

namespace bs::wallet {

inline constexpr Color kPromptYellow{1.f, 0.92156863f, 0.015686275f, 1.f};
inline constexpr Color kErrorRed{1.f, 0.f, 0.f, 1.f};
inline constexpr Color kPlainWhite{1.f, 1.f, 1.f, 1.f};

}  // namespace bs::wallet
